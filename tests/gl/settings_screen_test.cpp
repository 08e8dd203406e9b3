// The settings screen through the real state machine: keys as the input poll queues them (or
// raw presses for a pad's buttons and other layouts), the mixer's volumes, the library's key
// bindings, the settings file as saved and read back at a new start, and play firing with a
// key bound here.
#include "gl_support.h"
#include "hov.h"
#include "input.h"
#include "input_support.h"
#include "menu.h"
#include "play_driver.h"
#include "player.h"
#include "quorvane.h"
#include "settings.h"
#include "settings_screen.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int FIRE_ROW = 4 + PLAY_FIRE;  // below music, effects, full screen and scale

// One frame of the current screen, after the input poll, as the game's loop runs it.
void frame() {
    inputPoll();
    KELVO_KEYS keys = kl_keys_get();
    KELVO_MOUSE mouse = kl_mouse_get();
    if (gamestate_current() == GAMESTATE_MENU)
        menu_handle(&keys, &mouse);
    else if (gamestate_current() == GAMESTATE_SETTINGS)
        settings_screen_handle(&keys, &mouse);
}

void tap(unsigned int keysym) {
    testsupport::tapKey(keysym, frame);
}

void taps(unsigned int keysym, int times) {
    for (int i = 0; i < times; i++)
        tap(keysym);
}

// A press straight onto the raw key stack, as a pad's button or another layout's key comes.
void rawPress(int keysym, int scancode = 0) {
    kl_key_raw_entry_push(KELVO_RAW_KEY{keysym, 1, 0, scancode});
    frame();
}

// The settings as the file holds them now.
SETTINGS saved() {
    size_t len = 0;
    char *text = kl_config_read("settings.txt", &len);
    EXPECT_NE(text, nullptr) << "no settings file";
    SETTINGS s{};
    settings_parse(text ? text : "", &s, stderr);
    std::free(text);
    return s;
}

unsigned int position(char letter) {
    return testsupport::usPosition(static_cast<unsigned char>(letter));
}

class SettingsScreen : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(testsupport::openWindow());
        font.univox = kl_font_load((testsupport::buildDir() + "/data/univox.ttf").c_str(), 32, 512, 512);
        font.vectroid = kl_font_load((testsupport::buildDir() + "/data/vectroid.ttf").c_str(), 32, 512, 512);
        ASSERT_NE(font.univox, nullptr);
        ASSERT_NE(font.vectroid, nullptr);
        platform = kl_platform_get();
        menu_init();
        settings_screen_init();
    }

    void SetUp() override {
        testsupport::drainEvents();
        settings = settings_defaults();
        settings_volumes_apply();
        gamestate(GAMESTATE_MENU);
        frame();
    }

    void TearDown() override {
        if (kl_video_fullscreen_get())
            kl_video_fullscreen_set(0);
        kl_video_window_size_set(800, 480);
    }

    static void open() {
        tap(HOV_KEY_F5);
        ASSERT_EQ(gamestate_current(), GAMESTATE_SETTINGS);
    }
};

TEST_F(SettingsScreen, OpensFromTheMenuAndGoesBackByKeyboardOrPad) {
    struct Case {
        const char *what;
        std::vector<unsigned int> open;
        bool pad_back;  // B on the pad, else Escape
    };
    const Case cases[] = {
        {"F5, Escape", {HOV_KEY_F5}, false},
        {"5, pad B", {HOV_KEY_5}, true},
        {"the fifth entry's highlight, Return", {HOV_KEY_DOWN, HOV_KEY_DOWN, HOV_KEY_DOWN, HOV_KEY_RETURN}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        gamestate(GAMESTATE_MENU);
        for (unsigned int k : c.open)
            tap(k);
        EXPECT_EQ(gamestate_current(), GAMESTATE_SETTINGS);
        if (c.pad_back)
            rawPress(HOV_KEY_PAD_B);
        else
            tap(HOV_KEY_ESCAPE);
        EXPECT_EQ(gamestate_current(), GAMESTATE_MENU);
    }
}

// The whole road: the music lowered and fire moved to v, both in the mixer, the bindings and
// the file at once; a new start reads them back, and play fires with v and no longer with x.
TEST_F(SettingsScreen, LowerMusicAndRebindFireThenBothOutliveARestart) {
    const int music_before = kl_sound_volume_get(KELVO_SOUND_MUSIC);
    ASSERT_EQ(music_before, SETTINGS_VOLUME_MAX) << "the mixer runs";
    open();
    tap(HOV_KEY_LEFT);
    EXPECT_EQ(kl_sound_volume_get(KELVO_SOUND_MUSIC), 112);
    EXPECT_EQ(saved().music_volume, 112);
    EXPECT_EQ(kl_sound_volume_get(KELVO_SOUND_EFFECTS), SETTINGS_VOLUME_MAX) << "the effects keep theirs";

    taps(HOV_KEY_DOWN, FIRE_ROW);
    tap(HOV_KEY_RETURN);
    tap(HOV_KEY_v);
    const unsigned int v = position('v');
    EXPECT_EQ(settings.keys[PLAY_FIRE][0], v);
    EXPECT_EQ(settings.keys[PLAY_FIRE][1], static_cast<unsigned int>(HOV_KEY_PAD_X)) << "the pad's keys stay";
    EXPECT_EQ(settings.keys[PLAY_FIRE][2], static_cast<unsigned int>(HOV_KEY_PAD_B));
    EXPECT_EQ(kl_keybinding_get(KELVO_BUTTON_A, 0), v) << "bound at once";
    EXPECT_EQ(saved().keys[PLAY_FIRE][0], v);
    tap(HOV_KEY_ESCAPE);
    ASSERT_EQ(gamestate_current(), GAMESTATE_MENU);

    // A new start: the defaults, then the file over them.
    settings = settings_defaults();
    settings_volumes_apply();
    settings_keys_bind();
    settings_load();
    settings_volumes_apply();
    EXPECT_EQ(settings.music_volume, 112);
    EXPECT_EQ(kl_sound_volume_get(KELVO_SOUND_MUSIC), 112);
    EXPECT_EQ(settings.keys[PLAY_FIRE][0], v);

    ASSERT_TRUE(testsupport::beginStandingPlay());
    testsupport::setKey(HOV_KEY_x, true);
    testsupport::handlePlay();
    EXPECT_EQ(player->bullet, nullptr) << "x fires no more";
    testsupport::setKey(HOV_KEY_x, false);
    testsupport::playFrame();
    testsupport::setKey(HOV_KEY_v, true);
    testsupport::handlePlay();
    EXPECT_NE(player->bullet, nullptr) << "v fires";
    testsupport::setKey(HOV_KEY_v, false);
    gamestate(GAMESTATE_MENU);
}

// What a press binds, into the fire action's first place.
TEST_F(SettingsScreen, APressBindsLettersByPlaceAndOtherKeysAndPadButtonsByWhatTheyAre) {
    struct Case {
        const char *what;
        int keysym, scancode;
        unsigned int bound;
    };
    const Case cases[] = {
        {"a letter: its place", 'v', static_cast<int>(position('v')), position('v')},
        {"a, where a US keyboard has q", 'a', static_cast<int>(position('q')), position('q')},
        {"a digit: its place", '7', static_cast<int>(position('7')), position('7')},
        {"space: the key", HOV_KEY_SPACE, static_cast<int>(HOV_KEY_SCANCODE_BASE) + 44, HOV_KEY_SPACE},
        {"right shift", HOV_KEY_RSHIFT, static_cast<int>(HOV_KEY_SCANCODE_BASE) + 229, HOV_KEY_RSHIFT},
        {"the pad's Y", HOV_KEY_PAD_Y, 0, HOV_KEY_PAD_Y},
        {"the pad's B: bound, not back", HOV_KEY_PAD_B, 0, HOV_KEY_PAD_B},
    };
    open();
    taps(HOV_KEY_DOWN, FIRE_ROW);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        settings = settings_defaults();
        tap(HOV_KEY_RETURN);
        rawPress(c.keysym, c.scancode);
        EXPECT_EQ(gamestate_current(), GAMESTATE_SETTINGS);
        EXPECT_EQ(settings.keys[PLAY_FIRE][0], c.bound);
        EXPECT_EQ(saved().keys[PLAY_FIRE][0], c.bound);
        for (int slot = 1; slot < SETTINGS_KEYS; slot++)
            EXPECT_NE(settings.keys[PLAY_FIRE][slot], c.bound) << "in one place only";
    }
    // Escape stops the wait and keeps the key.
    settings = settings_defaults();
    tap(HOV_KEY_RETURN);
    tap(HOV_KEY_ESCAPE);
    EXPECT_EQ(gamestate_current(), GAMESTATE_SETTINGS);
    EXPECT_EQ(settings.keys[PLAY_FIRE][0], position('x'));
    tap(HOV_KEY_ESCAPE);
    EXPECT_EQ(gamestate_current(), GAMESTATE_MENU) << "a second Escape leaves";
}

// Jump's z taken for fire leaves jump its pad button; the leave action's only key is kept.
TEST_F(SettingsScreen, AKeyTakenFromAnotherActionLeavesItsOwnerAKey) {
    open();
    taps(HOV_KEY_DOWN, FIRE_ROW);
    tap(HOV_KEY_RETURN);
    tap(HOV_KEY_z);
    EXPECT_EQ(settings.keys[PLAY_FIRE][0], position('z'));
    EXPECT_EQ(settings.keys[PLAY_JUMP][0], static_cast<unsigned int>(HOV_KEY_PAD_A)) << "z leaves jump";
    EXPECT_EQ(settings.keys[PLAY_JUMP][1], 0u);

    settings.keys[PLAY_LEAVE][1] = 0;  // Escape alone
    tap(HOV_KEY_RETURN);
    rawPress(HOV_KEY_PAD_START);
    EXPECT_EQ(settings.keys[PLAY_FIRE][0], static_cast<unsigned int>(HOV_KEY_PAD_START));
    EXPECT_EQ(settings.keys[PLAY_PAUSE][0], static_cast<unsigned int>(HOV_KEY_RETURN)) << "pause keeps Return";
    EXPECT_EQ(settings.keys[PLAY_PAUSE][1], 0u);
}

// The value rows: Left and Right step and stop at the ends, Return goes round; the pad's
// d-pad does as the arrows. Each change is in effect and saved at once.
TEST_F(SettingsScreen, VolumesFullScreenAndScaleStepApplyAndSave) {
    open();
    taps(HOV_KEY_RIGHT, 2);
    EXPECT_EQ(settings.music_volume, SETTINGS_VOLUME_MAX) << "no further than the top";
    taps(HOV_KEY_LEFT, 9);
    EXPECT_EQ(settings.music_volume, 0);
    EXPECT_EQ(kl_sound_volume_get(KELVO_SOUND_MUSIC), 0);
    tap(HOV_KEY_RETURN);
    EXPECT_EQ(settings.music_volume, 16);

    rawPress(HOV_KEY_PAD_DPAD_DOWN);  // effects
    rawPress(HOV_KEY_PAD_DPAD_LEFT);
    EXPECT_EQ(kl_sound_volume_get(KELVO_SOUND_EFFECTS), 112);
    settings.effects_volume = 100;  // a hand-edited file: back onto the steps
    tap(HOV_KEY_LEFT);
    EXPECT_EQ(settings.effects_volume, 96);
    EXPECT_EQ(saved().effects_volume, 96);
    EXPECT_EQ(saved().music_volume, 16);

    tap(HOV_KEY_DOWN);  // full screen
    tap(HOV_KEY_RETURN);
    EXPECT_EQ(kl_video_fullscreen_get(), 1);
    EXPECT_EQ(saved().fullscreen, 1);
    tap(HOV_KEY_LEFT);
    EXPECT_EQ(kl_video_fullscreen_get(), 0);
    EXPECT_EQ(saved().fullscreen, 0);

    tap(HOV_KEY_DOWN);  // window scale, 0 (fit the desktop) by default
    struct Step {
        unsigned int key;
        int scale;
    };
    const Step steps[] = {{HOV_KEY_RIGHT, 1}, {HOV_KEY_LEFT, 1},  {HOV_KEY_RIGHT, 2}, {HOV_KEY_RETURN, 3},
                          {HOV_KEY_RIGHT, 4}, {HOV_KEY_RIGHT, 4}, {HOV_KEY_RETURN, 1}};
    for (const Step &s : steps) {
        tap(s.key);
        EXPECT_EQ(settings.scale, s.scale) << "after key " << s.key;
        EXPECT_EQ(saved().scale, s.scale);
    }
}

}  // namespace
