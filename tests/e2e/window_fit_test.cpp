// The real game's window on the test display (1680 x 1050): a scale or size remembered in the
// settings file, or told on the command line, that would not fit opens as the largest that
// does, and the window lies wholly on the screen.
#include "game_process.h"
#include "process.h"
#include "test_support.h"
#include "x_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <thread>

namespace {

constexpr int DESKTOP_W = 1680, DESKTOP_H = 1050;

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
};

// The window's place and size as the X server has them (xdotool getwindowgeometry).
bool geometryOf(const std::string &window, Geometry *g) {
    const std::string out = testsupport::run({"xdotool", "getwindowgeometry", window}).output;
    const size_t at = out.find("Position: "), size = out.find("Geometry: ");
    return at != std::string::npos && size != std::string::npos &&
           std::sscanf(out.c_str() + at, "Position: %d,%d", &g->x, &g->y) == 2 &&
           std::sscanf(out.c_str() + size, "Geometry: %dx%d", &g->w, &g->h) == 2;
}

void writeSettings(const std::string &text) {
    const std::string dir = std::string(std::getenv("XDG_CONFIG_HOME")) + "/quorvane";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/settings.txt") << text;
}

struct Case {
    const char *what;
    const char *settings;
    std::vector<std::string> args;
    int want_w, want_h;
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.what;
}

class WindowFit : public testing::TestWithParam<Case> {};

TEST_P(WindowFit, TheWindowFitsTheDesktopAndLiesOnIt) {
    const Case &c = GetParam();
    writeSettings(c.settings);
    const std::string log = testsupport::tempDir() + "/" + c.what + ".log";
    pid_t pid = testsupport::startGame(testsupport::tempDir(), log, "", c.args);
    ASSERT_GT(pid, 0);
    const std::string window = testsupport::findWindow("^quorvane$");
    if (window.empty())
        testsupport::waitGame(pid, 1);  // not left running after the test
    ASSERT_FALSE(window.empty()) << testsupport::readFile(log);
    // The window manager-less server places the window as asked at once; a few reads ride
    // out a move still on its way.
    Geometry g;
    for (int i = 0; i < 20; i++) {
        ASSERT_TRUE(geometryOf(window, &g));
        if (g.w == c.want_w && g.h == c.want_h)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(g.w, c.want_w) << c.what;
    EXPECT_EQ(g.h, c.want_h) << c.what;
    EXPECT_GE(g.x, 0) << c.what;
    EXPECT_GE(g.y, 0) << c.what;
    EXPECT_LE(g.x + g.w, DESKTOP_W) << c.what;
    EXPECT_LE(g.y + g.h, DESKTOP_H) << c.what;

    testsupport::run({testsupport::buildDir() + "/tests/x_close_window", window});
    EXPECT_EQ(testsupport::waitGame(pid, 30000), 0) << testsupport::readFile(log);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowFit,
                         testing::Values(Case{"scale2", "scale = 2\n", {}, 1600, 960},
                                         Case{"scale4", "scale = 4\n", {}, 1600, 960},  // 3200 x 1920 does not fit
                                         Case{"scale20", "scale = 20\n", {}, 1600, 960},
                                         Case{"scale4_told", "", {"--scale", "4"}, 1600, 960},
                                         Case{"huge_window", "", {"--window", "5000x3000"}, 1680, 1008},
                                         Case{"tall_window", "", {"--window", "800x4000"}, 210, 1050}),
                         [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.what); });

}  // namespace
