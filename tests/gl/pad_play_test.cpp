// The game played from a pad alone: SDL's virtual game controller plugged in while the game
// runs, its d-pad and left stick walking, A jumping, X firing, Y throwing, Start pausing and
// resuming, and the menus driven by the d-pad, A and B. The pad's buttons travel the real
// road: SDL's controller events, the library's key codes, the play bindings of the settings.
#include "game_fixture.h"
#include "gl_support.h"
#include "input.h"
#include "input_support.h"
#include "menu.h"
#include "play_driver.h"
#include "player.h"
#include "quorvane.h"
#include "test_support.h"
#include "virtual_pad.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::playFrame;

// SDL's game-controller numbering.
enum { PAD_A = 0, PAD_B = 1, PAD_X = 2, PAD_Y = 3, PAD_START = 6, PAD_DPAD_DOWN = 12, PAD_DPAD_RIGHT = 14 };
enum { AXIS_LEFTX = 0, AXIS_TRIGGERLEFT = 4 };

class PadPlay : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::openWindow());
        ASSERT_TRUE(testsupport::beginStandingPlay());
        // Plugged in while the game runs: the next poll opens it.
        pad = std::make_unique<testsupport::VirtualPad>();
        ASSERT_TRUE(pad->attached());
        playFrame();
        ASSERT_EQ(kl_pad_count(), 1);
    }
    void TearDown() override { pad.reset(); }

    // Holds a button over a frame, then lets go over the next.
    void press(int button) {
        pad->button(button, true);
        playFrame();
        pad->button(button, false);
        playFrame();
    }

    std::unique_ptr<testsupport::VirtualPad> pad;
};

TEST_F(PadPlay, TheDpadAndTheStickWalkAndTheButtonsAct) {
    camera_scroll_speed = 0;
    int x = player->x;
    pad->button(PAD_DPAD_RIGHT, true);
    for (int i = 0; i < 20; i++)
        playFrame();
    pad->button(PAD_DPAD_RIGHT, false);
    EXPECT_GT(player->x, x + 5000) << "the d-pad walks";
    for (int i = 0; i < 60; i++)
        playFrame();  // standing again
    x = player->x;
    pad->axis(AXIS_TRIGGERLEFT, -32768);  // a trigger at rest moves nothing
    pad->axis(AXIS_LEFTX, 30000);
    for (int i = 0; i < 20; i++)
        playFrame();
    pad->axis(AXIS_LEFTX, 0);
    EXPECT_GT(player->x, x + 5000) << "the stick past its dead zone walks";

    for (int i = 0; i < 60; i++)
        playFrame();
    pad->button(PAD_A, true);
    playFrame();
    EXPECT_LT(player->vel_y, 0) << "A jumps";
    pad->button(PAD_A, false);
    for (int i = 0; i < 120 && player->vel_y != 0; i++)
        playFrame();

    press(PAD_X);
    EXPECT_NE(player->bullet, nullptr) << "X fires";
    const int grenades = player->grenades;
    press(PAD_Y);
    EXPECT_NE(player->grenade, nullptr) << "Y throws";
    EXPECT_EQ(player->grenades, grenades - 1);
}

TEST_F(PadPlay, StartPausesAndResumesAndTheMenusFollowThePad) {
    pad->button(PAD_START, true);
    playFrame();
    EXPECT_EQ(gamestate_current(), GAMESTATE_PAUSE);
    pad->button(PAD_START, false);
    inputPoll();
    // On the pause screen Start (as Return) resumes.
    pad->button(PAD_START, true);
    inputPoll();
    pause_handle(nullptr, nullptr);
    EXPECT_EQ(gamestate_current(), GAMESTATE_GAME);
    pad->button(PAD_START, false);
    inputPoll();

    // The main menu: the d-pad moves the highlight, A chooses, B goes back.
    gamestate(GAMESTATE_MENU);
    auto tap = [&](int button, void (*handle)(KELVO_KEYS *, KELVO_MOUSE *)) {
        pad->button(button, true);
        inputPoll();
        KELVO_KEYS keys = kl_keys_get();
        KELVO_MOUSE mouse = kl_mouse_get();
        handle(&keys, &mouse);
        pad->button(button, false);
        inputPoll();
    };
    tap(PAD_DPAD_DOWN, menu_handle);
    tap(PAD_DPAD_DOWN, menu_handle);
    tap(PAD_A, menu_handle);
    EXPECT_EQ(gamestate_current(), GAMESTATE_INSTRUCTIONS) << "the third entry";
    tap(PAD_B, instructions_handle);
    EXPECT_EQ(gamestate_current(), GAMESTATE_MENU);
}

// Pulled out in play: its buttons let go, the keyboard plays on.
TEST_F(PadPlay, APadPulledOutMidPlayLetsGoOfItsButtons) {
    camera_scroll_speed = 0;
    pad->button(PAD_DPAD_RIGHT, true);
    playFrame();
    EXPECT_TRUE(kl_keys_get().right);
    pad->unplug();
    playFrame();
    EXPECT_EQ(kl_pad_count(), 0);
    EXPECT_FALSE(kl_keys_get().right) << "the d-pad went with the pad";
    testsupport::setKey(HOV_KEY_RIGHT, true);
    playFrame();
    EXPECT_TRUE(kl_keys_get().right);
    testsupport::setKey(HOV_KEY_RIGHT, false);
}

}  // namespace
