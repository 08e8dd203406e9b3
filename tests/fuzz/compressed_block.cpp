// Fuzz target: read the fuzz bytes as a compressed block with a caller's buffer of a size
// the input chooses, then read on after it; and write the bytes as a block and read them
// back. A damaged block gives -1 and leaves the handle usable; nothing writes past `len`.
#include "fuzz_start.h"
#include "kelvo.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!kelvo)
        fuzzstart::fileLayer();
    if (size < 2)
        return 0;
    // The first two bytes choose the caller's buffer; an exact-size heap block lets the
    // sanitizer see any write past it.
    int len = (data[0] << 8 | data[1]) * 4;
    data += 2;
    size -= 2;

    fuzzstart::writeAll("block.bin", data, size);
    FILESYSTEM_FILE *f = fsFileOpen("block.bin", "rb");
    if (!f)
        std::abort();
    std::vector<char> out(static_cast<size_t>(len));
    long long before = fsFileTell(f);
    if (fsReadCompressed(f, out.data(), len) == 0) {
        char rest[64];
        while (fsFileRead(rest, sizeof rest, f) > 0) {
        }
    } else if (fsFileTell(f) != before) {
        std::abort();
    }
    fsFileClose(f);

    // Round trip: what is written as a block reads back the same, and the handle ends after it.
    f = fsFileOpen("round.bin", "wb");
    if (!f || fsWriteCompressed(f, data, static_cast<int>(size)) != 0)
        std::abort();
    fsFileWrite("#", 1, f);
    fsFileClose(f);
    f = fsFileOpen("round.bin", "rb");
    std::vector<char> back(size);
    char mark = 0;
    if (fsReadCompressed(f, back.data(), static_cast<int>(size)) != 0 ||
        (size && std::memcmp(back.data(), data, size) != 0) || fsFileRead(&mark, 1, f) != 1 || mark != '#')
        std::abort();
    fsFileClose(f);
    return 0;
}
