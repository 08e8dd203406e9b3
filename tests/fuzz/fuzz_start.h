// fuzz_start: the start-up of the fuzz targets that run the file layer alone: the context
// record, the platform word, a write directory in this process's temporary directory
// (removed at exit) and no data directory.
#pragma once

#include "kelvo.h"
#include "test_support.h"

#include <cstdlib>

namespace fuzzstart {

inline void fileLayer() {
    kelvo = static_cast<KELVO *>(std::calloc(1, sizeof(KELVO)));
    kelvoSetPlatform(1);
    setenv("RIDIDODA_DATA_DIR", "/nonexistent-fuzz-data", 1);
    setenv("XDG_DATA_HOME", testsupport::tempDir().c_str(), 1);
    if (fsInit("fuzz") != 0)
        std::abort();
}

}  // namespace fuzzstart
