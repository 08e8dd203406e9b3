// Input: events pushed on the platform's ring become the button word, the mouse, the raw
// key stack and the ASCII key at the next poll, and focus news whether the window is away.
#include "hov.h"
#include "input_support.h"
#include "kelvo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// Turns the button struct into one number, so a test can compare the whole state at once and catch
// a button that is down when it should not be.
unsigned int word(KELVO_KEYS keys) {
    return inputKeysToWord(keys);
}

// Each test works in three moves: push events through these helpers, call inputPoll to apply them,
// then read the state back through the public getters. Nothing pushed shows before the poll. The
// direct calls (kl_keys_set, the keymapping and keybinding setters, kl_key_raw_push) act without
// one.
class Input : public testing::Test {
protected:
    // The library starts once for the whole suite, because a second start in the same process is
    // refused. The context is therefore shared, and SetUp has to undo what the last test left in
    // it.
    static void SetUpTestSuite() { ASSERT_NE(kl_init_partial("rididoda-test"), nullptr); }
    void SetUp() override {
        // Puts the default map, the empty binding slots and the released buttons back; tests below
        // change all of these and do not restore them.
        inputInit();
        // Events still on the ring, pushed by an earlier test but not polled, would otherwise be
        // applied by this test's first poll.
        testsupport::drainEvents();
    }

    static void key(HOV_EVENT_TYPE type, unsigned int keysym, unsigned int unicode = 0) {
        testsupport::pushKey(type, keysym, unicode);
    }
    static void active(int app_active, int gain) { testsupport::pushActive(app_active, gain); }
    // Button events are pushed with position 0,0 unless told otherwise, so a test that reads the
    // position also checks that only moves change it.
    static void mouse(HOV_EVENT_TYPE type, HOV_MOUSE_BUTTON button, int x = 0, int y = 0) {
        HOV_EVENT e{};
        e.type = type;
        e.mouse = HOV_EVENT_MOUSE{x, y, button};
        hov_event_push(e);
    }
};

TEST_F(Input, HeldKeySetsItsButtonFromPressToRelease) {
    key(HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_RETURN);
    EXPECT_EQ(word(kl_keys_get()), 0u) << "nothing before the poll";
    inputPoll();
    EXPECT_EQ(word(kl_keys_get()), INPUT_BIT_START);
    EXPECT_EQ(kl_keys_get().start, 1u);
    inputPoll();
    EXPECT_EQ(kl_keys_get().start, 1u) << "still held";
    key(HOV_EVENT_TYPE_KEYUP, HOV_KEY_RETURN);
    inputPoll();
    EXPECT_EQ(word(kl_keys_get()), 0u);
}

// A button can be held and consumed at once, and reads as pressed only when held and not consumed.
// The consumed mark goes with the release, which is why the last press needs a release polled
// before it.
TEST_F(Input, ConsumedButtonsReadAsUpUntilPressedAgain) {
    key(HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_RETURN);
    inputPoll();
    KELVO_KEYS all;
    // Sets every bit of the struct, so kl_keys_set consumes all buttons, including the ones that
    // are not held. Those must not flip to pressed.
    std::memset(&all, 0xFF, sizeof all);
    kl_keys_set(all);
    EXPECT_EQ(kl_keys_get().start, 0u) << "held but consumed";
    EXPECT_EQ(word(kl_keys_get()), 0u) << "a consumed button that is not held reads as up, not pressed";
    inputPoll();
    EXPECT_EQ(word(kl_keys_get()), 0u) << "the poll drops consumed bits that are not held";
    key(HOV_EVENT_TYPE_KEYUP, HOV_KEY_RETURN);
    inputPoll();
    key(HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_RETURN);
    inputPoll();
    EXPECT_EQ(kl_keys_get().start, 1u) << "pressed again";
}

TEST_F(Input, KeyMappedTwiceDrivesOnlyTheFirstButton) {
    KELVO_INPUT_MAP map = kl_keymapping_get();
    // Start keeps its default key, also Return, so the key now stands in the map twice. The search
    // stops at the first match: only the bit for a is set, never both.
    map.a = HOV_KEY_RETURN;  // a comes before start in map order
    kl_keymapping_set(map);
    key(HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_RETURN);
    inputPoll();
    EXPECT_EQ(word(kl_keys_get()), INPUT_BIT_A);
}

// No release is ever pushed for Up here: the reset itself must let the button go, and the poll
// after it must not bring it back from a key that is physically still down.
TEST_F(Input, KeymapResetClearsHeldButtonsAtOnce) {
    key(HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_UP);
    inputPoll();
    EXPECT_EQ(kl_keys_get().up, 1u);
    kl_keymapping_reset();
    EXPECT_EQ(kl_keys_get().up, 0u);
    inputPoll();
    EXPECT_EQ(kl_keys_get().up, 0u) << "set again only by a new press";
    KELVO_INPUT_MAP map = kl_keymapping_get();
    EXPECT_EQ(map.x, static_cast<unsigned int>(HOV_KEY_s));
    EXPECT_EQ(map.a, static_cast<unsigned int>(HOV_KEY_LCTRL));
    EXPECT_EQ(map.select, static_cast<unsigned int>(HOV_KEY_ESCAPE));
}

// The game's screens change maps while the key that chose a screen is still down: F3 held
// when the play map replaces the menu map must not leave its button stuck for the next time
// the menu map is in force.
TEST_F(Input, KeyHeldAcrossAMapChangeDoesNotStickItsButton) {
    KELVO_INPUT_MAP menu{};
    menu.x = HOV_KEY_F3;
    KELVO_INPUT_MAP play{};
    play.start = HOV_KEY_RETURN;
    kl_keymapping_set(menu);
    key(HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_F3);
    inputPoll();
    EXPECT_EQ(kl_keys_get().x, 1u);
    // The key is still down, but its release will arrive under a map that does not know F3. The
    // button has to be let go at the change, since that release can no longer be matched to x.
    kl_keymapping_set(play);
    EXPECT_EQ(word(kl_keys_get()) & 0xFFFu, 0u) << "the held key means nothing under the new map";
    key(HOV_EVENT_TYPE_KEYUP, HOV_KEY_F3);
    inputPoll();
    kl_keymapping_set(menu);
    EXPECT_EQ(word(kl_keys_get()) & 0xFFFu, 0u);
    key(HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_F3);
    inputPoll();
    EXPECT_EQ(kl_keys_get().x, 1u) << "the first press after coming back counts";

    // Held across the change and released under the new map: pressed again, it counts.
    kl_keymapping_set(play);
    // The key has been down since the last press, through two map changes and with no event
    // between them. Returning to the map that binds it must not count as a press.
    kl_keymapping_set(menu);
    inputPoll();
    EXPECT_EQ(kl_keys_get().x, 0u);
    // Release and press go into the same poll, which applies them in the order pushed: the button
    // ends up held.
    key(HOV_EVENT_TYPE_KEYUP, HOV_KEY_F3);
    key(HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_F3);
    inputPoll();
    EXPECT_EQ(kl_keys_get().x, 1u);
}

// Actions on the raw stack are 1 for a press and 2 for a release. An empty stack gives an entry of
// zeros, so action 0 is how a caller knows it has read everything.
TEST_F(Input, RawStackPopsNewestFirst) {
    key(HOV_EVENT_TYPE_KEYDOWN, 'a', 'a');
    key(HOV_EVENT_TYPE_KEYDOWN, 'b', 'b');
    inputPoll();
    KELVO_RAW_KEY k = kl_key_raw_pop();
    EXPECT_EQ(k.keysym, 'b');
    EXPECT_EQ(k.action, 1);
    EXPECT_EQ(k.unicode, 'b');
    EXPECT_EQ(kl_key_raw_pop().keysym, 'a');
    k = kl_key_raw_pop();
    EXPECT_EQ(k.keysym, 0);
    EXPECT_EQ(k.action, 0);
    EXPECT_EQ(k.unicode, 0);
    key(HOV_EVENT_TYPE_KEYUP, 'b');
    inputPoll();
    EXPECT_EQ(kl_key_raw_pop().action, 2);
}

TEST_F(Input, RawStackDropsPushesBeyond4096) {
    // Keysyms 0 to 4099 are offered and the first 4096 fit. The last four are dropped rather than
    // pushing out older entries, so the newest one left is 4095.
    for (int i = 0; i < 4100; i++)
        kl_key_raw_push(i, 1, 0);
    EXPECT_EQ(kl_key_raw_pop().keysym, 4095);
    kl_key_raw_clear();
    EXPECT_EQ(kl_key_raw_pop().action, 0);
}

// One last key is remembered, not a queue: a pop returns it and clears it to 0. Shift is applied
// from its held state, so 'a' (97) comes back as 65, while '1' stays 49 with shift still down.
TEST_F(Input, AsciiPopUpperCasesWithShiftAndReadsOnce) {
    key(HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_LSHIFT);
    key(HOV_EVENT_TYPE_KEYDOWN, 'a');
    inputPoll();
    EXPECT_EQ(inputASCIIPop(), 65u);
    EXPECT_EQ(inputASCIIPop(), 0u);
    key(HOV_EVENT_TYPE_KEYDOWN, '1');
    inputPoll();
    EXPECT_EQ(inputASCIIPop(), 49u);
    key(HOV_EVENT_TYPE_KEYUP, HOV_KEY_LSHIFT);
    key(HOV_EVENT_TYPE_KEYDOWN, 'q');
    key(HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_F1);  // above 127: lastkey unchanged
    inputPoll();
    EXPECT_EQ(inputASCIIPop(), static_cast<unsigned int>('q'));
}

// Wheel steps arrive as button presses and add up between reads: down counts +1 and up -1, so two
// down and one up give 1. The position stays 123,45 although the button events after the move
// carry 0,0.
TEST_F(Input, MouseButtonsWheelAndPosition) {
    mouse(HOV_EVENT_TYPE_MOUSEMOVE, HOV_MOUSE_BUTTON_LEFT, 123, 45);
    mouse(HOV_EVENT_TYPE_MOUSEBTN_DOWN, HOV_MOUSE_BUTTON_LEFT);
    mouse(HOV_EVENT_TYPE_MOUSEBTN_DOWN, HOV_MOUSE_BUTTON_WHEEL_DOWN);
    mouse(HOV_EVENT_TYPE_MOUSEBTN_DOWN, HOV_MOUSE_BUTTON_WHEEL_DOWN);
    mouse(HOV_EVENT_TYPE_MOUSEBTN_DOWN, HOV_MOUSE_BUTTON_WHEEL_UP);
    mouse(HOV_EVENT_TYPE_MOUSEBTN_DOWN, HOV_MOUSE_BUTTON_MIDDLE);
    inputPoll();
    EXPECT_EQ(kl_keys_get().lmb, 1u);
    KELVO_MOUSE m = kl_mouse_get();
    EXPECT_EQ(m.x, 123u);
    EXPECT_EQ(m.y, 45u);
    EXPECT_EQ(m.wheel, 1);
    EXPECT_EQ(m.lmb, 1u);
    EXPECT_EQ(kl_mouse_get().wheel, 0) << "the wheel resets once read";
    mouse(HOV_EVENT_TYPE_MOUSEBTN_UP, HOV_MOUSE_BUTTON_LEFT);
    mouse(HOV_EVENT_TYPE_MOUSEMOVE, HOV_MOUSE_BUTTON_LEFT, -5, 10);
    inputPoll();
    m = kl_mouse_get();
    EXPECT_EQ(m.lmb, 0u);
    EXPECT_EQ(kl_keys_get().lmb, 0u);
    // -5 as 16 bits is 0x10000 - 5 = 0xFFFB, so a caller sees a large unsigned number and not a
    // negative one.
    EXPECT_EQ(m.x, 0xFFFBu) << "the low 16 bits of a negative position";
}

// ---- focus and minimising ----------------------------------------------------------------

struct ActiveCase {
    const char *what;
    std::vector<std::pair<int, int>> events;  // (HOV_ACTIVE_ bits, gain), in order
    int focused;
};

// Shown and keyboard focus are two separate flags, both on at the start, and the window counts as
// focused only while both are on. In "focus back while still minimised" shown goes to 0, then
// focus to 0 and back to 1: shown is still 0, so the answer is 0.
const ActiveCase active_cases[] = {
    {"no news at all: a window without a window manager", {}, 1},
    {"focus lost", {{HOV_ACTIVE_FOCUS, 0}}, 0},
    {"focus lost and back", {{HOV_ACTIVE_FOCUS, 0}, {HOV_ACTIVE_FOCUS, 1}}, 1},
    {"minimised", {{HOV_ACTIVE_SHOWN, 0}}, 0},
    {"minimised and restored", {{HOV_ACTIVE_SHOWN, 0}, {HOV_ACTIVE_SHOWN, 1}}, 1},
    {"restored but the keyboard is elsewhere",
     {{HOV_ACTIVE_FOCUS, 0}, {HOV_ACTIVE_SHOWN, 0}, {HOV_ACTIVE_SHOWN, 1}},
     0},
    {"focus back while still minimised", {{HOV_ACTIVE_SHOWN, 0}, {HOV_ACTIVE_FOCUS, 0}, {HOV_ACTIVE_FOCUS, 1}}, 0},
    {"both back in turn",
     {{HOV_ACTIVE_SHOWN, 0}, {HOV_ACTIVE_FOCUS, 0}, {HOV_ACTIVE_FOCUS, 1}, {HOV_ACTIVE_SHOWN, 1}},
     1},
    {"one event for both", {{HOV_ACTIVE_SHOWN | HOV_ACTIVE_FOCUS, 0}}, 0},
    {"a gain twice", {{HOV_ACTIVE_FOCUS, 1}, {HOV_ACTIVE_FOCUS, 1}}, 1},
};

TEST_F(Input, WindowFocusFollowsTheActiveEvents) {
    for (const ActiveCase &c : active_cases) {
        // SetUp runs once for the whole loop, so each case needs its own reset; otherwise a case
        // that ends unfocused would fail the next one's check before the poll.
        inputInit();
        for (const auto &[bits, gain] : c.events)
            active(bits, gain);
        EXPECT_EQ(kl_window_focused(), 1) << c.what << ": nothing before the poll";
        inputPoll();
        EXPECT_EQ(kl_window_focused(), c.focused) << c.what;
    }
}

// Keys and mouse buttons held when the player alt-tabs away must not drive the game while
// the window cannot hear their release.
TEST_F(Input, LosingFocusLetsGoOfEveryHeldButton) {
    // Losing either flag alone must let go of everything, so the whole sequence runs once for
    // each.
    for (int bits : {HOV_ACTIVE_FOCUS, HOV_ACTIVE_SHOWN}) {
        inputInit();
        key(HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_RIGHT);
        key(HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_LCTRL);  // a
        key(HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_LSHIFT);
        mouse(HOV_EVENT_TYPE_MOUSEBTN_DOWN, HOV_MOUSE_BUTTON_LEFT);
        mouse(HOV_EVENT_TYPE_MOUSEBTN_DOWN, HOV_MOUSE_BUTTON_RIGHT);
        inputPoll();
        // An assertion rather than an expectation: the zeros checked below prove nothing unless
        // these buttons were really down. Shift belongs to no button and is missing here; the
        // character popped further down tests it.
        ASSERT_EQ(word(kl_keys_get()), INPUT_BIT_RIGHT | INPUT_BIT_A | INPUT_BIT_LMB | INPUT_BIT_RMB);
        active(bits, 0);
        inputPoll();
        EXPECT_EQ(word(kl_keys_get()), 0u) << "bits " << bits;
        KELVO_MOUSE m = kl_mouse_get();
        EXPECT_EQ(m.lmb, 0u);
        EXPECT_EQ(m.rmb, 0u);
        // Pushed while the window is still away. If shift had stayed held, the pop would give 'Q'
        // (81).
        key(HOV_EVENT_TYPE_KEYDOWN, 'q');  // bound to nothing
        inputPoll();
        EXPECT_EQ(inputASCIIPop(), static_cast<unsigned int>('q')) << "shift let go as well";

        // Coming back does not bring the buttons back; a new press does.
        active(bits, 1);
        inputPoll();
        EXPECT_EQ(word(kl_keys_get()), 0u);
        key(HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_RIGHT);
        inputPoll();
        EXPECT_EQ(word(kl_keys_get()), INPUT_BIT_RIGHT);
    }
}

TEST_F(Input, ConsumedButtonsStayUpAfterFocusComesBack) {
    key(HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_RETURN);
    inputPoll();
    // Passing the current state back consumes exactly what is held, here start alone.
    kl_keys_set(kl_keys_get());
    // Loss and gain are applied in one poll. The loss drops the held bit, and the consumed bit
    // left without it must not read as a press.
    active(HOV_ACTIVE_FOCUS, 0);
    active(HOV_ACTIVE_FOCUS, 1);
    inputPoll();
    EXPECT_EQ(word(kl_keys_get()), 0u) << "neither held nor read as pressed";
}

TEST_F(Input, JoystickAxesGoToTheirSticks) {
    // Gives the first stick the device id 3 by hand, as no device is opened. Events from id 3 then
    // go to the first stick and those from id 5 to the second. The context outlives this test, so
    // inputInit has to clear the id again.
    kelvo->input.js.nub0i = 3;
    HOV_EVENT e{};
    e.type = HOV_EVENT_TYPE_JOYSTICK_MOVE;
    e.joystick = HOV_EVENT_JOYSTICK{0, 100, 3, 0};
    hov_event_push(e);
    e.joystick = HOV_EVENT_JOYSTICK{1, -200, 3, 0};
    hov_event_push(e);
    e.joystick = HOV_EVENT_JOYSTICK{0, 300, 5, 0};
    hov_event_push(e);
    e.joystick = HOV_EVENT_JOYSTICK{1, 400, 5, 0};
    hov_event_push(e);
    // Further axes (a pad's triggers rest at -32768) are neither x nor y.
    for (int axis : {2, 3, 4, 5}) {
        // These come after the real x and y values and in the same poll, so an axis wrongly taken
        // for x or y would overwrite 100, -200, 300 or 400.
        e.joystick = HOV_EVENT_JOYSTICK{axis, -32768, 3, 0};
        hov_event_push(e);
        e.joystick = HOV_EVENT_JOYSTICK{axis, -32768, 5, 0};
        hov_event_push(e);
    }
    inputPoll();
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    kl_joystick_get(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 100);
    EXPECT_EQ(y0, -200);
    EXPECT_EQ(x1, 300);
    EXPECT_EQ(y1, 400);
    // Each output is optional; a null pointer is skipped.
    kl_joystick_get(nullptr, nullptr, nullptr, nullptr);
}

// ---- key bindings ------------------------------------------------------------------------

constexpr unsigned int position(unsigned int scancode) {
    return HOV_KEY_SCANCODE_BASE + scancode;
}

TEST_F(Input, EveryKeyBoundToAButtonHoldsIt) {
    // Slots 1 and 3 are filled and 2 is left at 0, so the search for a key must not stop at the
    // first empty slot.
    ASSERT_EQ(kl_keybinding_set(KELVO_BUTTON_X, 1, HOV_KEY_PAD_X), 1);
    ASSERT_EQ(kl_keybinding_set(KELVO_BUTTON_X, 3, HOV_KEY_SPACE), 1);
    EXPECT_EQ(kl_keybinding_get(KELVO_BUTTON_X, 0), static_cast<unsigned int>(HOV_KEY_s)) << "the map's key stays";
    EXPECT_EQ(kl_keybinding_get(KELVO_BUTTON_X, 1), static_cast<unsigned int>(HOV_KEY_PAD_X));
    EXPECT_EQ(kl_keybinding_get(KELVO_BUTTON_X, 2), 0u);

    struct Step {
        HOV_EVENT_TYPE type;
        unsigned int keysym;
        unsigned int x;  // the button after it
    };
    // The three keys overlap, and x drops only when the last one goes up. After s is released the
    // pad button still holds it, after the pad button Space does, and only Space's release gives
    // 0. The repeated release at the end must leave nothing behind that would disturb a later
    // press.
    const Step steps[] = {
        {HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_s, 1},     {HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_PAD_X, 1},
        {HOV_EVENT_TYPE_KEYUP, HOV_KEY_s, 1},       {HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_SPACE, 1},
        {HOV_EVENT_TYPE_KEYUP, HOV_KEY_PAD_X, 1},   {HOV_EVENT_TYPE_KEYUP, HOV_KEY_SPACE, 0},
        {HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_PAD_X, 1}, {HOV_EVENT_TYPE_KEYUP, HOV_KEY_PAD_X, 0},
        {HOV_EVENT_TYPE_KEYUP, HOV_KEY_PAD_X, 0},  // a second release changes nothing
    };
    int n = 0;
    for (const Step &step : steps) {
        key(step.type, step.keysym);
        inputPoll();
        EXPECT_EQ(kl_keys_get().x, step.x) << "after step " << n;
        n++;
    }
    std::vector<std::pair<int, int>> raw;  // oldest first
    // The stack gives the newest entry first, so inserting at the front restores the order of the
    // steps. All nine steps are expected, the repeated release included, and raw[1] is the second
    // step.
    for (KELVO_RAW_KEY k = kl_key_raw_pop(); k.action; k = kl_key_raw_pop())
        raw.insert(raw.begin(), std::make_pair(k.keysym, k.action));
    ASSERT_EQ(raw.size(), 9u) << "pad buttons reach the raw stack like keys";
    EXPECT_EQ(raw[1], std::make_pair(static_cast<int>(HOV_KEY_PAD_X), 1));
}

TEST_F(Input, SettingTheMapClearsTheOtherBindingsAndResetRestoresTheDefault) {
    kl_keybinding_set(KELVO_BUTTON_A, 2, HOV_KEY_PAD_A);
    // Every entry but a is 0, and setting the map also empties the slots above 0. PAD_A, bound to
    // slot 2 just before, must be gone.
    KELVO_INPUT_MAP map{};
    map.a = HOV_KEY_SPACE;
    kl_keymapping_set(map);
    EXPECT_EQ(kl_keybinding_get(KELVO_BUTTON_A, 0), static_cast<unsigned int>(HOV_KEY_SPACE));
    EXPECT_EQ(kl_keybinding_get(KELVO_BUTTON_A, 2), 0u);
    kl_keybinding_set(KELVO_BUTTON_B, 0, HOV_KEY_TAB);
    EXPECT_EQ(kl_keymapping_get().b, static_cast<unsigned int>(HOV_KEY_TAB)) << "slot 0 is the map's entry";
    kl_keybinding_set(KELVO_BUTTON_B, 1, HOV_KEY_PAD_B);
    kl_keymapping_reset();
    EXPECT_EQ(kl_keymapping_get().b, static_cast<unsigned int>(HOV_KEY_LALT));
    // Starts at slot 1 because slot 0 holds the default map's key after a reset and is not empty
    // for every button.
    for (int b = 0; b < KELVO_BUTTON_COUNT; b++)
        for (int slot = 1; slot < KELVO_KEYBINDING_SLOTS; slot++)
            EXPECT_EQ(kl_keybinding_get(b, slot), 0u) << b << "/" << slot;
}

TEST_F(Input, BindingsOutOfRangeAreRefused) {
    // One below and one past each range, then both far out. With at least four slots to a button,
    // 1 << 30 times the slot count does not fit in 32 bits, so the range has to be checked before
    // an index is computed.
    const std::pair<int, int> bad[] = {
        {-1, 0}, {KELVO_BUTTON_COUNT, 0}, {0, -1}, {0, KELVO_KEYBINDING_SLOTS}, {1 << 30, 1 << 30}};
    for (auto [button, slot] : bad) {
        EXPECT_EQ(kl_keybinding_set(button, slot, HOV_KEY_SPACE), 0) << button << "/" << slot;
        EXPECT_EQ(kl_keybinding_get(button, slot), 0u) << button << "/" << slot;
    }
    // Space has no default binding, so a button going down here would mean that a refused call had
    // still written somewhere.
    key(HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_SPACE);
    inputPoll();
    EXPECT_EQ(word(kl_keys_get()), 0u);
}

// A binding changed while its key is held: that key counts again once pressed anew, while
// another button's held key keeps its button.
TEST_F(Input, ChangingABindingForgetsOnlyTheKeysItTouches) {
    key(HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_UP);
    key(HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_SPACE);
    inputPoll();
    // Space is already down but was pressed while bound to nothing. The new binding does not make
    // it count: a stays up until Space is pressed again, and Up is left alone.
    kl_keybinding_set(KELVO_BUTTON_A, 1, HOV_KEY_SPACE);
    inputPoll();
    EXPECT_EQ(word(kl_keys_get()), static_cast<unsigned int>(INPUT_BIT_UP));
    key(HOV_EVENT_TYPE_KEYUP, HOV_KEY_SPACE);
    key(HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_SPACE);
    inputPoll();
    EXPECT_EQ(word(kl_keys_get()), static_cast<unsigned int>(INPUT_BIT_UP | INPUT_BIT_A));
    // Clearing the slot lets go of a at once, without a poll, though Space is still held.
    kl_keybinding_set(KELVO_BUTTON_A, 1, 0);
    EXPECT_EQ(word(kl_keys_get()), static_cast<unsigned int>(INPUT_BIT_UP));
}

// A key event names the key by symbol and by position; a binding to either holds the button,
// and the release is known by position even when the layout changed the symbol meanwhile.
TEST_F(Input, BindingsByPositionMatchTheKeysScancode) {
    constexpr unsigned int z_position = position(29);
    kl_keybinding_set(KELVO_BUTTON_B, 1, z_position);
    struct Case {
        unsigned int down_sym, up_sym;
    };
    // In turn: the usual symbol, another layout's symbol on the same key, a layout that changes
    // between press and release, and a key with no symbol at all.
    const Case cases[] = {{HOV_KEY_z, HOV_KEY_z}, {HOV_KEY_y, HOV_KEY_y}, {HOV_KEY_w, HOV_KEY_z}, {0, 0}};
    for (const Case &c : cases) {
        // Pushed without a position, so the binding must not match. In the last row the symbol is
        // 0 too, which must not match the empty slots, as they also hold 0.
        key(HOV_EVENT_TYPE_KEYDOWN, c.down_sym);  // the same symbol elsewhere is another key
        inputPoll();
        EXPECT_EQ(kl_keys_get().b, 0u) << c.down_sym;
        key(HOV_EVENT_TYPE_KEYUP, c.down_sym);
        testsupport::pushKey(HOV_EVENT_TYPE_KEYDOWN, c.down_sym, 0, z_position);
        inputPoll();
        EXPECT_EQ(kl_keys_get().b, 1u) << c.down_sym;
        // The symbol may differ from the one in the press (w down, z up). Matching the release by
        // symbol would leave b held.
        testsupport::pushKey(HOV_EVENT_TYPE_KEYUP, c.up_sym, 0, z_position);
        inputPoll();
        EXPECT_EQ(kl_keys_get().b, 0u) << c.down_sym;
    }
    // The loop above left its own presses and releases on the stack.
    kl_key_raw_clear();
    testsupport::pushKey(HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_y, 'y', z_position);
    inputPoll();
    KELVO_RAW_KEY k = kl_key_raw_pop();
    EXPECT_EQ(k.keysym, HOV_KEY_y);
    EXPECT_EQ(k.scancode, static_cast<int>(z_position));
    EXPECT_EQ(k.unicode, 'y');

    kl_key_raw_clear();  // a key with neither code nor character goes down for bindings only
    kl_keybinding_set(KELVO_BUTTON_L, 2, position(51));
    testsupport::pushKey(HOV_EVENT_TYPE_KEYDOWN, 0, 0, position(51));
    inputPoll();
    EXPECT_EQ(kl_keys_get().l, 1u);
    EXPECT_EQ(kl_key_raw_pop().action, 0) << "nothing on the raw stack for it";
}

// ---- pads -------------------------------------------------------------------------------

void padAxis(int pad, int axis, int value) {
    HOV_EVENT e{};
    e.type = HOV_EVENT_TYPE_PAD_AXIS;
    // Pad events travel in the joystick member: axis, value, then the pad's slot where a joystick
    // event has its device id.
    e.joystick = HOV_EVENT_JOYSTICK{axis, value, pad, 0};
    hov_event_push(e);
}

void padPlugged(int pad, bool added) {
    HOV_EVENT e{};
    e.type = added ? HOV_EVENT_TYPE_PAD_ADDED : HOV_EVENT_TYPE_PAD_REMOVED;
    e.joystick = HOV_EVENT_JOYSTICK{0, 0, pad, 0};
    hov_event_push(e);
}

// A direction starts once the stick passes 8000 and ends only below 6000, so a stick resting near
// the edge does not flicker. The steps build on each other: 7000 keeps right held after 8001, but
// 7999 does not start it again after 5999. Negative y is up.
TEST_F(Input, LeftStickDrivesDirectionsPastTheDeadZoneWithoutFlicker) {
    struct Step {
        int axis, value;
        unsigned int want;  // direction bits after it
    };
    constexpr int X = HOV_PAD_AXIS_LEFTX, Y = HOV_PAD_AXIS_LEFTY;
    // At y -6500 the stick has crossed to the other side, so down ends, but 6500 is not past 8000
    // and up does not start.
    const Step steps[] = {
        {X, 7999, 0},
        {X, 8001, INPUT_BIT_RIGHT},
        {X, 7000, INPUT_BIT_RIGHT},  // back inside the dead zone, not yet below the release level
        {X, 8100, INPUT_BIT_RIGHT},
        {X, 5999, 0},
        {X, 7999, 0},
        {X, -32768, INPUT_BIT_LEFT},
        {Y, -9000, INPUT_BIT_LEFT | INPUT_BIT_UP},
        {Y, 32767, INPUT_BIT_LEFT | INPUT_BIT_DOWN},
        {X, 0, INPUT_BIT_DOWN},
        {Y, -6500, 0},
        {2, 32767, 0},  // not the left stick
    };
    int n = 0;
    for (const Step &step : steps) {
        padAxis(1, step.axis, step.value);
        inputPoll();
        EXPECT_EQ(word(kl_keys_get()), step.want) << "after step " << n;
        n++;
    }
}

// The stick and the keys hold a button separately, and it reads as up only when neither holds it.
TEST_F(Input, StickAndKeysHoldTheSameButtonTogether) {
    padAxis(0, HOV_PAD_AXIS_LEFTY, -20000);
    key(HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_UP);
    inputPoll();
    key(HOV_EVENT_TYPE_KEYUP, HOV_KEY_UP);
    inputPoll();
    EXPECT_EQ(kl_keys_get().up, 1u) << "the stick still holds it";
    // An empty map lets go of every key, which leaves the stick as the only thing that can hold
    // up.
    KELVO_INPUT_MAP none{};
    kl_keymapping_set(none);
    EXPECT_EQ(kl_keys_get().up, 1u) << "the stick is no key of the map";
    padAxis(0, HOV_PAD_AXIS_LEFTY, 0);
    inputPoll();
    EXPECT_EQ(kl_keys_get().up, 0u);
}

TEST_F(Input, PadsComingAndGoingReachTheRawStackAndAGoneStickLetsGo) {
    padPlugged(2, true);
    padAxis(2, HOV_PAD_AXIS_LEFTX, 30000);
    inputPoll();
    EXPECT_EQ(kl_keys_get().right, 1u);
    // The pad goes while its stick is at 30000, and no centring event will follow, so the removal
    // itself must let go of right.
    padPlugged(2, false);
    padAxis(99, HOV_PAD_AXIS_LEFTX, 30000);  // no such slot
    padAxis(-1, HOV_PAD_AXIS_LEFTX, 30000);
    padPlugged(-5, false);
    inputPoll();
    EXPECT_EQ(word(kl_keys_get()), 0u);
    std::vector<int> raw;
    for (KELVO_RAW_KEY k = kl_key_raw_pop(); k.action; k = kl_key_raw_pop()) {
        EXPECT_EQ(k.action, 1);
        raw.insert(raw.begin(), k.keysym);
    }
    // There are two removals because the one for slot -5 is reported too: a bad slot keeps the
    // stick state untouched but still reaches the raw stack. The axis events leave nothing there.
    const std::vector<int> want = {HOV_KEY_PAD_ADDED, HOV_KEY_PAD_REMOVED, HOV_KEY_PAD_REMOVED};
    EXPECT_EQ(raw, want);
}

TEST_F(Input, LosingFocusLetsGoOfStickAndBoundKeys) {
    kl_keybinding_set(KELVO_BUTTON_A, 1, HOV_KEY_PAD_A);
    padAxis(0, HOV_PAD_AXIS_LEFTX, -30000);
    key(HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_PAD_A);
    inputPoll();
    EXPECT_EQ(word(kl_keys_get()), static_cast<unsigned int>(INPUT_BIT_LEFT | INPUT_BIT_A));
    active(HOV_ACTIVE_FOCUS, 0);
    inputPoll();
    EXPECT_EQ(word(kl_keys_get()), 0u);
    active(HOV_ACTIVE_FOCUS, 1);
    // The release arrives after the loss already let go of the button, and must change nothing.
    // The stick has sent no event since, so left stays up although the pad never reported its
    // centre.
    key(HOV_EVENT_TYPE_KEYUP, HOV_KEY_PAD_A);
    inputPoll();
    EXPECT_EQ(word(kl_keys_get()), 0u);
}

TEST(KeyNames, PadAndPositionCodesHaveNames) {
    // This test has no fixture, so it may run alone with nothing started, or after a suite that
    // has started the library. A second start would be refused and fail the assertion.
    if (!kelvo) {
        ASSERT_NE(kl_init_partial("rididoda-test"), nullptr);
    }
    // The unknown rows probe the edges: one past the last pad button, position 0, which is no key,
    // 512, one past SDL's scancodes, and codes far outside. Each must give a name and never null.
    const std::pair<int, const char *> names[] = {
        {HOV_KEY_PAD_A, "A"},
        {HOV_KEY_PAD_Y, "Y"},
        {HOV_KEY_PAD_START, "Start"},
        {HOV_KEY_PAD_LEFTSHOULDER, "Left Shoulder"},
        {HOV_KEY_PAD_DPAD_RIGHT, "D-Pad Right"},
        {HOV_KEY_PAD_DPAD_RIGHT + 1, "unknown"},
        {HOV_KEY_PAD_ADDED, "Pad Added"},
        {static_cast<int>(position(40)), "Return"},  // SDL_SCANCODE_RETURN
        {static_cast<int>(position(58)), "F1"},
        {HOV_KEY_SCANCODE_BASE, "unknown"},
        {HOV_KEY_SCANCODE_BASE + 512, "unknown"},
        {-1, "unknown"},
        {1 << 30, "unknown"},
    };
    for (auto [code, name] : names)
        EXPECT_STREQ(kl_key_name_get(code), name) << code;
}

// The ids are -1 and not 0, since 0 is an id a real device can have.
TEST_F(Input, NoJoysticksMeansAbsentSticks) {
    EXPECT_EQ(kelvo->input.js.nub0, nullptr);
    EXPECT_EQ(kelvo->input.js.nub0i, -1);
    EXPECT_EQ(kelvo->input.js.nub1i, -1);
}

}  // namespace
