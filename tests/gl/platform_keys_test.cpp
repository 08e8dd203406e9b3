// Real key presses sent to the window through the X server: one key-down per held key,
// characters joined to their key-down, and the 512-plus rule for keys without a code; keys
// bound by position under other layouts, with the names those layouts give them; the
// window losing the keyboard to another window, or being unmapped, and getting it back.
#include "gl_support.h"
#include "kelvo.h"
#include "process.h"
#include "temp_dir.h"
#include "x_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::xInput;

[[maybe_unused]] const bool keys_only_on_test_display = testsupport::skipAllOffTestDisplay();

class PlatformKeys : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::openWindow("rididoda keys test"));
        frames(100);
        window = testsupport::findWindow("^rididoda keys test$");
        ASSERT_FALSE(window.empty());
        xInput({"windowfocus", "--sync", window});
        frames(100);
        kl_key_raw_clear();
    }
    void TearDown() override { xInput({"setxkbmap", "us"}); }

    static void frames(unsigned int ms) {
        unsigned int start = kl_time_get();
        while (kl_time_get() - start < ms)
            kl_loop();
    }
    // The raw stack, oldest first.
    static std::vector<KELVO_RAW_KEY> drain() {
        std::vector<KELVO_RAW_KEY> keys;
        for (KELVO_RAW_KEY k = kl_key_raw_pop(); k.action != 0; k = kl_key_raw_pop())
            keys.insert(keys.begin(), k);
        return keys;
    }

    std::string window;
};

TEST_F(PlatformKeys, HeldKeyGivesOneDownAndOneUp) {
    xInput({"keydown", "x"});
    frames(900);  // longer than the keyboard's repeat delay
    xInput({"keyup", "x"});
    frames(100);
    std::vector<KELVO_RAW_KEY> keys = drain();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].keysym, HOV_KEY_x);
    EXPECT_EQ(keys[0].action, 1);
    EXPECT_EQ(keys[0].unicode, 0) << "no characters while translation is off";
    EXPECT_EQ(keys[1].keysym, HOV_KEY_x);
    EXPECT_EQ(keys[1].action, 2);
}

TEST_F(PlatformKeys, ArrowAndFunctionKeysUseTheirCodesAndDriveButtons) {
    xInput({"keydown", "Up"});
    frames(50);
    EXPECT_EQ(kl_keys_get().up, 1u) << "the default map binds the up arrow";
    xInput({"keyup", "Up", "key", "F1", "key", "Shift_L"});
    frames(50);
    EXPECT_EQ(kl_keys_get().up, 0u);
    std::vector<KELVO_RAW_KEY> keys = drain();
    ASSERT_EQ(keys.size(), 6u);
    EXPECT_EQ(keys[0].keysym, HOV_KEY_UP);
    EXPECT_EQ(keys[2].keysym, HOV_KEY_F1);
    EXPECT_EQ(keys[4].keysym, HOV_KEY_LSHIFT);
}

TEST_F(PlatformKeys, CharacterTranslationJoinsTheTypedCharacter) {
    kl_input_unicode(1);
    xInput({"key", "minus", "key", "shift+a"});
    frames(100);
    std::vector<KELVO_RAW_KEY> keys = drain();
    std::vector<std::pair<int, int>> downs;
    for (const KELVO_RAW_KEY &k : keys)
        if (k.action == 1)
            downs.emplace_back(k.keysym, k.unicode);
    const std::vector<std::pair<int, int>> want = {{HOV_KEY_MINUS, '-'}, {HOV_KEY_LSHIFT, 0}, {HOV_KEY_a, 'A'}};
    EXPECT_EQ(downs, want);
    kl_input_unicode(0);
}

// What a text input would take, oldest first.
std::u32string typedSoFar() {
    std::u32string typed;
    for (unsigned int c = inputTypedPop(); c != 0; c = inputTypedPop())
        typed += static_cast<char32_t>(c);
    return typed;
}

// Every character typed reaches the text inputs once: shifted symbols as the layout makes
// them, é through a key the layout got after start-up (which SDL reports as text without a
// key-down), and a key held past the repeat delay only once.
TEST_F(PlatformKeys, EveryTypedCharacterReachesTheTextInputsOnce) {
    kl_input_unicode(1);
    struct Layout {
        const char *name;
        const char *text;
        std::u32string typed;
    };
    const Layout layouts[] = {{"us", "Ab!c@ \xC3\xA9", U"Ab!c@ \u00E9"},
                              {"de", "Ab!c@ \xC3\xA9\xC3\xBC", U"Ab!c@ \u00E9\u00FC"}};
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.name);
        xInput({"setxkbmap", layout.name});
        testsupport::xLendKeyForEAcute();
        frames(200);
        inputTypedClear();
        xInput({"type", "--delay", "40", layout.text});
        frames(200);
        EXPECT_EQ(typedSoFar(), layout.typed);
        xInput({"keydown", "x"});
        frames(900);  // longer than the keyboard's repeat delay
        xInput({"keyup", "x"});
        frames(100);
        EXPECT_EQ(typedSoFar(), U"x") << "a held key types once";
    }
    kl_input_unicode(0);
}

TEST_F(PlatformKeys, KeyWithoutACodeIsReportedAs512PlusItsScancode) {
    xInput({"setxkbmap", "de"});
    frames(200);
    kl_input_unicode(1);
    xInput({"key", "odiaeresis"});
    frames(100);
    std::vector<KELVO_RAW_KEY> keys = drain();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_GE(keys[0].keysym, 512);
    EXPECT_EQ(keys[0].unicode, 0xF6);
    EXPECT_EQ(keys[1].keysym, keys[0].keysym) << "its release carries the same code";
    EXPECT_EQ(keys[1].action, 2);
    EXPECT_STRNE(kl_key_name_get(keys[0].keysym), "unknown");

    kl_input_unicode(0);  // without translation it has neither code nor character
    xInput({"key", "odiaeresis"});
    frames(100);
    keys = drain();
    ASSERT_EQ(keys.size(), 1u) << "no key-down, but the release is still reported";
    EXPECT_EQ(keys[0].action, 2);
    EXPECT_EQ(keys[0].keysym, 0);
}

// The key where US keyboards print Z, pressed by its X keycode under three layouts: a
// binding to its position holds the button whatever the layout prints there, and the
// position's name is what the layout prints.
TEST_F(PlatformKeys, KeyBoundByPositionHoldsItsButtonUnderEveryLayout) {
    constexpr int z_position = HOV_KEY_SCANCODE_BASE + 29;  // SDL_SCANCODE_Z, USB HID usage 0x1D
    const std::string z_keycode = "52";                     // the X server's (evdev) keycode there
    kl_keybinding_set(KELVO_BUTTON_B, 1, z_position);
    struct Layout {
        const char *name;
        int keysym;
        const char *key_name;
    };
    const Layout layouts[] = {{"us", HOV_KEY_z, "Z"}, {"de", HOV_KEY_y, "Y"}, {"fr", HOV_KEY_w, "W"}};
    for (const Layout &layout : layouts) {
        xInput({"setxkbmap", layout.name});
        frames(200);
        EXPECT_STREQ(kl_key_name_get(z_position), layout.key_name) << layout.name;
        kl_key_raw_clear();
        xInput({"keydown", z_keycode});
        frames(100);
        EXPECT_EQ(kl_keys_get().b, 1u) << layout.name;
        xInput({"keyup", z_keycode});
        frames(100);
        EXPECT_EQ(kl_keys_get().b, 0u) << layout.name;
        std::vector<KELVO_RAW_KEY> keys = drain();
        ASSERT_EQ(keys.size(), 2u) << layout.name;
        EXPECT_EQ(keys[0].keysym, layout.keysym) << layout.name;
        EXPECT_EQ(keys[0].scancode, z_position) << layout.name;
        EXPECT_EQ(keys[1].scancode, z_position) << layout.name;
    }
}

TEST_F(PlatformKeys, WheelAndButtonsOfTheRealMouse) {
    xInput({"mousemove", "--window", window, "200", "100", "click", "4", "click", "5", "click", "5"});
    frames(100);
    KELVO_MOUSE m = kl_mouse_get();
    EXPECT_EQ(m.x, 200u);
    EXPECT_EQ(m.y, 100u);
    EXPECT_EQ(m.wheel, 1) << "one up step, two down steps";
    EXPECT_EQ(kl_mouse_get().wheel, 0);
}

// ---- focus -------------------------------------------------------------------------------
// Xvfb runs without a window manager, so nothing moves the keyboard focus on its own:
// xdotool hands it to another client's window (xmessage's, from x11-utils) as alt-tab would,
// and back again.

class OtherWindow {
public:
    OtherWindow() {
        pid_ = testsupport::spawnChild({"xmessage", "-title", title, "-timeout", "60", "elsewhere"},
                                       testsupport::tempDir(), testsupport::tempDir() + "/xmessage.log");
        if (pid_ > 0)
            id_ = testsupport::findWindow(std::string("^") + title + "$", 10000);
    }
    ~OtherWindow() {
        if (pid_ > 0)
            testsupport::waitChild(pid_, 1);  // ends it if it still runs
    }
    const std::string &id() const { return id_; }

private:
    static constexpr const char *title = "rididoda other window";
    pid_t pid_ = -1;
    std::string id_;
};

// SDL reports a focus change a little after the X server does.
constexpr unsigned int focus_settle_ms = 600;

TEST_F(PlatformKeys, FocusOnAnotherWindowIsLostAndAHeldKeyLetGo) {
    OtherWindow other;
    ASSERT_FALSE(other.id().empty()) << "xmessage did not show a window";
    EXPECT_EQ(kl_window_focused(), 1);
    xInput({"keydown", "Up"});
    frames(100);
    ASSERT_EQ(kl_keys_get().up, 1u);

    xInput({"windowfocus", "--sync", other.id()});
    frames(focus_settle_ms);
    EXPECT_EQ(kl_window_focused(), 0);
    EXPECT_EQ(kl_keys_get().up, 0u) << "held, but the window can no longer hear it let go";
    std::vector<KELVO_RAW_KEY> keys = drain();
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back().keysym, HOV_KEY_UP);
    EXPECT_EQ(keys.back().action, 2) << "its release is reported";
    xInput({"keyup", "Up"});  // to the other window

    xInput({"windowfocus", "--sync", window});
    frames(focus_settle_ms);
    EXPECT_EQ(kl_window_focused(), 1);
    EXPECT_EQ(kl_keys_get().up, 0u);
}

TEST_F(PlatformKeys, AnUnmappedWindowIsNotFocusedUntilShownAndFocusedAgain) {
    xInput({"windowunmap", "--sync", window});
    frames(focus_settle_ms);
    EXPECT_EQ(kl_window_focused(), 0);
    xInput({"windowmap", "--sync", window});
    frames(100);
    xInput({"windowfocus", "--sync", window});
    frames(focus_settle_ms);
    EXPECT_EQ(kl_window_focused(), 1);
}

TEST(PlatformKeyNames, NamesForCodes) {
    ASSERT_NE(kl_init_partial("rididoda-test"), nullptr);
    EXPECT_STREQ(kl_key_name_get(HOV_KEY_F1), "F1");
    EXPECT_STREQ(kl_key_name_get(HOV_KEY_RETURN), "Return");
    EXPECT_STREQ(kl_key_name_get(HOV_KEY_UP), "Up");
    EXPECT_STREQ(kl_key_name_get(0), "unknown");
}

}  // namespace
