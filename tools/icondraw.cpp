// icondraw: draws the game's desktop icon, a square PNG of a vector ship in the game's line
// style (a bright outline over a dark disc), so the repository holds no image file. The
// drawing is laid out on a 64-unit grid and scaled to the size asked for (64 by default;
// desktops want 64, 128 and 256), its lines thickening with it. With --ico it draws several
// sizes into one Windows icon file, each a PNG picture (see ico_write.h).
#include "ico_write.h"
#include "output_file.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int GRID = 64;  // the units the drawing is laid out in
constexpr int MIN_SIZE = 16, MAX_SIZE = 1024;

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

// The icon drawn at `size` as a PNG file's bytes; empty when the encoder fails.
std::string drawPng(int size) {
    Image img{size, std::vector<Rgba>(static_cast<size_t>(size) * size, Rgba{0, 0, 0, 0})};
    draw(img);
    std::string png;
    auto append = [](void *out, void *data, int len) {
        static_cast<std::string *>(out)->append(static_cast<const char *>(data), static_cast<size_t>(len));
    };
    if (!stbi_write_png_to_func(append, &png, img.size, img.size, 4, img.pixels.data(), img.size * 4))
        png.clear();
    return png;
}

// The size `text` names when it is a whole number from `low` to `high`, else 0.
int parseSize(const char *text, int low, int high) {
    char *end = nullptr;
    const long size = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && size >= low && size <= high ? static_cast<int>(size) : 0;
}

int writeOutput(const char *path, const std::string &bytes) {
    const std::string err = output::replace(path, bytes);
    if (!err.empty()) {
        std::fprintf(stderr, "icondraw: cannot write %s: %s\n", path, err.c_str());
        return 1;
    }
    return 0;
}

// icondraw --ico OUTPUT.ico SIZE...: one picture per size, in the order given.
int drawIco(int count, char **sizes, const char *path) {
    std::vector<icowrite::Picture> pictures;
    for (int i = 0; i < count; i++) {
        const int size = parseSize(sizes[i], MIN_SIZE, icowrite::MAX_SIDE);
        if (!size) {
            std::fprintf(stderr, "icondraw: an icon file's size must be a number from %d to %d: %s\n", MIN_SIZE,
                         icowrite::MAX_SIDE, sizes[i]);
            return 2;
        }
        for (const icowrite::Picture &p : pictures)
            if (p.size == size) {
                std::fprintf(stderr, "icondraw: the size %d is given twice\n", size);
                return 2;
            }
        pictures.push_back({size, drawPng(size)});
        if (pictures.back().png.empty()) {
            std::fprintf(stderr, "icondraw: cannot encode the %d x %d picture\n", size, size);
            return 1;
        }
    }
    return writeOutput(path, icowrite::icon(pictures));
}

int usage(FILE *to, int status) {
    std::fprintf(to,
                 "usage: icondraw OUTPUT.png [SIZE]\n"
                 "       icondraw --ico OUTPUT.ico SIZE...\n"
                 "Draws the game's desktop icon, SIZE x SIZE pixels (%d to %d, 64 if not given), or a Windows\n"
                 "icon file holding it at each SIZE given (%d to %d), each a PNG picture.\n",
                 MIN_SIZE, MAX_SIZE, MIN_SIZE, icowrite::MAX_SIDE);
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 2 && !std::strcmp(argv[1], "--help"))
        return usage(stdout, 0);
    if (argc >= 2 && !std::strcmp(argv[1], "--ico"))
        return argc >= 4 ? drawIco(argc - 3, argv + 3, argv[2]) : usage(stderr, 2);
    if (argc < 2 || argc > 3)
        return usage(stderr, 2);
    const int size = argc == 3 ? parseSize(argv[2], MIN_SIZE, MAX_SIZE) : GRID;
    if (!size) {
        std::fprintf(stderr, "icondraw: the size must be a number from %d to %d: %s\n", MIN_SIZE, MAX_SIZE, argv[2]);
        return 2;
    }
    const std::string png = drawPng(size);
    if (png.empty()) {
        std::fprintf(stderr, "icondraw: cannot encode the %d x %d picture\n", size, size);
        return 1;
    }
    return writeOutput(argv[1], png);
}
