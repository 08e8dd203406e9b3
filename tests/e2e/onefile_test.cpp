// The one-file game: <build>/onefile/quorvane, started in an empty directory with an empty
// data directory, has only the image appended to itself to read, and still shows its menu.
#include "game_process.h"
#include "process.h"
#include "test_support.h"
#include "x_screenshot.h"
#include "x_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

// Pixels of the menu's title area that are clearly lit.
int litPixels(const testsupport::Screenshot &shot) {
    return shot.count(0, 0, shot.w, shot.h, [](std::array<int, 3> c) { return c[0] + c[1] + c[2] > 200; });
}

TEST(OneFileGame, RunsFromItsOwnFileWithNoDataDirectory) {
    std::string exe = testsupport::buildDir() + "/onefile/quorvane";
    ASSERT_TRUE(std::filesystem::exists(exe)) << "build the target quorvane_onefile";
    std::string work = testsupport::tempDir() + "/work", nodata = testsupport::tempDir() + "/nodata";
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(nodata);
    setenv("RIDIDODA_DATA_DIR", nodata.c_str(), 1);

    std::string log = testsupport::tempDir() + "/game.log";
    pid_t pid = testsupport::startGame(work, log, exe);
    ASSERT_GT(pid, 0);
    std::string window = testsupport::findWindow("^quorvane$");
    if (window.empty())
        testsupport::waitGame(pid, 1);  // not left running after the test
    ASSERT_FALSE(window.empty()) << testsupport::readFile(log);
    // The menu's title and options are text in the game's fonts, read from the image.
    int lit = 0;
    for (int tries = 0; tries < 50 && lit < 500; tries++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        testsupport::Screenshot shot = testsupport::screenshot(window);
        if (!shot.empty())
            lit = litPixels(shot);
    }
    EXPECT_GE(lit, 500) << testsupport::readFile(log);
    std::string out = testsupport::readFile(log);
    EXPECT_EQ(out.find("ttf"), std::string::npos) << out;

    testsupport::run({testsupport::buildDir() + "/tests/x_close_window", window});
    EXPECT_EQ(testsupport::waitGame(pid, 30000), 0) << testsupport::readFile(log);
}

}  // namespace
