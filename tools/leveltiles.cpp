// leveltiles: draws the tileset image of the game's level, 16 x 16 tiles of 8 x 8 pixels,
// tile k standing for level code k. The game never draws these tiles (it turns the codes
// into vector lines and objects); they are what the level designer sees in Tiled: a colour
// per family of codes and a small mark for each.
#include <stb/stb_image_write.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int TILE = 8;
constexpr int TILES = 16;  // per row and per column
constexpr int SIZE = TILE * TILES;

struct Rgba {
    uint8_t r, g, b, a;
};

struct Image {
    std::vector<Rgba> px = std::vector<Rgba>(SIZE * SIZE, Rgba{0, 0, 0, 0});
    void set(int code, int x, int y, Rgba c) {
        if (x < 0 || y < 0 || x >= TILE || y >= TILE)
            return;
        int tx = (code % TILES) * TILE + x, ty = (code / TILES) * TILE + y;
        px[static_cast<size_t>(ty) * SIZE + tx] = c;
    }
};

constexpr Rgba RED{230, 40, 40, 255}, YELLOW{240, 220, 40, 255}, GREEN{40, 220, 60, 255};
constexpr Rgba PINK{255, 110, 160, 255}, BLUE{60, 140, 255, 255}, CYAN{60, 230, 230, 255};
constexpr Rgba GREY{70, 70, 80, 255}, WHITE{255, 255, 255, 255};

void frame(Image &img, int code, Rgba c) {
    for (int i = 0; i < TILE; i++) {
        img.set(code, i, 0, c);
        img.set(code, i, TILE - 1, c);
        img.set(code, 0, i, c);
        img.set(code, TILE - 1, i, c);
    }
}

void fill(Image &img, int code, Rgba c) {
    for (int y = 1; y < TILE - 1; y++)
        for (int x = 1; x < TILE - 1; x++)
            img.set(code, x, y, c);
}

// The low four bits of a code as dots inside the tile, so 0x30 and 0x31 differ at a glance.
void lowBits(Image &img, int code, Rgba c) {
    for (int bit = 0; bit < 4; bit++)
        if (code >> bit & 1)
            img.set(code, 2 + (bit % 2) * 3, 2 + (bit / 2) * 3, c);
}

// A line code: a stroke in the line's direction (0 up, 1 right, 2 up-right, 3 down-right),
// solid for a start code, only its ends for an end code.
void stroke(Image &img, int code, int dir, bool start, Rgba c) {
    frame(img, code, GREY);
    for (int i = 1; i < TILE - 1; i++) {
        if (!start && i > 2 && i < TILE - 3)
            continue;
        const int xs[4] = {3, i, i, i};
        const int ys[4] = {TILE - 1 - i, 4, TILE - 1 - i, i};
        img.set(code, xs[dir], ys[dir], c);
    }
}

void draw(Image &img) {
    for (int k = 0x30; k <= 0x33; k++) {  // enemies: walker, gunman, grenadier, tank
        fill(img, k, RED);
        lowBits(img, k, WHITE);
    }
    frame(img, 0x40, YELLOW);  // turn marker
    img.set(0x40, 3, 3, YELLOW);
    img.set(0x40, 4, 4, YELLOW);
    fill(img, 0x50, PINK);   // health
    fill(img, 0x51, GREEN);  // grenades
    lowBits(img, 0x51, WHITE);
    for (int dir = 0; dir < 4; dir++) {
        stroke(img, 0x90 + dir, dir, true, BLUE);
        stroke(img, 0xA0 + dir, dir, false, CYAN);
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(argc == 2 ? stdout : stderr,
                     "usage: leveltiles OUTPUT.png\nDraws the 128 x 128 tileset image of the level codes.\n");
        return argc == 2 ? 0 : 2;
    }
    Image img;
    draw(img);
    if (!stbi_write_png(argv[1], SIZE, SIZE, 4, img.px.data(), SIZE * 4)) {
        std::fprintf(stderr, "leveltiles: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
