// The settings screen through the real state machine and its key maps: keys and a pad's
// buttons as the input poll queues them, frames run as the game's loop runs them (the
// full-screen keys, the handler, then the renderer inside the drawing, where the menu
// widgets take their buttons), the mixer's volumes, the library's key bindings, the settings
// file as saved and read back at a new start, and play firing with a key bound here.
#include "display.h"
#include "gl_support.h"
#include "hov.h"
#include "input.h"
#include "input_support.h"
#include "look.h"
#include "menu.h"
#include "play_driver.h"
#include "player.h"
#include "quorvane.h"
#include "settings.h"
#include "settings_screen.h"
#include "strokefont.h"
#include "test_support.h"
#include "text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int FIRE_ROW = 5 + PLAY_FIRE;  // below music, effects, full screen, scale and look
enum WIDGET { MUSIC, EFFECTS, FULLSCREEN, SCALE, LOOK, WIDGETS };

// One frame of the current screen, after the input poll, as the game's loop runs it.
void frame() {
    inputPoll();
    gamestate_frame();
}

void tap(unsigned int keysym) {
    testsupport::tapKey(keysym, frame);
}

void taps(unsigned int keysym, int times) {
    for (int i = 0; i < times; i++)
        tap(keysym);
}

// A key with its place on the keyboard (another layout's, or none: a pad's button, which
// comes as a key of its own), pressed in one frame and let go in the next.
void tapCode(unsigned int keysym, unsigned int scancode) {
    testsupport::pushKey(HOV_EVENT_TYPE_KEYDOWN, keysym, 0, scancode);
    frame();
    testsupport::pushKey(HOV_EVENT_TYPE_KEYUP, keysym, 0, scancode);
    frame();
}

void padTap(unsigned int button) {
    tapCode(button, 0);
}

// The settings file's text; empty when there is none.
std::string savedText() {
    size_t len = 0;
    char *text = kl_config_read("settings.txt", &len);
    std::string out = text ? std::string(text, len) : std::string();
    std::free(text);
    return out;
}

// The settings as the file holds them now.
SETTINGS saved() {
    const std::string text = savedText();
    EXPECT_FALSE(text.empty()) << "no settings file";
    SETTINGS s{};
    settings_parse(text.c_str(), &s, stderr);
    return s;
}

unsigned int position(char letter) {
    return testsupport::usPosition(static_cast<unsigned char>(letter));
}

// What a value row's widget shows as chosen: a volume, full screen off (0) or on, the
// scale's choice (0 fit, then 1 to the largest that fits the desktop), the vector (0) or
// classic look.
int shown(WIDGET w) {
    void *widgets[WIDGETS] = {};
    EXPECT_EQ(settings_screen_widgets(widgets, WIDGETS), WIDGETS);
    return kl_menu_peek(widgets[w], nullptr);
}

// The width of a play action's row text, as its surface has laid it out.
int actionWidth(PLAY_ACTION action) {
    void *texts[64];
    const int n = settings_screen_texts(texts, 64);
    EXPECT_EQ(n, 2 + WIDGETS + 2 * PLAY_ACTIONS);
    return static_cast<const TEXT_SURFACE *>(texts[n - PLAY_ACTIONS + action])->pos;
}

// The largest whole scale whose window fits the desktop the tests run on.
int largestFitting() {
    int w = 0, h = 0;
    display_desktop_get(&w, &h);
    return display_scale_max(w, h);
}

bool awaitsKey(PLAY_ACTION action) {
    return actionWidth(action) == kl_font_string_w(font.rows, "press a key (esc: keep)");
}

class SettingsScreen : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(testsupport::openWindow());
        ASSERT_TRUE(testsupport::loadGameFonts());
        ASSERT_EQ(stroke_font_init((testsupport::buildDir() + "/data/strokefont.stz").c_str()), 1);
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
        gamestate(GAMESTATE_MENU);
        if (kl_video_fullscreen_get())
            kl_video_fullscreen_set(0);
        kl_video_window_size_set(800, 480);
    }

    static void open() {
        tap(HOV_KEY_F5);
        ASSERT_EQ(gamestate_current(), GAMESTATE_SETTINGS);
    }
};

TEST_F(SettingsScreen, TheRowsFontHasTheSpinButtonsSigns) {
    const auto *rows = static_cast<const TEXT_FONT *>(font.rows);
    EXPECT_NE(textGlyphIndex(rows, 0x2228), 0) << "the down sign, U+2228";
    EXPECT_NE(textGlyphIndex(rows, 0x2227), 0) << "the up sign, U+2227";
    EXPECT_EQ(kl_font_string_w(font.rows, "\xE2\x88\xA8"), kl_font_string_w(font.rows, "0")) << "monospaced";
}

TEST_F(SettingsScreen, OpensFromTheMenuAndGoesBackByKeyboardOrPad) {
    const KELVO_INPUT_MAP menu_map = kl_keymapping_get();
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
        ASSERT_EQ(gamestate_current(), GAMESTATE_SETTINGS);
        EXPECT_EQ(kl_keymapping_get().b, static_cast<unsigned int>(HOV_KEY_RETURN)) << "the screen's own map";
        EXPECT_EQ(kl_keybinding_get(KELVO_BUTTON_A, 1), static_cast<unsigned int>(HOV_KEY_PAD_B));
        EXPECT_EQ(shown(MUSIC), SETTINGS_VOLUME_MAX) << "the widgets show the values in force";
        EXPECT_EQ(shown(SCALE), 0) << "fit";
        if (c.pad_back)
            padTap(HOV_KEY_PAD_B);
        else
            tap(HOV_KEY_ESCAPE);
        EXPECT_EQ(gamestate_current(), GAMESTATE_MENU);
        const KELVO_INPUT_MAP now = kl_keymapping_get();
        EXPECT_EQ(std::memcmp(&now, &menu_map, sizeof now), 0) << "the menu's map again";
        EXPECT_EQ(kl_keybinding_get(KELVO_BUTTON_A, 1), 0u) << "and none of the screen's other keys";
        EXPECT_EQ(kl_keybinding_get(KELVO_BUTTON_B, 2), 0u);
    }
}

// The whole road: the music lowered and fire moved to v, both in the mixer and the file at
// once; a new start reads them back, and play fires with v and no longer with x.
TEST_F(SettingsScreen, LowerMusicAndRebindFireThenBothOutliveARestart) {
    const int music_before = kl_sound_volume_get(KELVO_SOUND_MUSIC);
    ASSERT_EQ(music_before, SETTINGS_VOLUME_MAX) << "the mixer runs";
    open();
    tap(HOV_KEY_LEFT);
    EXPECT_EQ(kl_sound_volume_get(KELVO_SOUND_MUSIC), 112);
    EXPECT_EQ(saved().music_volume, 112);
    EXPECT_EQ(shown(MUSIC), 112) << "the spin button follows";
    EXPECT_EQ(kl_sound_volume_get(KELVO_SOUND_EFFECTS), SETTINGS_VOLUME_MAX) << "the effects keep theirs";

    taps(HOV_KEY_DOWN, FIRE_ROW);
    tap(HOV_KEY_RETURN);
    EXPECT_TRUE(awaitsKey(PLAY_FIRE));
    tap(HOV_KEY_v);
    const unsigned int v = position('v');
    EXPECT_EQ(settings.keys[PLAY_FIRE][0], v);
    EXPECT_EQ(settings.keys[PLAY_FIRE][1], static_cast<unsigned int>(HOV_KEY_PAD_X)) << "the pad's keys stay";
    EXPECT_EQ(settings.keys[PLAY_FIRE][2], static_cast<unsigned int>(HOV_KEY_PAD_B));
    EXPECT_EQ(saved().keys[PLAY_FIRE][0], v);
    auto name = [](unsigned int code) { return std::string(kl_key_name_get(static_cast<int>(code))); };
    const std::string keys = name(v) + ", pad " + name(HOV_KEY_PAD_X) + ", pad " + name(HOV_KEY_PAD_B);
    EXPECT_EQ(actionWidth(PLAY_FIRE), kl_font_string_w(font.rows, keys.c_str())) << "the row shows " << keys;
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
    EXPECT_EQ(kl_keybinding_get(KELVO_BUTTON_A, 0), v) << "play's fire button";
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

// What a press binds, into the fire action's first place. A key or pad button that is also
// one of the screen's buttons is only bound: it neither starts another wait, nor moves the
// highlight, nor leaves.
TEST_F(SettingsScreen, APressBindsLettersByPlaceAndOtherKeysAndPadButtonsByWhatTheyAre) {
    const unsigned int base = HOV_KEY_SCANCODE_BASE;
    struct Case {
        const char *what;
        unsigned int keysym, scancode;
        unsigned int bound;
    };
    const Case cases[] = {
        {"a letter: its place", 'v', position('v'), position('v')},
        {"a, where a US keyboard has q", 'a', position('q'), position('q')},
        {"a digit: its place", '7', position('7'), position('7')},
        {"space: the key", HOV_KEY_SPACE, base + 44, HOV_KEY_SPACE},
        {"right shift", HOV_KEY_RSHIFT, base + 229, HOV_KEY_RSHIFT},
        {"the pad's Y", HOV_KEY_PAD_Y, 0, HOV_KEY_PAD_Y},
        {"the pad's B: bound, not back", HOV_KEY_PAD_B, 0, HOV_KEY_PAD_B},
        {"the pad's A: bound, no new wait", HOV_KEY_PAD_A, 0, HOV_KEY_PAD_A},
        {"Return: bound, no new wait", HOV_KEY_RETURN, base + 40, HOV_KEY_RETURN},
        {"Down: bound, the highlight stays", HOV_KEY_DOWN, base + 81, HOV_KEY_DOWN},
        {"the d-pad's up: bound, the highlight stays", HOV_KEY_PAD_DPAD_UP, 0, HOV_KEY_PAD_DPAD_UP},
    };
    open();
    taps(HOV_KEY_DOWN, FIRE_ROW);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        settings = settings_defaults();
        tap(HOV_KEY_RETURN);
        tapCode(c.keysym, c.scancode);
        EXPECT_EQ(gamestate_current(), GAMESTATE_SETTINGS);
        EXPECT_EQ(settings.keys[PLAY_FIRE][0], c.bound);
        EXPECT_EQ(saved().keys[PLAY_FIRE][0], c.bound);
        for (int slot = 1; slot < SETTINGS_KEYS; slot++)
            EXPECT_NE(settings.keys[PLAY_FIRE][slot], c.bound) << "in one place only";
        EXPECT_FALSE(awaitsKey(PLAY_FIRE)) << "the wait is over";
        // Still on the fire row, and the list takes keys again: a new wait binds there.
        tap(HOV_KEY_RETURN);
        tap(HOV_KEY_g);
        EXPECT_EQ(settings.keys[PLAY_FIRE][0], position('g')) << "the highlight stayed on fire";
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

// No key pressed before the wait began is bound: not the Return that began it, nor one
// pressed on the list before it.
TEST_F(SettingsScreen, OnlyAPressAfterTheWaitBeganBinds) {
    open();
    taps(HOV_KEY_DOWN, FIRE_ROW);
    testsupport::setKey(HOV_KEY_q, true);  // pressed on the list and held
    frame();
    tap(HOV_KEY_RETURN);
    frame();
    frame();
    EXPECT_TRUE(awaitsKey(PLAY_FIRE)) << "still waiting";
    EXPECT_EQ(settings.keys[PLAY_FIRE][0], position('x'));
    testsupport::setKey(HOV_KEY_q, false);
    frame();
    tap(HOV_KEY_v);
    EXPECT_EQ(settings.keys[PLAY_FIRE][0], position('v'));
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
    padTap(HOV_KEY_PAD_START);
    EXPECT_EQ(settings.keys[PLAY_FIRE][0], static_cast<unsigned int>(HOV_KEY_PAD_START));
    EXPECT_EQ(settings.keys[PLAY_PAUSE][0], static_cast<unsigned int>(HOV_KEY_RETURN)) << "pause keeps Return";
    EXPECT_EQ(settings.keys[PLAY_PAUSE][1], 0u);
}

// The value rows on the list: Left and Right step and stop at the ends; the pad's d-pad does
// as the arrows. Each change is in effect, shown by its widget and saved at once.
TEST_F(SettingsScreen, VolumesFullScreenAndScaleStepApplyAndSave) {
    open();
    taps(HOV_KEY_RIGHT, 2);
    EXPECT_EQ(settings.music_volume, SETTINGS_VOLUME_MAX) << "no further than the top";
    taps(HOV_KEY_LEFT, 9);
    EXPECT_EQ(settings.music_volume, 0);
    EXPECT_EQ(kl_sound_volume_get(KELVO_SOUND_MUSIC), 0);
    EXPECT_EQ(shown(MUSIC), 0);
    padTap(HOV_KEY_PAD_DPAD_RIGHT);
    EXPECT_EQ(settings.music_volume, 16);

    padTap(HOV_KEY_PAD_DPAD_DOWN);  // effects
    padTap(HOV_KEY_PAD_DPAD_LEFT);
    EXPECT_EQ(kl_sound_volume_get(KELVO_SOUND_EFFECTS), 112);
    settings.effects_volume = 100;  // a hand-edited file: back onto the steps
    tap(HOV_KEY_LEFT);
    EXPECT_EQ(settings.effects_volume, 96);
    EXPECT_EQ(shown(EFFECTS), 96);
    EXPECT_EQ(saved().effects_volume, 96);
    EXPECT_EQ(saved().music_volume, 16);

    tap(HOV_KEY_DOWN);  // full screen
    tap(HOV_KEY_RIGHT);
    EXPECT_EQ(kl_video_fullscreen_get(), 1);
    EXPECT_EQ(saved().fullscreen, 1);
    EXPECT_EQ(shown(FULLSCREEN), 1);
    tap(HOV_KEY_LEFT);
    EXPECT_EQ(kl_video_fullscreen_get(), 0);
    EXPECT_EQ(saved().fullscreen, 0);
    EXPECT_EQ(shown(FULLSCREEN), 0);

    tap(HOV_KEY_DOWN);  // window scale, 0 (fit the desktop) by default
    struct Step {
        unsigned int key;
        int scale;
    };
    // On the test display (1680 x 1050) scale 2's window is the largest that fits.
    ASSERT_EQ(largestFitting(), 2);
    const Step steps[] = {{HOV_KEY_RIGHT, 1}, {HOV_KEY_LEFT, 0},  {HOV_KEY_LEFT, 0},
                          {HOV_KEY_RIGHT, 1}, {HOV_KEY_RIGHT, 2}, {HOV_KEY_RIGHT, 2}};
    for (const Step &s : steps) {
        tap(s.key);
        EXPECT_EQ(settings.scale, s.scale) << "after key " << s.key;
        EXPECT_EQ(shown(SCALE), s.scale);
        EXPECT_EQ(saved().scale, s.scale);
    }
}

// Return on a volume edits it with its spin button: Up and Down change it in the mixer at
// once, Return keeps it (saved), Escape puts the old one back and saves nothing; the list
// takes Up and Down again afterwards. The pad does the same with its d-pad, A and B.
TEST_F(SettingsScreen, AVolumeEditedWithItsSpinButtonIsKeptByReturnAndUndoneByEscape) {
    open();
    tap(HOV_KEY_RETURN);
    const std::string file_before = savedText();
    tap(HOV_KEY_DOWN);
    EXPECT_EQ(kl_sound_volume_get(KELVO_SOUND_MUSIC), 112) << "in effect at once";
    tap(HOV_KEY_DOWN);
    EXPECT_EQ(kl_sound_volume_get(KELVO_SOUND_MUSIC), 96);
    EXPECT_EQ(savedText(), file_before) << "saved only when kept";
    tap(HOV_KEY_RETURN);
    EXPECT_EQ(settings.music_volume, 96);
    EXPECT_EQ(saved().music_volume, 96);
    EXPECT_EQ(shown(MUSIC), 96);

    tap(HOV_KEY_RETURN);
    tap(HOV_KEY_DOWN);
    EXPECT_EQ(kl_sound_volume_get(KELVO_SOUND_MUSIC), 80);
    tap(HOV_KEY_ESCAPE);
    EXPECT_EQ(gamestate_current(), GAMESTATE_SETTINGS) << "Escape ends the edit, not the screen";
    EXPECT_EQ(settings.music_volume, 96);
    EXPECT_EQ(kl_sound_volume_get(KELVO_SOUND_MUSIC), 96);
    EXPECT_EQ(shown(MUSIC), 96) << "the old value shown again";
    EXPECT_EQ(saved().music_volume, 96);

    // Up at the top goes round to 0, as the spin button does.
    settings.music_volume = SETTINGS_VOLUME_MAX;
    tap(HOV_KEY_RETURN);
    tap(HOV_KEY_UP);
    EXPECT_EQ(kl_sound_volume_get(KELVO_SOUND_MUSIC), 0);
    tap(HOV_KEY_ESCAPE);
    EXPECT_EQ(kl_sound_volume_get(KELVO_SOUND_MUSIC), SETTINGS_VOLUME_MAX);

    // The list again: Down goes to the effects, which the pad edits.
    tap(HOV_KEY_DOWN);
    padTap(HOV_KEY_PAD_A);
    padTap(HOV_KEY_PAD_DPAD_DOWN);
    EXPECT_EQ(kl_sound_volume_get(KELVO_SOUND_EFFECTS), 112);
    EXPECT_EQ(settings.music_volume, SETTINGS_VOLUME_MAX) << "the music is left alone";
    padTap(HOV_KEY_PAD_B);
    EXPECT_EQ(kl_sound_volume_get(KELVO_SOUND_EFFECTS), SETTINGS_VOLUME_MAX);
    padTap(HOV_KEY_PAD_START);
    padTap(HOV_KEY_PAD_DPAD_DOWN);
    padTap(HOV_KEY_PAD_A);
    EXPECT_EQ(settings.effects_volume, 112);
    EXPECT_EQ(saved().effects_volume, 112);
    EXPECT_EQ(gamestate_current(), GAMESTATE_SETTINGS);
}

// Return on full screen edits the toggle: Left and Right switch it at once, Return keeps,
// Escape switches back. On the scale, Right and Left choose and the window follows.
TEST_F(SettingsScreen, TheToggleAndTheScaleChoiceAreEditedByReturnArrowsReturn) {
    open();
    taps(HOV_KEY_DOWN, 2);
    tap(HOV_KEY_RETURN);
    tap(HOV_KEY_LEFT);  // from off, round to on
    EXPECT_EQ(kl_video_fullscreen_get(), 1) << "at once";
    tap(HOV_KEY_RETURN);
    EXPECT_EQ(settings.fullscreen, 1);
    EXPECT_EQ(saved().fullscreen, 1);
    EXPECT_EQ(shown(FULLSCREEN), 1);

    tap(HOV_KEY_RETURN);
    tap(HOV_KEY_RIGHT);
    EXPECT_EQ(kl_video_fullscreen_get(), 0);
    tap(HOV_KEY_ESCAPE);
    EXPECT_EQ(kl_video_fullscreen_get(), 1) << "switched back";
    EXPECT_EQ(shown(FULLSCREEN), 1);
    EXPECT_EQ(saved().fullscreen, 1);
    tap(HOV_KEY_LEFT);  // on the list: off
    EXPECT_EQ(kl_video_fullscreen_get(), 0);

    // F11 switches it on any screen; the toggle follows.
    tap(HOV_KEY_F11);
    EXPECT_EQ(kl_video_fullscreen_get(), 1);
    EXPECT_EQ(shown(FULLSCREEN), 1);
    tap(HOV_KEY_F11);
    EXPECT_EQ(shown(FULLSCREEN), 0);

    tap(HOV_KEY_DOWN);  // window scale
    tap(HOV_KEY_RETURN);
    taps(HOV_KEY_RIGHT, 2);
    EXPECT_EQ(settings.scale, 2) << "at once";
    tap(HOV_KEY_RETURN);
    EXPECT_EQ(saved().scale, 2);
    tap(HOV_KEY_RETURN);
    tap(HOV_KEY_LEFT);
    EXPECT_EQ(settings.scale, 1);
    tap(HOV_KEY_ESCAPE);
    EXPECT_EQ(settings.scale, 2);
    EXPECT_EQ(shown(SCALE), 2);
}

// The title's pixels as the next frame draws them.
std::vector<unsigned char> titleDrawn() {
    testsupport::clearPicture();
    frame();
    std::vector<unsigned char> p = testsupport::picture();
    std::vector<unsigned char> title;
    for (int y = 8; y < 56; y++)
        for (int x = 0; x < 320; x++)
            title.insert(title.end(), &p[(y * 800 + x) * 4], &p[(y * 800 + x) * 4 + 3]);
    return title;
}

// The look's row: Right on the list switches to the classic look for the next frame (this
// screen's title among the first things it draws) and saves it; an edit switches back at once
// and Escape undoes it. A run started classic by its command line shows classic here.
TEST_F(SettingsScreen, TheLookSwitchesAtOnceAndIsSaved) {
    look_classic = false;
    open();
    const std::vector<unsigned char> vector_title = titleDrawn();
    taps(HOV_KEY_DOWN, 4);
    tap(HOV_KEY_RIGHT);
    EXPECT_TRUE(look_classic);
    EXPECT_EQ(saved().classic, 1);
    EXPECT_EQ(shown(LOOK), 1);
    const std::vector<unsigned char> classic_title = titleDrawn();
    EXPECT_NE(classic_title, vector_title) << "the title drawn in the classic look";

    tap(HOV_KEY_RETURN);
    tap(HOV_KEY_LEFT);
    EXPECT_FALSE(look_classic) << "at once, while edited";
    EXPECT_EQ(titleDrawn(), vector_title);
    tap(HOV_KEY_ESCAPE);
    EXPECT_TRUE(look_classic) << "undone";
    EXPECT_EQ(titleDrawn(), classic_title);
    EXPECT_EQ(saved().classic, 1);
    tap(HOV_KEY_LEFT);
    EXPECT_FALSE(look_classic);
    EXPECT_EQ(saved().classic, 0);

    tap(HOV_KEY_ESCAPE);
    look_classic = true;  // --classic, the setting left at 0
    open();
    EXPECT_EQ(shown(LOOK), 1);
    look_classic = false;
}

// Only scales whose window fits the desktop are offered: on the test display the choice ends
// at 2, and a scale 4 from the file (a larger desktop's) shows as 2. Choosing it opens a
// window that fits; the next step right stays there.
TEST_F(SettingsScreen, OnlyScalesThatFitTheDesktopAreOffered) {
    ASSERT_EQ(largestFitting(), 2);
    settings.scale = 4;
    open();
    EXPECT_EQ(shown(SCALE), 2) << "the largest offered";
    taps(HOV_KEY_DOWN, 3);
    tap(HOV_KEY_LEFT);
    EXPECT_EQ(settings.scale, 1);
    tap(HOV_KEY_RIGHT);
    EXPECT_EQ(settings.scale, 2);
    tap(HOV_KEY_RIGHT);
    EXPECT_EQ(settings.scale, 2) << "3 is not offered";
    EXPECT_EQ(shown(SCALE), 2);
    int w = 0, h = 0;
    hov_window_size(&w, &h);
    EXPECT_EQ(w, 1600);
    EXPECT_EQ(h, 960);
}

// On a desktop that holds scale 5 (none here, so in full screen, where the window keeps its
// size) a 5 from the file is offered after 4; on this one it is not.
TEST_F(SettingsScreen, AScaleFromTheFileIsOfferedOnlyWhenItsWindowFits) {
    ASSERT_EQ(kl_video_fullscreen_set(1), 0);
    settings.scale = 5;
    open();
    taps(HOV_KEY_DOWN, 3);
    tap(HOV_KEY_RIGHT);
    EXPECT_EQ(settings.scale, 5) << "already the last choice: nothing changes";
    tap(HOV_KEY_LEFT);
    EXPECT_EQ(settings.scale, 1) << "2 is shown for the 5, and one left of it is 1";
}

}  // namespace
