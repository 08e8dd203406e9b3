// icondraw: draws the game's desktop icon, a 64 x 64 PNG of a vector ship in the game's
// line style (a bright outline over a dark disc), so the repository holds no image file.
#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int SIZE = 64;

struct Rgba {
    unsigned char r, g, b, a;
};

using Image = std::vector<Rgba>;

void plot(Image &img, int x, int y, Rgba c) {
    if (x >= 0 && y >= 0 && x < SIZE && y < SIZE)
        img[static_cast<size_t>(y) * SIZE + x] = c;
}

// A line two pixels wide, stepped along its longer axis.
void line(Image &img, int x1, int y1, int x2, int y2, Rgba c) {
    int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    for (int i = 0; i <= steps; i++) {
        double t = steps ? static_cast<double>(i) / steps : 0.0;
        int x = static_cast<int>(std::lround(x1 + (x2 - x1) * t));
        int y = static_cast<int>(std::lround(y1 + (y2 - y1) * t));
        plot(img, x, y, c);
        plot(img, x + 1, y, c);
        plot(img, x, y + 1, c);
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2 || !std::strcmp(argv[1], "--help")) {
        std::fprintf(argc == 2 ? stdout : stderr,
                     "usage: icondraw OUTPUT.png\nDraws the game's 64 x 64 desktop icon.\n");
        return argc == 2 ? 0 : 2;
    }
    Image img(SIZE * SIZE, Rgba{0, 0, 0, 0});
    const Rgba disc{16, 20, 40, 255}, hull{80, 230, 255, 255}, flame{255, 160, 40, 255};
    for (int y = 0; y < SIZE; y++)
        for (int x = 0; x < SIZE; x++) {
            double dx = x - 31.5, dy = y - 31.5;
            if (dx * dx + dy * dy <= 31.0 * 31.0)
                plot(img, x, y, disc);
        }
    // The ship points right: nose, upper fin, notch, lower fin.
    const std::array<std::array<int, 2>, 4> ship{{{52, 32}, {14, 14}, {22, 32}, {14, 50}}};
    for (size_t i = 0; i < ship.size(); i++) {
        const auto &a = ship[i], &b = ship[(i + 1) % ship.size()];
        line(img, a[0], a[1], b[0], b[1], hull);
    }
    line(img, 8, 32, 18, 32, flame);
    if (!stbi_write_png(argv[1], SIZE, SIZE, 4, img.data(), SIZE * 4)) {
        std::fprintf(stderr, "icondraw: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
