// image_fixture: small PNG files written by the tests themselves, from RGBA words (bytes R,
// G, B, A in memory, as the image loader returns them).
#pragma once

#include <stb/stb_image_write.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

constexpr uint32_t rgba(unsigned r, unsigned g, unsigned b, unsigned a) {
    return r | g << 8 | b << 16 | static_cast<uint32_t>(a) << 24;  // little-endian host
}

inline bool writePng(const std::string &path, int w, int h, const std::vector<uint32_t> &pixels) {
    return stbi_write_png(path.c_str(), w, h, 4, pixels.data(), w * 4) != 0;
}

// A w x h image of tiles tw x th, tile k (row by row) filled with colours[k].
inline std::vector<uint32_t> tileImage(int w, int h, int tw, int th, const std::vector<uint32_t> &colours) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0);
    int cols = w / tw;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            size_t k = static_cast<size_t>((y / th) * cols + x / tw);
            if (x / tw < cols && k < colours.size())
                px[static_cast<size_t>(y) * w + x] = colours[k];
        }
    return px;
}

// tileImage's picture, written as a PNG.
inline bool writeTilePng(const std::string &path, int w, int h, int tw, int th, const std::vector<uint32_t> &colours) {
    return writePng(path, w, h, tileImage(w, h, tw, th, colours));
}

}  // namespace testsupport
