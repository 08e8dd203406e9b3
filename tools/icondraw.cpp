// icondraw: draws the game's desktop icon, a square PNG of a vector ship in the game's line
// style (a bright outline over a dark disc), so the repository holds no image file. The
// drawing is laid out on a 64-unit grid and scaled to the size asked for (64 by default;
// desktops want 64, 128 and 256), its lines thickening with it.
#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int GRID = 64;  // the units the drawing is laid out in
constexpr int SIZE_MIN = 16, SIZE_MAX = 1024;

struct Rgba {
    unsigned char r, g, b, a;
};

struct Image {
    int size;
    std::vector<Rgba> pixels;
};

void plot(Image &img, int x, int y, Rgba c) {
    if (x >= 0 && y >= 0 && x < img.size && y < img.size)
        img.pixels[static_cast<size_t>(y) * img.size + x] = c;
}

// A line from grid point to grid point, two grid pixels wide at any size, stepped along its
// longer axis.
void line(Image &img, int x1, int y1, int x2, int y2, Rgba c) {
    const double scale = static_cast<double>(img.size) / GRID;
    const int width = std::max(2, static_cast<int>(std::lround(2 * scale)));
    const double sx1 = x1 * scale, sy1 = y1 * scale, sx2 = x2 * scale, sy2 = y2 * scale;
    const int steps = static_cast<int>(std::ceil(std::max(std::abs(sx2 - sx1), std::abs(sy2 - sy1))));
    for (int i = 0; i <= steps; i++) {
        double t = steps ? static_cast<double>(i) / steps : 0.0;
        int x = static_cast<int>(std::lround(sx1 + (sx2 - sx1) * t));
        int y = static_cast<int>(std::lround(sy1 + (sy2 - sy1) * t));
        for (int dy = 0; dy < width; dy++)
            for (int dx = 0; dx < width; dx++)
                plot(img, x + dx, y + dy, c);
    }
}

void draw(Image &img) {
    const Rgba disc{16, 20, 40, 255}, hull{80, 230, 255, 255}, flame{255, 160, 40, 255};
    const double centre = (img.size - 1) / 2.0, radius = img.size * 31.0 / GRID;
    for (int y = 0; y < img.size; y++)
        for (int x = 0; x < img.size; x++) {
            double dx = x - centre, dy = y - centre;
            if (dx * dx + dy * dy <= radius * radius)
                plot(img, x, y, disc);
        }
    // The ship points right: nose, upper fin, notch, lower fin.
    const std::array<std::array<int, 2>, 4> ship{{{52, 32}, {14, 14}, {22, 32}, {14, 50}}};
    for (size_t i = 0; i < ship.size(); i++) {
        const auto &a = ship[i], &b = ship[(i + 1) % ship.size()];
        line(img, a[0], a[1], b[0], b[1], hull);
    }
    line(img, 8, 32, 18, 32, flame);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3 || !std::strcmp(argv[1], "--help")) {
        std::fprintf(argc == 2 ? stdout : stderr,
                     "usage: icondraw OUTPUT.png [SIZE]\nDraws the game's desktop icon, SIZE x SIZE pixels "
                     "(%d to %d, 64 if not given).\n",
                     SIZE_MIN, SIZE_MAX);
        return argc == 2 ? 0 : 2;
    }
    char *end = nullptr;
    const long size = argc == 3 ? std::strtol(argv[2], &end, 10) : GRID;
    if (argc == 3 && (*end != '\0' || size < SIZE_MIN || size > SIZE_MAX)) {
        std::fprintf(stderr, "icondraw: the size must be a number from %d to %d: %s\n", SIZE_MIN, SIZE_MAX, argv[2]);
        return 2;
    }
    Image img{static_cast<int>(size), std::vector<Rgba>(static_cast<size_t>(size * size), Rgba{0, 0, 0, 0})};
    draw(img);
    if (!stbi_write_png(argv[1], img.size, img.size, 4, img.pixels.data(), img.size * 4)) {
        std::fprintf(stderr, "icondraw: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
