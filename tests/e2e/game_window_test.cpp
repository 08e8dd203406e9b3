// The real game: one window titled "quorvane" with an 800 x 480 client area, and closing
// it ends the process with status 0.
#include "game_process.h"
#include "process.h"
#include "test_support.h"
#include "x_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(GameWindow, OpensOneFixedSizeWindowAndClosesCleanly) {
    std::string log = testsupport::tempDir() + "/game.log";
    pid_t pid = testsupport::startGame(testsupport::tempDir(), log);
    ASSERT_GT(pid, 0);
    std::string window = testsupport::findWindow("^quorvane$");
    if (window.empty())
        testsupport::waitGame(pid, 1);  // not left running after the test
    ASSERT_FALSE(window.empty()) << testsupport::readFile(log);
    EXPECT_EQ(testsupport::windowsNamed("^quorvane$").size(), 1u);
    std::string geometry = testsupport::run({"xdotool", "getwindowgeometry", window}).output;
    EXPECT_NE(geometry.find("Geometry: 800x480"), std::string::npos) << geometry;

    testsupport::run({testsupport::buildDir() + "/tests/x_close_window", window});
    EXPECT_EQ(testsupport::waitGame(pid, 30000), 0) << testsupport::readFile(log);
}

// With no display to reach the game says so and ends, instead of running unseen.
TEST(GameWindow, WithoutADisplayTheGameEndsWithAMessage) {
    std::string log = testsupport::tempDir() + "/nodisplay.log";
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", ":7391", 1);  // no server there
    unsetenv("WAYLAND_DISPLAY");
    pid_t pid = testsupport::startGame(testsupport::tempDir(), log);
    setenv("DISPLAY", display.c_str(), 1);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(testsupport::waitGame(pid, 30000), 1) << testsupport::readFile(log);
    EXPECT_NE(testsupport::readFile(log).find("Unable to create a window"), std::string::npos)
        << testsupport::readFile(log);
}

}  // namespace
