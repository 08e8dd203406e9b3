// Pads through SDL's game-controller interface, with SDL's virtual joysticks standing in for
// hardware: plugged in before start or while running, and unplugged; buttons as keys, the
// left stick as directions, the old joystick reading left alone by the triggers, and a
// mapping file in the write directory making a plain joystick a pad.
#include "kelvo.h"
#include "test_support.h"
#include "virtual_pad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::VirtualPad;

// SDL_GameControllerButton and SDL_GameControllerAxis numbers.
constexpr int button_a = 0, button_start = 6, dpad_left = 13;
constexpr int axis_leftx = 0, axis_lefty = 1, axis_triggerleft = 4, axis_triggerright = 5;

// Virtual devices report changes at SDL's next joystick update, which the poll runs.
void polls(int n = 3) {
    for (int i = 0; i < n; i++)
        inputPoll();
}

// The raw stack, oldest first.
std::vector<KELVO_RAW_KEY> drain() {
    std::vector<KELVO_RAW_KEY> keys;
    for (KELVO_RAW_KEY k = kl_key_raw_pop(); k.action != 0; k = kl_key_raw_pop())
        keys.insert(keys.begin(), k);
    return keys;
}

std::vector<int> rawCodes() {
    std::vector<int> codes;
    for (const KELVO_RAW_KEY &k : drain())
        codes.push_back(k.action == 2 ? -k.keysym : k.keysym);
    return codes;
}

TEST(Pads, PluggedInAndOutWhileRunning) {
    ASSERT_NE(kl_init_partial("rididoda-test"), nullptr);
    polls();
    EXPECT_EQ(kl_pad_count(), 0);
    kl_key_raw_clear();
    kl_keybinding_set(KELVO_BUTTON_A, 1, HOV_KEY_PAD_A);
    kl_keybinding_set(KELVO_BUTTON_LEFT, 1, HOV_KEY_PAD_DPAD_LEFT);

    VirtualPad pad;
    ASSERT_TRUE(pad.attached());
    polls();
    EXPECT_EQ(kl_pad_count(), 1);
    EXPECT_EQ(rawCodes(), std::vector<int>{HOV_KEY_PAD_ADDED});

    pad.button(button_a, true);
    pad.button(dpad_left, true);
    pad.button(button_start, true);
    polls();
    EXPECT_EQ(kl_keys_get().a, 1u);
    EXPECT_EQ(kl_keys_get().left, 1u);
    EXPECT_EQ(kl_keys_get().start, 0u) << "Start is bound to nothing";
    std::vector<int> downs = rawCodes();
    std::sort(downs.begin(), downs.end());
    const std::vector<int> want_downs = {HOV_KEY_PAD_A, HOV_KEY_PAD_START, HOV_KEY_PAD_DPAD_LEFT};
    EXPECT_EQ(downs, want_downs);
    pad.button(dpad_left, false);
    polls();
    EXPECT_EQ(kl_keys_get().left, 0u);
    EXPECT_EQ(rawCodes(), std::vector<int>{-HOV_KEY_PAD_DPAD_LEFT});

    // The stick past the dead zone and back, through the real controller's axis events.
    pad.axis(axis_leftx, 20000);
    pad.axis(axis_lefty, -20000);
    polls();
    EXPECT_EQ(kl_keys_get().right, 1u);
    EXPECT_EQ(kl_keys_get().up, 1u);
    pad.axis(axis_leftx, 7000);
    polls();
    EXPECT_EQ(kl_keys_get().right, 1u) << "inside the dead zone, but not yet under the release level";
    pad.axis(axis_leftx, 1000);
    pad.axis(axis_triggerleft, 32767);
    pad.axis(axis_triggerright, 32767);
    polls();
    EXPECT_EQ(kl_keys_get().right, 0u);
    EXPECT_EQ(kl_keys_get().up, 1u);
    EXPECT_EQ(kl_keys_get().down, 0u) << "triggers are not the stick";

    // Unplugged with A held: A lets go, the stick's direction too, and the pad is gone.
    pad.unplug();
    polls();
    EXPECT_EQ(kl_pad_count(), 0);
    EXPECT_EQ(kl_keys_get().a, 0u);
    EXPECT_EQ(kl_keys_get().up, 0u);
    std::vector<int> codes = rawCodes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), HOV_KEY_PAD_REMOVED);
    EXPECT_NE(std::find(codes.begin(), codes.end(), -HOV_KEY_PAD_A), codes.end()) << "A's release";
    EXPECT_NE(std::find(codes.begin(), codes.end(), -HOV_KEY_PAD_START), codes.end()) << "Start's release";

    VirtualPad again;  // plugged in anew, it is a pad again
    polls();
    EXPECT_EQ(kl_pad_count(), 1);
    EXPECT_EQ(rawCodes(), std::vector<int>{HOV_KEY_PAD_ADDED});
}

TEST(Pads, TwoPadsHoldOneButtonUntilBothLetGo) {
    ASSERT_NE(kl_init_partial("rididoda-test"), nullptr);
    kl_keybinding_set(KELVO_BUTTON_A, 1, HOV_KEY_PAD_A);
    VirtualPad one, two;
    polls();
    ASSERT_EQ(kl_pad_count(), 2);
    one.button(button_a, true);
    two.button(button_a, true);
    polls();
    one.button(button_a, false);
    polls();
    EXPECT_EQ(kl_keys_get().a, 1u) << "the second pad still holds it";
    two.unplug();
    polls();
    EXPECT_EQ(kl_keys_get().a, 0u);
    EXPECT_EQ(kl_pad_count(), 1);
}

// A pad present at start is opened then, and the old joystick reading takes it as stick 0:
// its x and y are the first two axes only, however far the triggers go.
TEST(Pads, PresentAtStartWithTriggersLeavingTheJoystickAlone) {
    VirtualPad pad;
    ASSERT_TRUE(pad.attached());
    ASSERT_NE(kl_init_partial("rididoda-test"), nullptr);
    EXPECT_EQ(kl_pad_count(), 1);
    polls();
    kl_key_raw_clear();
    struct Step {
        int leftx, lefty, triggers;
    };
    const Step steps[] = {{2000, 1000, -32768}, {-3000, 500, 32767}, {0, -32768, -32768}};
    for (const Step &step : steps) {
        pad.axis(axis_triggerleft, step.triggers);
        pad.axis(axis_triggerright, step.triggers);
        pad.axis(axis_leftx, step.leftx);
        pad.axis(axis_lefty, step.lefty);
        pad.axis(axis_triggerleft, step.triggers / 2);  // an axis after x and y, the last to move
        polls();
        int x = 1, y = 1;
        kl_joystick_get(&x, &y, nullptr, nullptr);
        EXPECT_EQ(x, step.leftx);
        EXPECT_EQ(y, step.lefty);
    }
    EXPECT_EQ(kl_keys_get().up, 1u);
    EXPECT_TRUE(drain().empty()) << "no news of a pad that was there from the start";
}

// A joystick SDL knows no mapping for is no pad, until the write directory's mapping file
// names it.
TEST(Pads, MappingFileInTheWriteDirectoryMakesAJoystickAPad) {
    VirtualPad stick(false);
    ASSERT_TRUE(stick.attached());
    const char *data_home = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data_home, nullptr);
    const std::string dir = std::string(data_home) + "/rididoda-pad-mapping";
    std::filesystem::create_directories(dir);
    testsupport::writeFile(dir + "/gamecontrollerdb.txt",
                           "# a comment line\n" + stick.guid() +
                               ",rididoda test stick,a:b0,b:b1,x:b2,y:b3,leftx:a0,lefty:a1,platform:Linux,\n");
    ASSERT_NE(kl_init_partial("rididoda-pad-mapping"), nullptr);
    EXPECT_EQ(kl_pad_count(), 1);
    kl_keybinding_set(KELVO_BUTTON_Y, 1, HOV_KEY_PAD_Y);
    stick.button(3, true);
    polls();
    EXPECT_EQ(kl_keys_get().y, 1u);
}

TEST(Pads, WithoutAMappingAPlainJoystickIsNoPad) {
    VirtualPad stick(false);
    ASSERT_TRUE(stick.attached());
    ASSERT_NE(kl_init_partial("rididoda-test"), nullptr);
    polls();
    EXPECT_EQ(kl_pad_count(), 0);
}

}  // namespace
