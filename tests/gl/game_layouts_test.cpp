// The game under German and French keyboard layouts: real key presses at the places where a
// US keyboard prints z, x and c jump, shoot and throw whatever the layout prints there, and
// the instructions name those keys as the layout does. Only on the test display, whose
// keymap the test may change (and sets back to us).
#include "game_fixture.h"
#include "gl_support.h"
#include "menu.h"
#include "play_driver.h"
#include "player.h"
#include "quorvane.h"
#include "test_support.h"
#include "x_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

using testsupport::playFrame;
using testsupport::xInput;

[[maybe_unused]] const bool keys_only_on_test_display = testsupport::skipAllOffTestDisplay();

// The X server's (evdev) keycodes of the keys a US keyboard prints z, x and c on.
const std::string AT_Z = "52", AT_X = "53", AT_C = "54";

class GameLayouts : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::openWindow("quorvane layouts test"));
        const std::string window = testsupport::findWindow("^quorvane layouts test$");
        ASSERT_FALSE(window.empty());
        xInput({"windowfocus", "--sync", window});
        ASSERT_TRUE(testsupport::beginStandingPlay());
        camera_scroll_speed = 0;
        standing();
    }
    void TearDown() override { xInput({"setxkbmap", "us"}); }

    // Play frames, a few milliseconds apart so the X server's events arrive, until the
    // condition holds; false if it never did.
    static bool framesUntil(const std::function<bool()> &done) {
        for (int i = 0; i < 300; i++) {
            playFrame();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    static void standing() {
        ASSERT_TRUE(framesUntil([] { return player && player->vel_y == 0 && !player->grenade && !player->bullet; }));
    }
};

TEST_F(GameLayouts, TheKeysAtTheUsPlacesOfZXAndCPlayUnderEveryLayout) {
    struct Layout {
        const char *name;
        const char *jump, *shoot, *grenade;  // what the layout prints on those keys, as the screen writes it
    };
    for (const Layout &layout : {Layout{"de", "y", "x", "c"}, Layout{"fr", "w", "x", "c"}}) {
        SCOPED_TRACE(layout.name);
        xInput({"setxkbmap", layout.name});
        ASSERT_NO_FATAL_FAILURE(standing());
        EXPECT_EQ(instructions_keys(1), layout.jump);
        EXPECT_EQ(instructions_keys(2), layout.shoot);
        EXPECT_EQ(instructions_keys(3), layout.grenade);
        EXPECT_EQ(instructions_keys(0), "arrow keys");

        xInput({"keydown", AT_Z});
        EXPECT_TRUE(framesUntil([] { return player->vel_y < 0; })) << "jumps";
        xInput({"keyup", AT_Z});
        ASSERT_NO_FATAL_FAILURE(standing());

        xInput({"keydown", AT_X});
        EXPECT_TRUE(framesUntil([] { return player->bullet != nullptr; })) << "shoots";
        xInput({"keyup", AT_X});
        ASSERT_NO_FATAL_FAILURE(standing());

        // A grenade flies when its key is let go, after a hold of a few frames.
        const int grenades = player->grenades;
        xInput({"keydown", AT_C});
        int held = 0;
        framesUntil([&] { return ++held == 10; });
        xInput({"keyup", AT_C});
        EXPECT_TRUE(framesUntil([&] { return player->grenades < grenades; })) << "throws";
        ASSERT_NO_FATAL_FAILURE(standing());
    }
}

}  // namespace
