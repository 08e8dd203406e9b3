// isotiles: draws the isometric example's tileset image, one row of 32 x 16 diamond floor
// tiles: 0 blank (a cell of index 0 is empty in a map), 1 grass, 2 to 4 water in three
// phases of a ripple (2 is the tile the map shows, 3 and 4 the frames its animation copies
// over it), 5 sand. The same image serves as the animation image.
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int TILE_W = 32, TILE_H = 16, TILES = 8;
constexpr int WIDTH = TILE_W * TILES;

struct Rgba {
    unsigned char r, g, b, a;
};

bool insideDiamond(int x, int y) {
    // |x - cx| / (w / 2) + |y - cy| / (h / 2) <= 1, in whole numbers.
    int dx = std::abs(2 * x + 1 - TILE_W), dy = std::abs(2 * y + 1 - TILE_H);
    return dx * TILE_H + dy * TILE_W <= TILE_W * TILE_H;
}

// A diamond of one colour with a lighter stripe across it at `phase`, so the water's frames
// differ where the eye can see it.
void diamond(std::vector<Rgba> &px, int tile, Rgba base, int phase) {
    for (int y = 0; y < TILE_H; y++)
        for (int x = 0; x < TILE_W; x++) {
            if (!insideDiamond(x, y))
                continue;
            Rgba c = base;
            if (phase >= 0 && (x + 2 * y + phase * 6) % 18 < 3)
                c = Rgba{static_cast<unsigned char>(base.r + 60), static_cast<unsigned char>(base.g + 60),
                         static_cast<unsigned char>(base.b + 40), 255};
            px[static_cast<size_t>(y) * WIDTH + tile * TILE_W + x] = c;
        }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(argc == 2 ? stdout : stderr,
                     "usage: isotiles OUTPUT.png\nDraws the isometric example's tileset: a row of 32 x 16 "
                     "diamonds (blank, grass, three water frames, sand).\n");
        return argc == 2 ? 0 : 2;
    }
    std::vector<Rgba> px(static_cast<size_t>(WIDTH) * TILE_H, Rgba{0, 0, 0, 0});
    diamond(px, 1, Rgba{60, 150, 60, 255}, -1);
    for (int phase = 0; phase < 3; phase++)
        diamond(px, 2 + phase, Rgba{30, 80, 170, 255}, phase);
    diamond(px, 5, Rgba{190, 170, 110, 255}, -1);
    if (!stbi_write_png(argv[1], WIDTH, TILE_H, 4, px.data(), WIDTH * 4)) {
        std::fprintf(stderr, "isotiles: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
