// ico_write: builds a Windows icon file (.ico) in memory from PNG pictures: the 6-byte
// header (reserved 0, type 1, count), one 16-byte directory entry per picture (width and
// height as one byte each, 0 meaning 256; no palette; 1 plane, 32 bits; the picture's
// length and its offset from the start of the file), then the pictures in the same order.
// Every integer is little-endian. Windows since Vista reads PNG pictures at any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace icowrite {

constexpr size_t HEADER_SIZE = 6;
constexpr size_t ENTRY_SIZE = 16;
constexpr int MIN_SIDE = 1, MAX_SIDE = 256;  // what one byte (0 for 256) can say

struct Picture {
    int size;         // width and height, MIN_SIDE to MAX_SIDE
    std::string png;  // the picture's PNG file
};

inline std::string le(uint32_t v, int bytes) {
    std::string out(static_cast<size_t>(bytes), '\0');
    for (int i = 0; i < bytes; i++)
        out[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// The icon file holding `pictures` in order; the caller keeps sizes in range.
inline std::string icon(const std::vector<Picture> &pictures) {
    std::string directory, data;
    const size_t first = HEADER_SIZE + ENTRY_SIZE * pictures.size();
    for (const Picture &p : pictures) {
        const char side = static_cast<char>(p.size == 256 ? 0 : p.size);
        directory += std::string{side, side, 0, 0} + le(1, 2) + le(32, 2) + le(static_cast<uint32_t>(p.png.size()), 4) +
                     le(static_cast<uint32_t>(first + data.size()), 4);
        data += p.png;
    }
    return le(0, 2) + le(1, 2) + le(static_cast<uint32_t>(pictures.size()), 2) + directory + data;
}

}  // namespace icowrite
