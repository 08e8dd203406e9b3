// The menu toolkit without a window (GL calls are no-ops without a context): buttons and
// typed keys arrive as platform events through the input poll, one poll per frame, exactly
// as kl_loop delivers them; the widgets are read back through the interface and their record.
#include "gl_support.h"
#include "hov.h"
#include "input_support.h"
#include "kelvo.h"
#include "menutk.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The default key map: arrows for directions, left control for a (cancel), left alt for b
// (accept); letters and Return are only typed keys.
constexpr unsigned int KEY_A = HOV_KEY_LCTRL, KEY_B = HOV_KEY_LALT;

// Fixture for the widget tests. The helpers share one frame shape: queue an event, poll once, call
// kl_menu_loop once. The order matters, because the loop sees only what a poll has already
// delivered.
class Menus : public testing::Test {
protected:
    // Loaded once for the suite and shared by the tests, which also read font_height and ascent
    // from it to work out where a highlight belongs.
    static TEXT_FONT *font;

    static void SetUpTestSuite() {
        ASSERT_NE(kl_init_partial("menutk-test"), nullptr);
        testsupport::headlessPicture();
        std::string path = testsupport::buildDir() + "/data/vectroid.ttf";
        font = textLoadFont(path.c_str(), 32, 512, 512);
        ASSERT_NE(font, nullptr) << path;
    }

    // Key state and queued events outlive a single test. HeldDirectionStepsOnceUntilReleased, for
    // one, ends with Down still held, so each test has to begin from a fresh input state and an
    // empty queue.
    void SetUp() override {
        inputInit();
        testsupport::drainEvents();
    }

    // One frame in which the key goes down (and is held until released).
    static int press(void *menu, unsigned int keysym) {
        testsupport::pushKey(HOV_EVENT_TYPE_KEYDOWN, keysym);
        inputPoll();
        return kl_menu_loop(menu);
    }

    // One frame in which the key is let go.
    static int release(void *menu, unsigned int keysym) {
        testsupport::pushKey(HOV_EVENT_TYPE_KEYUP, keysym);
        inputPoll();
        return kl_menu_loop(menu);
    }

    // A key pressed in one frame and let go in the next; the result of the press frame.
    static int tap(void *menu, unsigned int keysym) {
        // Only the press frame's result is returned, but the widget gets two loop calls per tap.
        // With keys still queued, the release frame can take another one, so a tap is not always a
        // single edit.
        int r = press(menu, keysym);
        release(menu, keysym);
        return r;
    }

    // One frame with no new event. A key pressed earlier and not released stays held through it,
    // which is what the repeat test relies on.
    static int idle(void *menu) {
        inputPoll();
        return kl_menu_loop(menu);
    }

    static void type(void *menu, const char *text) {
        // The cast goes through unsigned char so that a byte above 0x7F would not turn negative
        // and become a huge key code. Each letter costs two frames.
        for (const char *p = text; *p; p++)
            tap(menu, static_cast<unsigned char>(*p));
    }

    // The opaque handle is the record itself, so this is a view and not a copy: it follows later
    // loop calls and is valid only until kl_menu_free.
    static MENUTK_ENTRY *rec(void *menu) { return static_cast<MENUTK_ENTRY *>(menu); }

    // A key as the platform reports it with character translation on: its code and the
    // character the layout typed with it (0 for none), down in one frame and up in the next.
    struct Typed {
        unsigned int keysym, unicode;
    };
    // Unlike type(), this passes the character apart from the key code, and only on the key-down;
    // the key-up carries the code alone. The tests that use it switch kl_input_unicode on first
    // and off again afterwards.
    static void typeKeys(void *menu, const std::vector<Typed> &keys) {
        for (const Typed &k : keys) {
            testsupport::pushKey(HOV_EVENT_TYPE_KEYDOWN, k.keysym, k.unicode);
            inputPoll();
            kl_menu_loop(menu);
            testsupport::pushKey(HOV_EVENT_TYPE_KEYUP, k.keysym);
            inputPoll();
            kl_menu_loop(menu);
        }
    }
};

TEXT_FONT *Menus::font = nullptr;

// ---- text input -----------------------------------------------------------------------------

TEST_F(Menus, TextInputTypingMovingInsertingAndDeleting) {
    // The capacity of 32 handed to the widget counts the terminator, so at most 31 bytes of text
    // fit.
    char buf[32] = "";
    void *in = kl_menu_textinput_new(100, 200, font, buf, 32, 400);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(kl_menu_peek(in, nullptr), -1) << "no cursor before the first loop call";

    // The press frame is the first loop call: it places the cursor at 0 and discards the q. The
    // result -1 means the input is still waiting.
    EXPECT_EQ(tap(in, 'q'), -1);
    EXPECT_STREQ(buf, "") << "the key typed in the frame of the first loop call is dropped";
    EXPECT_EQ(kl_menu_peek(in, nullptr), 0);

    type(in, "ab");
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(kl_menu_peek(in, nullptr), 2);
    // Left moves the cursor from 2 to 1, between a and b, so the x goes in at index 1 and pushes
    // the cursor to 2.
    tap(in, HOV_KEY_LEFT);
    EXPECT_EQ(kl_menu_peek(in, nullptr), 1);
    type(in, "x");
    EXPECT_STREQ(buf, "axb");
    EXPECT_EQ(kl_menu_peek(in, nullptr), 2) << "the cursor after the inserted letter";
    // Backspace removes the character before the cursor (the x at index 1) and steps back to 1;
    // the Delete that follows removes the one at the cursor (the b) and leaves the cursor where it
    // is.
    tap(in, HOV_KEY_BACKSPACE);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(kl_menu_peek(in, nullptr), 1) << "between the two letters";
    tap(in, HOV_KEY_DELETE);
    EXPECT_STREQ(buf, "a");
    EXPECT_EQ(kl_menu_peek(in, nullptr), 1);
    tap(in, HOV_KEY_DELETE);
    EXPECT_STREQ(buf, "a") << "Delete at the end removes nothing";
    tap(in, HOV_KEY_RIGHT);
    EXPECT_EQ(kl_menu_peek(in, nullptr), 1) << "no moving past the end";
    tap(in, HOV_KEY_LEFT);
    tap(in, HOV_KEY_LEFT);
    EXPECT_EQ(kl_menu_peek(in, nullptr), 0) << "no moving before the start";
    tap(in, HOV_KEY_BACKSPACE);
    EXPECT_STREQ(buf, "a") << "Backspace at the start removes nothing";
    // codepoint_use counts characters and textinput_buf_use counts bytes without the terminator.
    // They agree here because the remaining a is one byte long.
    EXPECT_EQ(rec(in)->codepoint_use, 1);
    EXPECT_EQ(rec(in)->textinput_buf_use, 1);
    kl_menu_free(in);
}

// Accepting returns the cursor index, not a fixed code: after "ok" the cursor is at 2, so Return
// yields 2 and later loop calls repeat it until the widget is told to wait again.
TEST_F(Menus, TextInputReturnAcceptsWithTheCursorIndex) {
    char buf[32] = "";
    void *in = kl_menu_textinput_new(100, 200, font, buf, 32, 400);
    idle(in);
    type(in, "ok");
    int r = tap(in, HOV_KEY_RETURN);
    EXPECT_EQ(r, 2);
    EXPECT_STREQ(buf, "ok");
    EXPECT_EQ(idle(in), 2) << "finished stays finished";
    EXPECT_EQ(rec(in)->cursor_display, 0);
    type(in, "zz");
    EXPECT_STREQ(buf, "ok") << "no input taken once finished";

    // What was typed while it did not wait is not the resumed input's to take.
    kl_menu_selection_wait(in);
    // The result is -1 again, since the widget waits once more. The cursor is still at 2, which is
    // why the exclamation mark lands at the end.
    EXPECT_EQ(idle(in), -1);
    EXPECT_STREQ(buf, "ok");
    type(in, "!");
    EXPECT_STREQ(buf, "ok!") << "editing resumes at the cursor";
    kl_menu_free(in);
}

// Cancel and accept treat the cursor differently. Cancel puts -2 in the place of the index, so the
// position is lost and a resumed input starts at 0; accept keeps the index and returns it.
TEST_F(Menus, TextInputButtonsAcceptAndCancel) {
    char buf[32] = "";
    void *in = kl_menu_textinput_new(100, 200, font, buf, 32, 400);
    idle(in);
    type(in, "abc");
    EXPECT_EQ(tap(in, KEY_A), -2) << "a cancels";
    EXPECT_STREQ(buf, "abc") << "the text stays in the buffer";
    kl_menu_selection_wait(in);
    EXPECT_EQ(kl_menu_peek(in, nullptr), 0) << "a cancelled input resumes with the cursor at 0";
    // This x is taken by the very first loop call after the wait. A resumed input does not drop
    // that frame's key the way a newly created one does.
    type(in, "x");
    EXPECT_STREQ(buf, "xabc");
    // The x went in at index 0 and moved the cursor to 1, so accepting returns 1 although the text
    // is four letters long.
    EXPECT_EQ(tap(in, KEY_B), 1) << "b accepts";
    kl_menu_free(in);
}

// Forty letters are typed into 32 bytes. One byte is the terminator's, so 31 letters stay: the 26
// small ones and A to E.
TEST_F(Menus, TextInputFullBufferIgnoresTyping) {
    // The caller's buffer sits between guard bytes that must never change.
    struct {
        char before[8];
        char buf[32];
        char after[8];
    } mem;
    // Filling buf with the guard character as well means a missing terminator would show up as
    // extra # characters in the string, not only as a changed guard.
    std::memset(&mem, '#', sizeof mem);
    mem.buf[0] = '\0';
    void *in = kl_menu_textinput_new(100, 200, font, mem.buf, 32, 400);
    idle(in);
    type(in, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN");
    EXPECT_EQ(std::strlen(mem.buf), 31u);
    EXPECT_EQ(std::string(mem.buf), "abcdefghijklmnopqrstuvwxyzABCDE");
    EXPECT_EQ(rec(in)->textinput_buf_use, 31);
    EXPECT_EQ(std::string(mem.before, 8), "########");
    EXPECT_EQ(std::string(mem.after, 8), "########");
    // Backspace takes the E and leaves 30 bytes, which is room for exactly one more letter, the Z.
    tap(in, HOV_KEY_BACKSPACE);
    type(in, "Z");
    EXPECT_EQ(std::string(mem.buf), "abcdefghijklmnopqrstuvwxyzABCDZ") << "room again after a Backspace";
    kl_menu_free(in);
}

TEST_F(Menus, TextInputShowsTheTextAlreadyInTheBuffer) {
    char buf[32] = "abc";
    void *in = kl_menu_textinput_new(100, 200, font, buf, 32, 400);
    // The existing text is counted when the widget is created, but its glyphs reach the text
    // surface only with the first loop call.
    EXPECT_EQ(rec(in)->codepoint_use, 3);
    EXPECT_EQ(rec(in)->text->index, 0) << "nothing drawn before the first loop call";
    idle(in);
    // Existing text does not move the starting cursor to its end, so the x typed next goes in
    // front of abc.
    EXPECT_EQ(kl_menu_peek(in, nullptr), 0) << "the cursor before the first letter";
    EXPECT_EQ(rec(in)->text->index, 3) << "the three letters are on the surface";
    type(in, "x");
    EXPECT_STREQ(buf, "xabc");
    kl_menu_free(in);
}

// With translation on the field takes the character each key-down carries, not the key's
// code: shifted symbols, a German layout's own keys (512 plus the scancode, as the platform
// reports a key without a code), a dead key and the letter after it, AltGr's euro sign.
TEST_F(Menus, TextInputTakesTheCharactersTheLayoutTyped) {
    constexpr unsigned int UE_KEY = HOV_KEY_UNTRANSLATED_BASE + 47, DEAD_KEY = HOV_KEY_UNTRANSLATED_BASE + 46;
    struct Case {
        const char *layout;
        std::vector<Typed> keys;
        const char *text;
    };
    // The expected texts are UTF-8 while the keys carry code points: 0xA7 becomes the two bytes C2
    // A7, and 0x20AC the three bytes E2 82 AC. A key whose character is 0, such as Shift or the
    // dead key, types nothing.
    const std::vector<Case> cases = {
        {"us, shifted digits and symbols",
         {{HOV_KEY_LSHIFT, 0},
          {'a', 'A'},
          {'b', 'b'},
          {'1', '!'},
          {'c', 'c'},
          {'2', '@'},
          {'d', 'd'},
          {'3', '#'},
          {'e', 'e'},
          {'4', '$'},
          {'f', 'f'},
          {'5', '%'},
          {'g', 'g'},
          {'9', '('},
          {'h', 'h'},
          {'0', ')'}},
         "Ab!c@d#e$f%g(h)"},
        {"us, a blank and the letters around it", {{'j', 'j'}, {' ', ' '}, {'o', 'o'}}, "j o"},
        {"de, shifted digits land on other symbols",
         {{'7', '/'}, {'2', '"'}, {'3', 0xA7}, {'z', 'y'}, {'y', 'z'}, {'8', '('}},
         "/\"\xC2\xA7yz("},
        {"de, the umlaut key, a dead key and AltGr",
         {{UE_KEY, 0xFC}, {DEAD_KEY, 0}, {'e', 0xE9}, {'e', 0x20AC}, {'o', 0xF8}},
         "\xC3\xBC\xC3\xA9\xE2\x82\xAC\xC3\xB8"},
        {"a key with a character but no code (an input method's)", {{0, 0xE9}, {0, 'x'}}, "\xC3\xA9x"},
        {"a letter typed with control held types nothing", {{HOV_KEY_RCTRL, 0}, {'a', 0}, {'b', 'b'}}, "b"},
        {"no control codes, surrogates or code points past Unicode",
         {{0, 0x85}, {0, 0xD800}, {0, 0x110000}, {0, 0x7F}, {'k', 'k'}},
         "k"},
    };
    // Translation is a setting of the input layer, not of one widget, so it stays on for the whole
    // table and is turned off again at the end for the tests that push bare key codes.
    kl_input_unicode(1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layout);
        char buf[32] = "";
        void *in = kl_menu_textinput_new(100, 200, font, buf, 32, 400);
        // The first loop call drops what was typed before it, so it has to be spent before the
        // keys of the case are sent.
        idle(in);
        typeKeys(in, c.keys);
        EXPECT_STREQ(buf, c.text);
        // The count is in bytes: the case with the umlaut key types four characters but uses 2 + 2
        // + 3 + 2 = 9 bytes.
        EXPECT_EQ(rec(in)->textinput_buf_use, static_cast<int>(std::strlen(c.text)));
        kl_menu_free(in);
    }
    kl_input_unicode(0);
}

// Keys typed faster than the frames come are taken one a frame, none lost; a key typed
// before the field's first frame, whenever, is not the field's.
TEST_F(Menus, TextInputTakesEveryCharacterTypedInOneFrameAndNoneFromBefore) {
    char buf[32] = "bob";
    void *in = kl_menu_textinput_new(100, 200, font, buf, 32, 400);
    kl_menu_textinput_select_all(in);
    // Each of these five key presses is polled without a loop call, so five characters are already
    // waiting when the widget sees its first frame. It must drop them together, not just the last
    // one.
    for (int i = 0; i < 5; i++) {
        testsupport::pushKey(HOV_EVENT_TYPE_KEYDOWN, 'x', 'x');
        testsupport::pushKey(HOV_EVENT_TYPE_KEYUP, 'x');
        inputPoll();
    }
    idle(in);
    EXPECT_STREQ(buf, "bob") << "typed before the first frame";
    // Eight events are queued with no poll between them. The first idle() below delivers them at
    // once, and the widget then takes one character per loop call: the a replaces the selected
    // bob, then n, n and the accented e follow.
    for (unsigned int c : {0x61u, 0x6Eu, 0x6Eu, 0xE9u}) {
        testsupport::pushKey(HOV_EVENT_TYPE_KEYDOWN, c, c);
        testsupport::pushKey(HOV_EVENT_TYPE_KEYUP, c);
    }
    // Four frames are enough for the four characters. The two spare ones show that nothing is
    // taken twice.
    for (int i = 0; i < 6; i++)
        idle(in);
    EXPECT_STREQ(buf, "ann\xC3\xA9");
    kl_menu_free(in);

    // Forgotten on the way: a program drops what was typed (a screen that changes, say).
    char other[32] = "";
    in = kl_menu_textinput_new(100, 200, font, other, 32, 400);
    idle(in);
    testsupport::pushKey(HOV_EVENT_TYPE_KEYDOWN, 'q', 'q');
    testsupport::pushKey(HOV_EVENT_TYPE_KEYDOWN, 'r', 'r');
    inputPoll();
    kl_key_raw_clear();
    // The loop is called without a poll, so a character appearing in the buffer could only come
    // from what kl_key_raw_clear was meant to forget.
    for (int i = 0; i < 3; i++)
        kl_menu_loop(in);
    EXPECT_STREQ(other, "") << "kl_key_raw_clear forgets typed characters too";
    kl_menu_free(in);
}

// The buffer holds bytes: a character goes in whole or not at all, Backspace and Delete take
// a whole character, and a text cut at the capacity loses the character the cut would split.
TEST_F(Menus, TextInputNeverSplitsACharacter) {
    kl_input_unicode(1);
    char buf[8] = "";  // 7 bytes of text
    void *in = kl_menu_textinput_new(100, 200, font, buf, 8, 400);
    idle(in);
    typeKeys(in, {{0, 0xE9}, {0, 0x20AC}, {0, 0xFC}, {'x', 'x'}});  // 2 + 3 + 2 bytes, then no room
    EXPECT_STREQ(buf, "\xC3\xA9\xE2\x82\xAC\xC3\xBC");
    // The buffer was full at 2 + 3 + 2 = 7 bytes. Removing the last character frees two of them,
    // which leaves 5 in use.
    typeKeys(in, {{HOV_KEY_BACKSPACE, 0}});
    EXPECT_STREQ(buf, "\xC3\xA9\xE2\x82\xAC") << "Backspace took the two bytes of the last character";
    EXPECT_EQ(rec(in)->textinput_buf_use, 5);
    // With 5 of 7 bytes used, the euro sign would need 8 and is refused whole. The y and z after
    // it still fit and bring the text to 7, so one refusal does not block later, shorter
    // characters.
    typeKeys(in, {{0, 0x20AC}, {'y', 'y'}, {'z', 'z'}});
    EXPECT_STREQ(buf, "\xC3\xA9\xE2\x82\xAC"
                      "yz")
        << "a three-byte character does not go into two bytes of room; one-byte ones do";
    // The cursor stands at character 4 of é, €, y, z. It moves by characters and not bytes, so
    // three Lefts reach index 1, directly before the euro sign.
    typeKeys(in, {{HOV_KEY_LEFT, 0}, {HOV_KEY_LEFT, 0}, {HOV_KEY_LEFT, 0}, {HOV_KEY_DELETE, 0}});
    EXPECT_STREQ(buf, "\xC3\xA9yz") << "Delete took the euro sign whole";
    kl_menu_free(in);
    kl_input_unicode(0);

    // The six bytes of text have no terminator, and the guard follows directly after them. A
    // capacity of 6 leaves 5 bytes, abc plus two of the euro sign's three, so the incomplete
    // character is dropped and 3 bytes remain.
    struct {
        char text[6];
        char after;
    } mem = {{'a', 'b', 'c', '\xE2', '\x82', '\xAC'}, '#'};
    in = kl_menu_textinput_new(0, 0, font, mem.text, 6, 400);  // 5 bytes: the cut splits the euro sign
    EXPECT_STREQ(mem.text, "abc");
    EXPECT_EQ(rec(in)->codepoint_use, 3);
    EXPECT_EQ(rec(in)->textinput_buf_use, 3);
    EXPECT_EQ(mem.after, '#');
    kl_menu_free(in);
}

TEST_F(Menus, TextInputTakesOnlyWhatFitsOfAnExistingBuffer) {
    // Unterminated text filling the buffer, and a malformed byte that grows when re-encoded.
    char buf[8];
    // The eight bytes are filled with no terminator among them, so the widget cannot look for the
    // end of the string and has to stop at the capacity. It overwrites the last a, which leaves 7.
    std::memset(buf, 'a', sizeof buf);
    void *in = kl_menu_textinput_new(0, 0, font, buf, 8, 400);
    EXPECT_EQ(buf[7], '\0') << "terminated at the capacity";
    EXPECT_EQ(rec(in)->codepoint_use, 7);
    kl_menu_free(in);

    // The literal is split because c, d, e and f are hex digits and would otherwise be read as
    // part of the \xFF escape. The text is 7 bytes, exactly the room there is, so a byte that
    // grows on re-encoding pushes it past the limit.
    char bad[8] = "ab\xFF"
                  "cdef";
    in = kl_menu_textinput_new(0, 0, font, bad, 8, 400);
    // Only the upper bound is checked here and below. What the malformed byte turns into is left
    // open; what must hold is that neither creating the widget nor typing goes beyond 7 bytes.
    EXPECT_LE(rec(in)->textinput_buf_use, 7);
    idle(in);
    type(in, "z");
    EXPECT_LE(std::strlen(bad), 7u);
    kl_menu_free(in);

    // Refused arguments give a null handle, which the other kl_menu calls accept.
    EXPECT_EQ(kl_menu_textinput_new(0, 0, font, bad, 0, 400), nullptr) << "no room for a terminator";
    EXPECT_EQ(kl_menu_textinput_new(0, 0, font, nullptr, 8, 400), nullptr);
}

TEST_F(Menus, TextInputScrollsToKeepTheCursorInANarrowField) {
    char buf[64] = "";
    void *in = kl_menu_textinput_new(0, 0, font, buf, 64, 80);  // 40 glyphs, 80 pixels wide
    idle(in);
    // Editing does not replace the record, so this pointer can be kept across the loop calls until
    // the widget is freed.
    MENUTK_ENTRY *m = rec(in);
    for (int i = 0; i < 40; i++) {
        type(in, "w");
        // Two rules are checked after each letter: the first character shown never lies beyond the
        // cursor, and the glyphs on the surface never exceed its capacity. ASSERT stops at the
        // first letter that breaks one.
        ASSERT_LE(m->top_sel, m->selection);
        ASSERT_LE(m->text->index, m->text->len);
    }
    EXPECT_EQ(std::strlen(buf), 40u);
    EXPECT_GT(m->top_sel, 0) << "the start scrolled out of view";
    // Forty Lefts take the cursor from 40 back to 0. The view has to scroll back with it, or
    // top_sel would end up greater than the selection.
    for (int i = 0; i < 40; i++) {
        tap(in, HOV_KEY_LEFT);
        ASSERT_LE(m->top_sel, m->selection);
    }
    EXPECT_EQ(m->selection, 0);
    EXPECT_EQ(m->top_sel, 0) << "back at the start, the view is too";
    kl_menu_free(in);
}

// A text selected whole: what each key does to it. Every case starts from "abc", selected
// after the first loop call placed the cursor.
TEST_F(Menus, TextInputSelectedTextIsKeptReplacedOrCleared) {
    // cursor is what kl_menu_peek reports after the last key, so it is -2 for a cancelled input.
    // With several keys, result belongs to the last one only.
    struct Case {
        const char *what;
        std::vector<unsigned int> keys;
        const char *text;
        int cursor;
        int still_selected;
        int result;  // of the last key's loop call
    };
    // Selecting puts the cursor at 3. Left therefore drops the selection and moves to 2, where the
    // x gives "abxc" with the cursor at 3; Right has nowhere to go, so the x is appended and the
    // cursor ends at 4.
    const std::vector<Case> cases = {
        {"Return keeps it", {HOV_KEY_RETURN}, "abc", 3, 0, 3},
        {"a letter replaces it", {'x'}, "x", 1, 0, -1},
        {"a blank replaces it", {' '}, " ", 1, 0, -1},
        {"typing goes on after the replacement", {'x', 'y'}, "xy", 2, 0, -1},
        {"Backspace clears it", {HOV_KEY_BACKSPACE}, "", 0, 0, -1},
        {"Delete clears it", {HOV_KEY_DELETE}, "", 0, 0, -1},
        {"Left drops it and steps back from the end", {HOV_KEY_LEFT, 'x'}, "abxc", 3, 0, -1},
        {"Right drops it at the end", {HOV_KEY_RIGHT, 'x'}, "abcx", 4, 0, -1},
        {"a control code leaves it", {9}, "abc", 3, 1, -1},
        {"cancel ends it and keeps the text", {KEY_A}, "abc", -2, 0, -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        char buf[32] = "abc";
        void *in = kl_menu_textinput_new(100, 200, font, buf, 32, 400);
        // This loop call places the cursor first, so select_all can move it to the end at once.
        // The next test covers the other order.
        idle(in);
        kl_menu_textinput_select_all(in);
        EXPECT_EQ(rec(in)->select_all, 1);
        EXPECT_EQ(kl_menu_peek(in, nullptr), 3) << "the cursor at the end of the selection";
        int result = 0;
        for (unsigned int key : c.keys)
            result = tap(in, key);
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(kl_menu_peek(in, nullptr), c.cursor);
        EXPECT_EQ(rec(in)->select_all, c.still_selected);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(rec(in)->textinput_buf_use, static_cast<int>(std::strlen(c.text)));
        kl_menu_free(in);
    }
}

// Selecting before the first loop call has to be remembered: there is no cursor to move yet, so
// peek stays at -1, and the first loop call then places the cursor at 3 and not at the usual 0.
TEST_F(Menus, TextInputSelectedBeforeItsFirstLoopCall) {
    char buf[32] = "bob";
    void *in = kl_menu_textinput_new(100, 200, font, buf, 32, 400);
    kl_menu_textinput_select_all(in);
    EXPECT_EQ(kl_menu_peek(in, nullptr), -1) << "no cursor yet";
    // A key typed before the input began: the first loop call drops it.
    EXPECT_EQ(tap(in, 'q'), -1);
    EXPECT_STREQ(buf, "bob");
    EXPECT_EQ(kl_menu_peek(in, nullptr), 3) << "the cursor placed at the end of the selection";
    EXPECT_EQ(rec(in)->select_all, 1);
    // Return keeps the selected name and reports the cursor index, 3 for bob.
    EXPECT_EQ(tap(in, HOV_KEY_RETURN), 3);
    EXPECT_STREQ(buf, "bob");
    kl_menu_free(in);

    // Selected, then typed into: the name the buffer held is gone whole.
    char other[32] = "bob";
    in = kl_menu_textinput_new(100, 200, font, other, 32, 400);
    kl_menu_textinput_select_all(in);
    idle(in);
    type(in, "xc");
    EXPECT_STREQ(other, "xc");
    kl_menu_free(in);
}

// Keys handed in by the program (an on-screen keyboard) edit as typed keys do, one per loop
// call, before the keyboard's; the first loop call only places the cursor.
TEST_F(Menus, TextInputTakesKeysHandedIn) {
    char buf[32] = "bob";
    void *in = kl_menu_textinput_new(100, 200, font, buf, 32, 400);
    kl_menu_textinput_select_all(in);
    // A key handed in before the first loop call is kept, whereas one from the keyboard would be
    // dropped. Call by call: the first places the cursor, the second takes the a and replaces bob,
    // the third takes the l while x is pressed, and the fourth, the release frame, takes the x.
    EXPECT_EQ(kl_menu_textinput_type(in, 'a'), 1);
    EXPECT_EQ(idle(in), -1);
    EXPECT_STREQ(buf, "bob") << "kept for after the first loop call";
    EXPECT_EQ(kl_menu_textinput_type(in, 'l'), 1);
    EXPECT_EQ(idle(in), -1);
    EXPECT_STREQ(buf, "a") << "the first key replaced the selected name";
    EXPECT_EQ(press(in, 'x'), -1);
    EXPECT_STREQ(buf, "al") << "the key handed in before the typed one";
    release(in, 'x');
    EXPECT_STREQ(buf, "alx") << "the typed key was kept for the next call";
    // The cast gives both elements the same type, which the braced list needs. Backspace removes
    // the x of "alx" and 0xE9 is appended, one key per idle() below.
    for (unsigned int key : {static_cast<unsigned int>(HOV_KEY_BACKSPACE), 0xE9u})
        EXPECT_EQ(kl_menu_textinput_type(in, key), 1);
    idle(in);
    idle(in);
    EXPECT_STREQ(buf, "al\xC3\xA9") << "Backspace, then a code point beyond ASCII";
    EXPECT_EQ(kl_menu_textinput_type(in, 0), 0) << "no key";
    EXPECT_EQ(kl_menu_textinput_type(in, HOV_KEY_RETURN), 1);
    // The index counts characters: "al" and the accented letter give 3, although the buffer holds
    // 4 bytes.
    EXPECT_EQ(idle(in), 3) << "Return accepts";
    EXPECT_EQ(kl_menu_textinput_type(in, 'z'), 0) << "no longer waiting";

    // A finished input refuses keys, so it must wait again before the queue can be filled. No loop
    // call runs in between, so nothing is taken out and the loop ends when the queue is full and
    // the call returns 0.
    kl_menu_selection_wait(in);
    int taken = 0;
    while (kl_menu_textinput_type(in, 'q'))
        taken++;
    EXPECT_EQ(taken, MENUTK_TYPED_MAX) << "a bounded queue";
    kl_menu_free(in);

    void *spin = kl_menu_spinbutton_new("n", 0, 0, font, 1, 0, 9);
    EXPECT_EQ(kl_menu_textinput_type(spin, 'a'), 0) << "not a text input";
    EXPECT_EQ(kl_menu_textinput_type(nullptr, 'a'), 0);
    kl_menu_free(spin);
}

TEST_F(Menus, TextInputSelectAllOnNothingToSelect) {
    char buf[32] = "";
    void *in = kl_menu_textinput_new(100, 200, font, buf, 32, 400);
    idle(in);
    kl_menu_textinput_select_all(in);
    // With nothing marked, the a and b typed next are plain insertions, and the b does not replace
    // the a.
    EXPECT_EQ(rec(in)->select_all, 0) << "an empty text has nothing to select";
    type(in, "ab");
    EXPECT_STREQ(buf, "ab");
    kl_menu_free(in);

    void *menu = kl_menu_vertical_new("a\nb", 0, 0, font, 100, 0, 0);
    kl_menu_textinput_select_all(menu);
    EXPECT_EQ(rec(menu)->select_all, 0) << "only text inputs select";
    EXPECT_EQ(kl_menu_peek(menu, nullptr), 0);
    kl_menu_free(menu);
    // There is nothing to read back from a null handle; the call only has to return.
    kl_menu_textinput_select_all(nullptr);
}

// A long text scrolled in a narrow field: selected, the cursor goes to its end, the view
// follows, and one letter replaces all of it.
TEST_F(Menus, TextInputSelectsALongTextAndScrollsToItsEnd) {
    char buf[64];
    std::memset(buf, 'w', 40);
    buf[40] = '\0';
    void *in = kl_menu_textinput_new(0, 0, font, buf, 64, 80);
    kl_menu_textinput_select_all(in);
    // No key arrives in these ten frames, so the cursor at 40 and the scrolled view both come from
    // the selection alone.
    for (int i = 0; i < 10; i++)
        idle(in);
    MENUTK_ENTRY *m = rec(in);
    EXPECT_EQ(m->selection, 40);
    EXPECT_GT(m->top_sel, 0) << "the end in view";
    EXPECT_LE(m->top_sel, m->selection);
    type(in, "z");
    EXPECT_STREQ(buf, "z");
    // One letter is left where 40 were, so a view still scrolled to the old end would start beyond
    // the text. It has to return to 0 together with the replacement.
    EXPECT_EQ(m->top_sel, 0);
    kl_menu_free(in);
}

// ---- spin buttons ---------------------------------------------------------------------------

TEST_F(Menus, SpinButtonWrapsAtItsEnds) {
    // The step is 3 and the range 0 to 10, so the step does not divide the range evenly and the
    // last move towards each end is a short one.
    void *spin = kl_menu_spinbutton_new("n", 0, 0, font, 3, 0, 10);
    ASSERT_NE(spin, nullptr);
    struct Step {
        unsigned int key;
        int value;
    };
    // A step that would overshoot stops at the end first, and only the next one wraps: 9 + 3 is
    // held at 10, then Up gives 0; 1 - 3 is held at 0, then Down gives 10. Right jumps to half the
    // maximum, 5.
    const std::vector<Step> steps = {
        {HOV_KEY_UP, 3},    {HOV_KEY_UP, 6},    {HOV_KEY_UP, 9},   {HOV_KEY_UP, 10},   // clamped
        {HOV_KEY_UP, 0},                                                               // wraps
        {HOV_KEY_DOWN, 10},                                                            // wraps
        {HOV_KEY_DOWN, 7},  {HOV_KEY_DOWN, 4},  {HOV_KEY_DOWN, 1}, {HOV_KEY_DOWN, 0},  // clamped
        {HOV_KEY_DOWN, 10}, {HOV_KEY_RIGHT, 5}, {HOV_KEY_LEFT, 5},
    };
    for (const Step &s : steps) {
        tap(spin, s.key);
        EXPECT_EQ(kl_menu_peek(spin, nullptr), s.value) << "after key " << s.key;
    }
    EXPECT_EQ(tap(spin, KEY_B), 5);
    kl_menu_free(spin);

    // Half of 10 is 5, below this button's minimum of 7, so Right ends at 7.
    void *low = kl_menu_spinbutton_new("n", 0, 0, font, 1, 7, 10);
    tap(low, HOV_KEY_RIGHT);
    EXPECT_EQ(kl_menu_peek(low, nullptr), 7) << "half the maximum, raised to the minimum";
    EXPECT_EQ(tap(low, KEY_A), -2);
    EXPECT_EQ(menutkSpinbuttonLine(rec(low)), "n \xE2\x88\xA8 -2 \xE2\x88\xA7") << "a cancel shows -2";
    // The -2 of the cancel is no value in the range, so waiting again has to replace it. It
    // restarts at the minimum, 7, and not at 0.
    kl_menu_selection_wait(low);
    EXPECT_EQ(kl_menu_peek(low, nullptr), 7) << "waiting again starts from the minimum";
    kl_menu_free(low);
}

TEST_F(Menus, SpinButtonLineRightAlignsTheValue) {
    // The value is padded to the width of the maximum: 100 has three digits, so 5 gets two blanks
    // and 10 gets one. The line keeps its length while the value changes, and the arrow after it
    // stays in place.
    void *spin = kl_menu_spinbutton_new("abc", 0, 0, font, 5, 5, 100);
    EXPECT_EQ(menutkSpinbuttonLine(rec(spin)), "abc \xE2\x88\xA8   5 \xE2\x88\xA7");
    tap(spin, HOV_KEY_UP);
    EXPECT_EQ(menutkSpinbuttonLine(rec(spin)), "abc \xE2\x88\xA8  10 \xE2\x88\xA7");
    kl_menu_free(spin);
}

// ---- menu lists -----------------------------------------------------------------------------

TEST_F(Menus, VerticalMenuSkipsItsSkippedOption) {
    // Three rows of 30 pixels, with row 1 skipped: Down goes from 0 to 2, wraps to 0, and Up from
    // there wraps to 2 again.
    void *menu = menutkVerticalShadeCreate(0, 0, 20, 30, 3, 100, 0, 1, 0);
    ASSERT_NE(menu, nullptr);
    tap(menu, HOV_KEY_DOWN);
    EXPECT_EQ(kl_menu_peek(menu, nullptr), 2);
    tap(menu, HOV_KEY_DOWN);
    EXPECT_EQ(kl_menu_peek(menu, nullptr), 0);
    tap(menu, HOV_KEY_UP);
    EXPECT_EQ(kl_menu_peek(menu, nullptr), 2);
    // Row 2 begins 2 * 30 = 60 pixels down. The sign is negative because y grows upwards, and
    // shgran scales pixels to the units the highlight is drawn in.
    EXPECT_FLOAT_EQ(rec(menu)->hl.y, -60 * rec(menu)->shgran) << "the highlight on the third row";
    EXPECT_EQ(tap(menu, KEY_B), 2);
    kl_menu_free(menu);
}

TEST_F(Menus, VerticalMenuScrollsItsWindowAndHighlight) {
    // Ten rows with a window of four. Only the visible rows are put on the text surface, so the
    // glyph count stays at 4 * 2 = 8 wherever the window is.
    void *menu = kl_menu_vertical_new("r0\nr1\nr2\nr3\nr4\nr5\nr6\nr7\nr8\nr9", 10, 10, font, 200, 4, 4);
    ASSERT_NE(menu, nullptr);
    MENUTK_ENTRY *m = rec(menu);
    EXPECT_EQ(m->options, 10);
    EXPECT_EQ(m->text->index, 8) << "four rows of two letters shown";
    for (int i = 0; i < 5; i++)
        tap(menu, HOV_KEY_DOWN);
    int top = -1;
    EXPECT_EQ(kl_menu_peek(menu, &top), 5);
    // The window moves only as far as needed: row 5 becomes its last row, so it starts at 5 - 3 =
    // 2 and the highlight sits three advances down.
    EXPECT_EQ(top, 2) << "rows 2 to 5 shown";
    EXPECT_FLOAT_EQ(m->hl.y, -static_cast<float>(3 * m->advance) * m->shgran) << "on the fourth visible row";
    EXPECT_EQ(m->text->index, 8);
    // Going up, rows 4, 3 and 2 are still inside the window starting at 2. Only the fourth step,
    // to row 1, moves the top.
    tap(menu, HOV_KEY_UP);
    tap(menu, HOV_KEY_UP);
    tap(menu, HOV_KEY_UP);
    tap(menu, HOV_KEY_UP);
    EXPECT_EQ(kl_menu_peek(menu, &top), 1);
    EXPECT_EQ(top, 1);
    // The first of these two steps reaches row 0 and the second wraps to row 9. The window jumps
    // with it to the last four rows, so the top is 10 - 4 = 6.
    tap(menu, HOV_KEY_UP);
    tap(menu, HOV_KEY_UP);
    EXPECT_EQ(kl_menu_peek(menu, &top), 9) << "up from the first wraps to the last";
    EXPECT_EQ(top, 6);
    kl_menu_free(menu);
}

TEST_F(Menus, HeldDirectionStepsOnceUntilReleased) {
    void *menu = kl_menu_vertical_new("a\nb\nc\nd", 0, 0, font, 100, 0, 0);
    press(menu, HOV_KEY_DOWN);
    // The key is still down in these frames but no new event arrives, so a second step could only
    // come from auto-repeat. Five frames have to pass within the repeat delay for this to hold.
    for (int i = 0; i < 5; i++)
        idle(menu);
    EXPECT_EQ(kl_menu_peek(menu, nullptr), 1) << "one press, one step within the repeat delay";
    release(menu, HOV_KEY_DOWN);
    press(menu, HOV_KEY_DOWN);
    EXPECT_EQ(kl_menu_peek(menu, nullptr), 2);
    kl_menu_free(menu);
}

TEST_F(Menus, HorizontalMenuMovesAndChooses) {
    void *menu = kl_menu_horizontal_new("yes\nno", 100, 100, font, 0);
    ASSERT_NE(menu, nullptr);
    MENUTK_ENTRY *m = rec(menu);
    EXPECT_EQ(kl_menu_peek(menu, nullptr), 0);
    // The newline only separates the options and is not drawn: three letters and two make 5.
    EXPECT_EQ(m->text->index, 5) << "the letters of both options";
    tap(menu, HOV_KEY_LEFT);
    EXPECT_EQ(kl_menu_peek(menu, nullptr), 1) << "left from the first wraps to the last";
    int yes_w = menutkOptionWidth(m, 0);
    // Options are laid out one after the other with a gap of two font heights, so the second
    // begins at the first one's width plus that gap.
    EXPECT_EQ(menutkOptionPosition(m, 1), yes_w + 2 * font->font_height);
    float width = static_cast<float>(menutkOptionWidth(m, 1) + 8) * m->swgran;
    EXPECT_FLOAT_EQ(m->hl.box.x2, width) << "the highlight as wide as the option and 8 pixels";
    // The 4 subtracted is half of the 8 extra pixels of width, so the highlight reaches beyond the
    // option on both sides. swgran scales horizontal pixels as shgran does vertical ones.
    EXPECT_FLOAT_EQ(m->hl.x,
                    static_cast<float>(menutkOptionPosition(m, 1) - font->ascent + font->font_height - 4) * m->swgran);
    tap(menu, HOV_KEY_RIGHT);
    EXPECT_EQ(kl_menu_peek(menu, nullptr), 0) << "right from the last wraps to the first";
    tap(menu, HOV_KEY_RIGHT);
    EXPECT_EQ(idle(menu), -1);
    EXPECT_EQ(tap(menu, KEY_B), 1);
    kl_menu_free(menu);
}

// A program sets what a widget shows (a saved setting) and stops one from taking input while
// another is edited.
TEST_F(Menus, SelectionSetAndStop) {
    void *spin = kl_menu_spinbutton_new("v", 0, 0, font, 16, 0, 128);
    struct Case {
        int asked, got;
    };
    // A spin button pulls a value outside 0 to 128 back to the nearer end and returns what it
    // kept, while the lists further down refuse a wrong index with -1 and keep their selection.
    for (const Case &c : std::vector<Case>{{64, 64}, {200, 128}, {-5, 0}, {0, 0}}) {
        EXPECT_EQ(kl_menu_selection_set(spin, c.asked), c.got) << c.asked;
        EXPECT_EQ(kl_menu_peek(spin, nullptr), c.got);
    }
    kl_menu_selection_set(spin, 100);
    EXPECT_EQ(menutkSpinbuttonLine(rec(spin)), "v \xE2\x88\xA8 100 \xE2\x88\xA7") << "the line follows";
    tap(spin, HOV_KEY_UP);
    EXPECT_EQ(kl_menu_peek(spin, nullptr), 116) << "stepping goes on from the value set";
    // A stopped widget behaves like a finished one: the loop reports the value, 116, and not -1,
    // and ignores Up. After the wait, Up works again and 116 + 16 is held at 128.
    kl_menu_selection_stop(spin);
    EXPECT_EQ(tap(spin, HOV_KEY_UP), 116) << "stopped: no input taken, the value reported";
    kl_menu_selection_wait(spin);
    EXPECT_EQ(tap(spin, HOV_KEY_UP), -1);
    EXPECT_EQ(kl_menu_peek(spin, nullptr), 128);
    kl_menu_free(spin);

    void *h = kl_menu_horizontal_new("off\non", 100, 100, font, 0);
    MENUTK_ENTRY *m = rec(h);
    // Reading the flag clears it. A new widget counts as changed, so this call uses that up, and
    // the 1 read below can only come from setting the selection.
    kl_menu_changed(h);
    EXPECT_EQ(kl_menu_selection_set(h, 1), 1);
    EXPECT_EQ(kl_menu_changed(h), 1);
    EXPECT_FLOAT_EQ(m->hl.x,
                    static_cast<float>(menutkOptionPosition(m, 1) - font->ascent + font->font_height - 4) * m->swgran)
        << "the highlight on the option set";
    EXPECT_EQ(kl_menu_selection_set(h, 2), -1) << "no such option";
    EXPECT_EQ(kl_menu_selection_set(h, -2), -1);
    EXPECT_EQ(kl_menu_peek(h, nullptr), 1) << "kept after a refusal";
    kl_menu_free(h);

    // Twelve rows of 24 pixels, row 3 skipped and four shown. Setting row 9 scrolls the window to
    // rows 6 to 9, so the highlight is on the fourth visible row, 3 * 24 = 72 pixels down.
    void *shade = kl_menu_vertical_shade_new(0, 0, 100, 20, 24, 12, 3, 4);
    EXPECT_EQ(kl_menu_selection_set(shade, 3), -1) << "the skipped row";
    EXPECT_EQ(kl_menu_selection_set(shade, 9), 9);
    int top = -1;
    kl_menu_peek(shade, &top);
    EXPECT_EQ(top, 6) << "the scrolling window shows the row set";
    EXPECT_FLOAT_EQ(rec(shade)->hl.y, -static_cast<float>(24 * 3) * rec(shade)->shgran);
    kl_menu_free(shade);

    char buf[8] = "";
    void *in = kl_menu_textinput_new(0, 0, font, buf, 8, 100);
    EXPECT_EQ(kl_menu_selection_set(in, 0), -1) << "a text input has no selection to set";
    // The cursor has to be placed before the stop, so that the stopped input has an index, 0, to
    // report.
    idle(in);
    kl_menu_selection_stop(in);
    EXPECT_EQ(tap(in, 'a'), 0) << "stopped: the cursor index, nothing typed";
    EXPECT_STREQ(buf, "");
    kl_menu_free(in);
    EXPECT_EQ(kl_menu_selection_set(nullptr, 0), -1);
    kl_menu_selection_stop(nullptr);
}

TEST_F(Menus, ChangedHiddenAndNullWidgets) {
    void *menu = kl_menu_vertical_new("a\nb", 0, 0, font, 100, 0, 0);
    EXPECT_EQ(kl_menu_changed(menu), 1) << "changed right after creation";
    EXPECT_EQ(kl_menu_changed(menu), 0);
    idle(menu);
    EXPECT_EQ(kl_menu_changed(menu), 0) << "nothing happened";
    tap(menu, HOV_KEY_DOWN);
    EXPECT_EQ(kl_menu_changed(menu), 1);

    kl_menu_hide(menu);
    // The choice is made here but held back while the widget is hidden: the loop answers -1 as if
    // still waiting, and the first loop call after kl_menu_show returns the 1.
    EXPECT_EQ(tap(menu, KEY_B), -1) << "a hidden widget still takes input but reports nothing";
    EXPECT_EQ(idle(menu), -1);
    kl_menu_show(menu);
    EXPECT_EQ(idle(menu), 1);
    kl_menu_selection_wait(menu);
    EXPECT_EQ(idle(menu), -1);
    EXPECT_EQ(tap(menu, KEY_A), -2);
    kl_menu_selection_wait(menu);
    EXPECT_EQ(kl_menu_peek(menu, nullptr), 0) << "a cancelled menu starts over at 0";
    // kl_menu_free returns a null pointer, also for a null handle.
    EXPECT_EQ(kl_menu_free(menu), nullptr);

    // A null handle reads as a cancelled widget, -2, so a caller waiting for a result does not
    // wait forever. The calls without a result just return.
    EXPECT_EQ(kl_menu_loop(nullptr), -2);
    EXPECT_EQ(kl_menu_peek(nullptr, nullptr), -2);
    EXPECT_EQ(kl_menu_changed(nullptr), 0);
    EXPECT_EQ(kl_menu_free(nullptr), nullptr);
    kl_menu_hide(nullptr);
    kl_menu_show(nullptr);
    kl_menu_selection_wait(nullptr);
    kl_menu_shade_color(nullptr, 1, 2, 3, 4);
    kl_menu_vertical_shade_selections_reduce(nullptr);
    EXPECT_EQ(kl_menu_horizontal_new(nullptr, 0, 0, font, 0), nullptr);
    EXPECT_EQ(kl_menu_vertical_new(nullptr, 0, 0, font, 0, 0, 0), nullptr);
}

TEST_F(Menus, ShadeRowsAndColour) {
    // With row 0 skipped the selection cannot start there and begins at 1. Down then reaches 2,
    // the last of the three rows.
    void *shade = kl_menu_vertical_shade_new(0, 0, 100, 20, 24, 3, 0, 0);
    EXPECT_EQ(kl_menu_peek(shade, nullptr), 1) << "row 0 skipped from the start";
    tap(shade, HOV_KEY_DOWN);
    EXPECT_EQ(kl_menu_peek(shade, nullptr), 2);
    kl_menu_vertical_shade_selections_reduce(shade);
    // Two rows are left and the selection stood on the removed row 2, so it moves to 1, the new
    // last row.
    EXPECT_EQ(kl_menu_peek(shade, nullptr), 1) << "the last row went away";
    EXPECT_EQ(rec(shade)->options, 2);
    kl_menu_vertical_shade_selections_increase(shade);
    EXPECT_EQ(rec(shade)->options, 3);
    kl_menu_shade_color(shade, 255, 0, 51, 255);
    // The components are given as 0 to 255 and stored as 0 to 1, so 51 becomes 51 / 255 = 0.2. The
    // highlight has several colour entries, and each must take the new colour.
    for (const MENUTK_COLOR &c : rec(shade)->hl.color) {
        EXPECT_FLOAT_EQ(c.r, 1.0f);
        EXPECT_FLOAT_EQ(c.b, 0.2f);
    }
    kl_menu_free(shade);

    char buf[8] = "";
    void *in = kl_menu_textinput_new(0, 0, font, buf, 8, 100);
    kl_menu_vertical_shade_selections_reduce(in);
    // For a text input, options holds the text bytes that fit, 8 less the terminator. Lowering it
    // as if it were a row count would shrink the field, so the call must leave it at 7.
    EXPECT_EQ(rec(in)->options, 7) << "only shades count rows this way";
    kl_menu_free(in);
}

}  // namespace
