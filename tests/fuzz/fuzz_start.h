// fuzz_start: the start-up of the fuzz targets that run the file layer alone: the context
// record, the platform word and no data directory; the write directory already lies in this
// process's temporary directory (private_env), removed at exit.
#pragma once

#include "kelvo.h"
#include "test_support.h"

#include <cstdlib>

namespace fuzzstart {

inline void fileLayer() {
    kelvo = static_cast<KELVO *>(std::calloc(1, sizeof(KELVO)));
    kelvoSetPlatform(1);
    setenv("RIDIDODA_DATA_DIR", "/nonexistent-fuzz-data", 1);
    if (fsInit("fuzz") != 0)
        std::abort();
}

}  // namespace fuzzstart
