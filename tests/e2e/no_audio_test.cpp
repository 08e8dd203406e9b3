// A machine without a sound device, seen from outside: the real quorvane started with an
// audio driver SDL cannot open still reaches its menu and plays, and its log says once why
// there is no sound.
#include "game_process.h"
#include "test_support.h"
#include "x_screenshot.h"
#include "x_support.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using testsupport::xInput;

[[maybe_unused]] const bool keys_only_on_test_display = testsupport::skipAllOffTestDisplay();

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool green(const std::array<int, 3> &p) {
    return p[1] > 150 && p[0] < 120 && p[2] < 120;
}

int linesSaying(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// The game for the length of the test; ended at the end if it still runs.
struct GameRun {
    pid_t pid;
    ~GameRun() {
        if (pid > 0)
            testsupport::waitGame(pid, 1);
    }
};

TEST(NoAudio, TheGameStartsAndPlaysWithoutASoundDeviceAndSaysSoOnce) {
    const std::string log = testsupport::tempDir() + "/game.log";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    const GameRun game{testsupport::startGame(testsupport::tempDir(), log)};
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_GT(game.pid, 0);
    const std::string window = testsupport::findWindow("^quorvane$");
    ASSERT_FALSE(window.empty()) << "no window: the game did not start\n" << testsupport::readFile(log);
    xInput({"windowfocus", "--sync", window});
    sleepMs(300);

    // F1 in the main menu starts a game; the green health bar shows play has begun. F1 is
    // pressed again while the menu stays, in case the window was not yet taking keys.
    bool playing = false;
    for (int i = 0; i < 200 && !playing; i++) {
        if (i % 10 == 0) {
            xInput({"keydown", "F1"});
            sleepMs(100);
            xInput({"keyup", "F1"});
        }
        sleepMs(100);
        playing = testsupport::screenshot(window).count(0, 0, 200, 24, green) > 3000;
    }
    EXPECT_TRUE(playing) << testsupport::readFile(log);

    const std::string out = testsupport::readFile(log);
    EXPECT_EQ(linesSaying(out, "Unable to open audio"), 1) << out;
    EXPECT_NE(out.find("no-such-driver"), std::string::npos) << "SDL's reason\n" << out;
}

}  // namespace
