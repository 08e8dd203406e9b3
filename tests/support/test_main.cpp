// test_main: runs the GoogleTest cases of one program with a fresh per-user write directory
// (XDG_DATA_HOME) made inside the one CTest names, so no test sees another's files.
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string xdg = testsupport::tempDir() + "/xdg";
    std::filesystem::create_directories(xdg);
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    return RUN_ALL_TESTS();
}
