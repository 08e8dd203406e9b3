// fuzz_blocks: what the string-table and map fuzz targets share to turn an input with
// uncompressed blocks into a real file: big-endian words, zlib deflation, taking bytes, and
// a KLMZ map whose blocks are stored uncompressed deflated into a real one.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace fuzzblocks {

inline uint32_t getWord(const std::string &s, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 | static_cast<uint8_t>(s[at + 1]) << 16 |
           static_cast<uint8_t>(s[at + 2]) << 8 | static_cast<uint8_t>(s[at + 3]);
}

inline void setWord(std::string &s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
        s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

inline std::string deflate(const std::string &raw) {
    uLongf len = compressBound(raw.size());
    std::string out(len, '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(raw.data()), raw.size(), 1);
    out.resize(len);
    return out;
}

// Takes the next `len` bytes (fewer when the input ends) from `in` at `pos`.
inline std::string take(const std::string &in, size_t &pos, uint32_t len) {
    size_t n = std::min<size_t>(len, in.size() - pos);
    std::string out = in.substr(pos, n);
    pos += n;
    return out;
}

// The input read as a KLMZ map with uncompressed blocks (their sizes in place of the
// compressed ones), turned into a real KLMZ file.
inline std::string klmzDeflateBlocks(const std::string &in) {
    if (in.size() < 48)
        return in;
    std::string head = in.substr(0, 48);
    size_t pos = 48;
    std::string strings = take(in, pos, getWord(head, 12));
    std::string refs = take(in, pos, getWord(head, 20));
    std::string objects = take(in, pos, getWord(head, 36));
    std::string layers = take(in, pos, getWord(head, 28));
    std::string tiles;
    for (size_t at = 0; at + 32 <= layers.size(); at += 32) {
        std::string block = deflate(take(in, pos, getWord(layers, at + 16)));
        setWord(layers, at + 16, static_cast<uint32_t>(block.size()));
        tiles += block;
    }
    std::string zstrings = deflate(strings), zrefs = deflate(refs), zobjects = deflate(objects),
                zlayers = deflate(layers);
    setWord(head, 12, static_cast<uint32_t>(zstrings.size()));
    setWord(head, 20, static_cast<uint32_t>(zrefs.size()));
    setWord(head, 36, static_cast<uint32_t>(zobjects.size()));
    setWord(head, 28, static_cast<uint32_t>(zlayers.size()));
    return head + zstrings + zrefs + zobjects + zlayers + tiles;
}

}  // namespace fuzzblocks
