// test_main: applies the environment CTest hands over (RIDIDODA_TEST_ENV, '|'-separated
// settings), then gives each program a fresh per-user write directory (XDG_DATA_HOME) so no
// test sees another's files, and runs the GoogleTest cases.
#include "lsan_suppressions.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

// Programs the tests start (the game) get the same suppressions through a file.
static void suppressionsForChildren() {
    std::string path = testsupport::tempDir() + "/lsan.supp";
    testsupport::writeFile(path, testsupport::system_leaks);
    setenv("LSAN_OPTIONS", ("suppressions=" + path + ":print_suppressions=0").c_str(), 1);
}

static void applyTestEnvironment() {
    const char *settings = std::getenv("RIDIDODA_TEST_ENV");
    if (!settings)
        return;
    std::istringstream in(settings);
    for (std::string item; std::getline(in, item, '|');) {
        size_t eq = item.find('=');
        if (eq != std::string::npos)
            setenv(item.substr(0, eq).c_str(), item.substr(eq + 1).c_str(), 1);
    }
}

int main(int argc, char **argv) {
    applyTestEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    suppressionsForChildren();
    testsupport::usePrivateWriteDir();
    return RUN_ALL_TESTS();
}
