// fuzz_start: the start-up of the fuzz targets that run the file layer alone: the context
// record, the platform word and no data directory; the write directory already lies in this
// process's temporary directory (private_env), removed at exit.
#pragma once

#include "kelvo.h"
#include "test_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzzstart {

inline void fileLayer() {
    kelvo = static_cast<KELVO *>(std::calloc(1, sizeof(KELVO)));
    kelvoSetPlatform(1);
    setenv("RIDIDODA_DATA_DIR", "/nonexistent-fuzz-data", 1);
    if (fsInit("fuzz") != 0)
        std::abort();
}

// The fuzz bytes as a file of the write dir, where the loaders under test find it.
inline void writeAll(const char *name, const uint8_t *data, size_t size) {
    FILESYSTEM_FILE *f = fsFileOpen(name, "wb");
    if (!f)
        std::abort();
    fsFileWrite(data, size, f);
    fsFileClose(f);
}

}  // namespace fuzzstart
