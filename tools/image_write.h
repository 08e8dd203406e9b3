// image_write: builds the container images the file layer mounts, in memory: a header (magic,
// version, member count), a directory of 140-byte entries (a 128-byte name, the member's
// position counted from the end of the directory, its length, an unused word), then the
// members' bytes; and the trailer that follows an image appended to another file. Every
// integer is 32-bit, most significant byte first. Names are cut or padded to 128 bytes as
// given: checking them is the caller's business, so tests can build damaged images too.
// Shared by klpack, the tests and the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace imagewrite {

constexpr uint32_t MAGIC = 0x83B3661Bu;
constexpr uint32_t VERSION = 0xBBA77ABCu;
constexpr size_t HEADER_SIZE = 12;
constexpr size_t ENTRY_SIZE = 140;
constexpr size_t NAME_SIZE = 128;

struct Member {
    std::string name, bytes;
};

inline std::string be32(uint32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; i++)
        out[i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    return out;
}

// The image of `members` in order; every entry's unused word holds `comp`.
inline std::string image(const std::vector<Member> &members, uint32_t comp = 0) {
    std::string directory, data;
    for (const Member &m : members) {
        std::string name = m.name;
        name.resize(NAME_SIZE, '\0');
        directory +=
            name + be32(static_cast<uint32_t>(data.size())) + be32(static_cast<uint32_t>(m.bytes.size())) + be32(comp);
        data += m.bytes;
    }
    return be32(MAGIC) + be32(VERSION) + be32(static_cast<uint32_t>(members.size())) + directory + data;
}

// What follows an image of `image_size` bytes appended to another file.
inline std::string trailer(uint32_t image_size) {
    return be32(image_size) + be32(MAGIC);
}

}  // namespace imagewrite
