// The game's screens on the real window: every text of a screen drawn on its own, its ink read
// back, and no two texts of one screen overlapping or leaving the 800 x 480 window, for each
// screen in each of its conditions (the name entry with and without its letter picker, a long
// name, a full table of the longest names, a save that failed). Also the keys the screens
// answer, fed through the raw key stack (the settings screen's through the input poll, as its
// widgets read buttons) and the real state machine with its key maps.
#include "gl_support.h"
#include "highscore.h"
#include "hov.h"
#include "input.h"
#include "input_support.h"
#include "kelvo.h"
#include "letter_picker.h"
#include "menu.h"
#include "missing_screen.h"
#include "play_driver.h"
#include "quorvane.h"
#include "settings.h"
#include "settings_screen.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int W = 800, H = 480;

struct InkBox {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;  // inclusive
    bool empty() const { return x1 < x0; }
    void add(int x, int y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    bool overlaps(const InkBox &o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
    bool inWindow() const { return x0 >= 0 && y0 >= 0 && x1 < W && y1 < H; }
};

std::ostream &operator<<(std::ostream &out, const InkBox &b) {
    return out << "(" << b.x0 << "," << b.y0 << ")-(" << b.x1 << "," << b.y1 << ")";
}

// Adds the ink of the back buffer to the box; the picture was drawn moved by (dx, dy).
void addInk(InkBox &box, int dx, int dy) {
    std::vector<unsigned char> rgba(static_cast<size_t>(W) * H * 4);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const unsigned char *p = &rgba[(static_cast<size_t>(H - 1 - y) * W + x) * 4];
            if (std::max({p[0], p[1], p[2]}) > 16)
                box.add(x - dx, y - dy);
        }
}

// The ink of one drawing, also where it runs past the window's right or bottom edge: it is
// drawn three times, as it stands, moved 400 pixels left and moved 240 pixels up.
InkBox inkOf(const std::function<void()> &draw) {
    InkBox box;
    const int moves[3][2] = {{0, 0}, {-400, 0}, {0, -240}};
    for (const auto &m : moves) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        kl_render_begin();
        kl_render_offset(-m[0], -m[1]);
        draw();
        kl_render_offset(0, 0);
        kl_render_end();
        addInk(box, m[0], m[1]);
    }
    return box;
}

struct Text {
    std::string what;
    InkBox box;
};

// Every text of the screen now shown, each on its own.
std::vector<Text> screenInk(GAMESTATE state) {
    void *texts[64];
    int n = screen_texts(state, texts, 64);
    std::vector<Text> out;
    for (int i = 0; i < n; i++)
        out.push_back({"text " + std::to_string(i), inkOf([&] { kl_text_surface_draw(texts[i]); })});
    return out;
}

void expectLaidOut(const std::vector<Text> &texts, size_t expected_count) {
    EXPECT_EQ(texts.size(), expected_count);
    for (size_t i = 0; i < texts.size(); i++) {
        EXPECT_FALSE(texts[i].box.empty()) << texts[i].what << " shows nothing";
        EXPECT_TRUE(texts[i].box.inWindow()) << texts[i].what << " leaves the window: " << texts[i].box;
        for (size_t j = i + 1; j < texts.size(); j++)
            EXPECT_FALSE(texts[i].box.overlaps(texts[j].box))
                << texts[i].what << " " << texts[i].box << " overlaps " << texts[j].what << " " << texts[j].box;
    }
}

// The handler of a screen state; null for play and quitting, which these tests leave alone.
GAMESTATE_HANDLER screenHandler(GAMESTATE state) {
    static const GAMESTATE_HANDLER handlers[GAMESTATES] = {
        menu_handle,     highscore_handle,       instructions_handle,   nullptr, pause_handle,
        gameover_handle, settings_screen_handle, missing_screen_handle, nullptr,
    };
    return handlers[state];
}

// The current state's handler for one frame, after the input poll, as the game's loop runs it.
void frame() {
    inputPoll();
    KELVO_KEYS keys = kl_keys_get();
    KELVO_MOUSE mouse = kl_mouse_get();
    if (GAMESTATE_HANDLER h = screenHandler(gamestate_current()))
        h(&keys, &mouse);
}

// A key pressed in one frame and let go in the next.
void tap(unsigned int keysym) {
    testsupport::tapKey(keysym, frame);
}

void typeText(const std::string &text) {
    for (char c : text)
        tap(static_cast<unsigned char>(c));
}

class Screens : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(testsupport::openWindow());
        ASSERT_TRUE(testsupport::loadGameFonts());
        platform = kl_platform_get();
        highscore_init();
        menu_init();
        settings_screen_init();
        kl_render_blend_enable();
    }

    void SetUp() override {
        testsupport::drainEvents();
        gamestate(GAMESTATE_MENU);
        frame();
        for (HIGHSCORE &e : highscore_table)
            e = HIGHSCORE{"", 0};
        highscore.save_failed = 0;
    }

    // The table full of scores no game reaches.
    static void fullTable() {
        for (int i = 0; i < HIGHSCORE_ENTRIES; i++) {
            std::snprintf(highscore_table[i].name, sizeof highscore_table[i].name, "best%i", i);
            highscore_table[i].score = INT_MAX - i;
        }
    }

    // The game-over screen with the name entry: its texts and the field, which the entry
    // draws. An empty field shows ink only while its cursor blinks on.
    static std::vector<Text> gameoverWithEntryInk(size_t texts_expected, bool field_empty) {
        std::vector<Text> texts = screenInk(GAMESTATE_GAMEOVER);
        EXPECT_EQ(texts.size(), texts_expected);
        Text field{"the name field", inkOf([] { kl_menu_loop(highscore.name); })};
        if (!field_empty || !field.box.empty())
            texts.push_back(field);
        return texts;
    }

    static void expectPickerLaidOut();
};

TEST_F(Screens, MenuInstructionsAndPauseTextsStayApartAndInTheWindow) {
    {
        SCOPED_TRACE("menu");
        expectLaidOut(screenInk(GAMESTATE_MENU), 11);
    }
    {
        SCOPED_TRACE("instructions");
        gamestate(GAMESTATE_INSTRUCTIONS);
        expectLaidOut(screenInk(GAMESTATE_INSTRUCTIONS), 11);
    }
    {
        SCOPED_TRACE("pause");
        gamestate(GAMESTATE_PAUSE);
        expectLaidOut(screenInk(GAMESTATE_PAUSE), 2);
    }
}

TEST_F(Screens, HighscoreTableOfTheLongestNamesAndScoresStaysInTheWindow) {
    const std::string names[HIGHSCORE_ENTRIES] = {
        std::string(31, 'W'), std::string(31, 'm'), "\xC3\xA9" + std::string(29, 'W'), std::string(31, '@'), "bob",
    };
    const int scores[HIGHSCORE_ENTRIES] = {INT_MAX, 1999999999, 12345678, 1, INT_MIN};
    for (int i = 0; i < HIGHSCORE_ENTRIES; i++) {
        std::snprintf(highscore_table[i].name, sizeof highscore_table[i].name, "%s", names[i].c_str());
        highscore_table[i].score = scores[i];
    }
    highscore.save_failed = 1;
    gamestate(GAMESTATE_HIGHSCORE);
    std::vector<Text> texts = screenInk(GAMESTATE_HIGHSCORE);
    expectLaidOut(texts, 1 + 2 * HIGHSCORE_ENTRIES + 1);
    // A short name keeps its score at the column; the table itself is never shortened.
    ASSERT_EQ(texts.size(), 12u);
    EXPECT_LT(texts[10].box.x0, 560) << "bob's score at column 500 of the row starting at 40";
    EXPECT_GT(texts[10].box.x0, 530);
    EXPECT_EQ(std::string(highscore_table[0].name), names[0]);
}

TEST_F(Screens, GameOverTextsStayApartInEveryCondition) {
    {
        SCOPED_TRACE("no new highscore");
        fullTable();
        score = INT_MIN;  // the widest score line: "Score -2147483648"
        gamestate(GAMESTATE_GAMEOVER);
        testsupport::framesUntilGameOverTakesKeys(frame);
        expectLaidOut(screenInk(GAMESTATE_GAMEOVER), 4);
        highscore.save_failed = 1;
        expectLaidOut(screenInk(GAMESTATE_GAMEOVER), 5);
        tap(HOV_KEY_ESCAPE);
        EXPECT_EQ(gamestate_current(), GAMESTATE_MENU) << "Escape leaves it";
    }
    for (HIGHSCORE &e : highscore_table)
        e = HIGHSCORE{"", 0};
    highscore.save_failed = 0;
    {
        SCOPED_TRACE("the name entry, the widest score");
        score = INT_MAX;
        gamestate(GAMESTATE_GAMEOVER);
        testsupport::framesUntilGameOverTakesKeys(frame);
        std::vector<Text> texts = gameoverWithEntryInk(4, true);
        expectLaidOut(texts, texts.size());
    }
    {
        SCOPED_TRACE("a long name typed, and the save failed");
        typeText(std::string(31, 'w'));
        highscore.save_failed = 1;
        expectLaidOut(gameoverWithEntryInk(5, false), 6);
    }
    {
        SCOPED_TRACE("the letter picker shown by a pad's button, the highlight on each edge of its grid");
        expectPickerLaidOut();
    }
}

// ---- keys ---------------------------------------------------------------------------------

// Raw presses pushed as the input poll would push them, oldest first, then one frame.
void presses(const std::vector<int> &keysyms) {
    for (int k : keysyms)
        kl_key_raw_push(k, 1, 0);
    KELVO_KEYS keys = kl_keys_zero();
    KELVO_MOUSE mouse{};
    if (GAMESTATE_HANDLER h = screenHandler(gamestate_current()))
        h(&keys, &mouse);
}

// The game-over screen's texts with the picker's rows among them, then its highlight on the
// grid's edges: in the window, off every other text and off the rows it does not stand on.
void Screens::expectPickerLaidOut() {
    presses({HOV_KEY_PAD_DPAD_LEFT});
    ASSERT_TRUE(letter_picker_shown());
    const std::vector<Text> texts = gameoverWithEntryInk(5 + LETTER_PICKER_ROWS, false);
    expectLaidOut(texts, 5 + LETTER_PICKER_ROWS + 1);
    ASSERT_EQ(texts.size(), static_cast<size_t>(5 + LETTER_PICKER_ROWS + 1));
    const size_t first_row = 5;  // title, subtitle, score, prompt, not saved; the rows; the field
    struct Spot {
        int press;  // 0: none
        const char *label;
        int row;
    };
    const Spot spots[] = {
        {0, "m", 0},
        {HOV_KEY_PAD_DPAD_UP, "ok", 3},
        {HOV_KEY_PAD_DPAD_UP, "_", 2},
        {HOV_KEY_PAD_DPAD_UP, "z", 1},
        {HOV_KEY_PAD_DPAD_RIGHT, "n", 1},
        {HOV_KEY_PAD_DPAD_UP, "a", 0},
        {HOV_KEY_PAD_DPAD_UP, "del", 3},
    };
    for (const Spot &spot : spots) {
        SCOPED_TRACE(spot.label);
        if (spot.press)
            presses({spot.press});
        EXPECT_STREQ(letter_picker_selected().label, spot.label);
        const InkBox highlight = inkOf(letter_picker_highlight_draw);
        EXPECT_FALSE(highlight.empty());
        EXPECT_TRUE(highlight.inWindow()) << highlight;
        for (size_t i = 0; i < texts.size(); i++) {
            if (i != first_row + static_cast<size_t>(spot.row)) {
                EXPECT_FALSE(highlight.overlaps(texts[i].box))
                    << "the highlight " << highlight << " overlaps " << texts[i].what << " " << texts[i].box;
            }
        }
    }
}

// Whether the main menu's highlight stands on row `row`: its colour in the margin left of
// the row's text.
bool highlightOn(int row) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    kl_render_begin();
    menu_render();
    kl_render_end();
    std::array<int, 3> p = testsupport::pixel(187, 128 + 32 * row + 16);
    return p[0] > 60 && p[1] < 30 && p[2] < 30;
}

TEST_F(Screens, MainMenuAnswersDigitsFunctionKeysArrowsReturnAndEscape) {
    struct Case {
        const char *what;
        std::vector<int> keys;
        GAMESTATE after;
        int highlight;  // when the menu stays
    };
    const std::vector<Case> cases = {
        {"2 opens the highscores", {HOV_KEY_2}, GAMESTATE_HIGHSCORE, 0},
        {"F2 too", {HOV_KEY_F2}, GAMESTATE_HIGHSCORE, 0},
        {"3 the instructions", {HOV_KEY_3}, GAMESTATE_INSTRUCTIONS, 0},
        {"F3 too", {HOV_KEY_F3}, GAMESTATE_INSTRUCTIONS, 0},
        {"Down moves the highlight", {HOV_KEY_DOWN}, GAMESTATE_MENU, 1},
        {"5 the settings", {HOV_KEY_5}, GAMESTATE_SETTINGS, 0},
        {"F5 too", {HOV_KEY_F5}, GAMESTATE_SETTINGS, 0},
        {"Up from the top wraps to quit", {HOV_KEY_UP}, GAMESTATE_MENU, 4},
        {"Escape moves it to quit, not out", {HOV_KEY_ESCAPE}, GAMESTATE_MENU, 4},
        {"Up Up Return: the settings, above quit", {HOV_KEY_UP, HOV_KEY_UP, HOV_KEY_RETURN}, GAMESTATE_SETTINGS, 0},
        {"Down Down Return: instructions", {HOV_KEY_DOWN, HOV_KEY_DOWN, HOV_KEY_RETURN}, GAMESTATE_INSTRUCTIONS, 0},
        {"Down and the keypad's Enter: highscores", {HOV_KEY_DOWN, HOV_KEY_KP_ENTER}, GAMESTATE_HIGHSCORE, 0},
        {"the first choice acts, the rest is dropped", {HOV_KEY_2, HOV_KEY_3}, GAMESTATE_HIGHSCORE, 0},
        {"play keys do nothing", {HOV_KEY_x, HOV_KEY_z, HOV_KEY_LEFT}, GAMESTATE_MENU, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        gamestate(GAMESTATE_MENU);
        presses(c.keys);
        EXPECT_EQ(gamestate_current(), c.after);
        if (c.after == GAMESTATE_MENU) {
            EXPECT_TRUE(highlightOn(c.highlight));
        }
        EXPECT_EQ(kl_key_raw_pop().action, 0) << "nothing left for the next screen";
    }
    gamestate(GAMESTATE_MENU);
    presses({HOV_KEY_ESCAPE, HOV_KEY_RETURN});
    EXPECT_EQ(gamestate_current(), GAMESTATE_QUIT) << "Escape, then Return: quit";
    gamestate(GAMESTATE_MENU);
    presses({HOV_KEY_4});
    EXPECT_EQ(gamestate_current(), GAMESTATE_QUIT) << "4 still quits";
}

TEST_F(Screens, PauseInstructionsHighscoresAndGameOverAnswerReturnAndEscape) {
    struct Case {
        GAMESTATE screen;
        std::vector<int> keys;
        GAMESTATE after;
    };
    const std::vector<Case> cases = {
        {GAMESTATE_PAUSE, {HOV_KEY_RETURN}, GAMESTATE_GAME},
        {GAMESTATE_PAUSE, {HOV_KEY_ESCAPE}, GAMESTATE_MENU},
        {GAMESTATE_PAUSE, {HOV_KEY_ESCAPE, HOV_KEY_RETURN}, GAMESTATE_MENU},
        {GAMESTATE_PAUSE, {HOV_KEY_x, HOV_KEY_F1}, GAMESTATE_PAUSE},
        {GAMESTATE_INSTRUCTIONS, {HOV_KEY_RETURN}, GAMESTATE_MENU},
        {GAMESTATE_INSTRUCTIONS, {HOV_KEY_ESCAPE}, GAMESTATE_MENU},
        {GAMESTATE_INSTRUCTIONS, {HOV_KEY_1, HOV_KEY_DOWN}, GAMESTATE_INSTRUCTIONS},
        {GAMESTATE_HIGHSCORE, {HOV_KEY_ESCAPE}, GAMESTATE_MENU},
        {GAMESTATE_GAMEOVER, {HOV_KEY_RETURN}, GAMESTATE_MENU},
        {GAMESTATE_GAMEOVER, {HOV_KEY_ESCAPE}, GAMESTATE_MENU},
        {GAMESTATE_GAMEOVER, {HOV_KEY_x}, GAMESTATE_GAMEOVER},
    };
    fullTable();  // no new highscore: the game-over screen runs no name entry
    score = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "screen " << c.screen << ", first key " << c.keys.front());
        gamestate(GAMESTATE_MENU);
        gamestate(c.screen);
        if (c.screen == GAMESTATE_GAMEOVER)
            testsupport::framesUntilGameOverTakesKeys(frame);
        presses(c.keys);
        EXPECT_EQ(gamestate_current(), c.after);
    }
}

// The name entry under the game's own key maps: x and c type, Return accepts, and the play
// keys are back afterwards.
TEST_F(Screens, TheNameEntryTypesEveryLetterAndGivesThePlayKeysBack) {
    const KELVO_INPUT_MAP play = [] {
        gamestate(GAMESTATE_INSTRUCTIONS);  // leaving the menu installs the play map
        return kl_keymapping_get();
    }();
    EXPECT_EQ(play.a, HOV_KEY_SCANCODE_BASE + 27u) << "fire: the key at x's place on a US keyboard";
    score = 40;
    gamestate(GAMESTATE_GAMEOVER);
    testsupport::framesUntilGameOverTakesKeys(frame);
    typeText("xcz");
    EXPECT_EQ(gamestate_current(), GAMESTATE_GAMEOVER) << "x and c neither cancel nor accept";
    tap(HOV_KEY_RETURN);
    EXPECT_EQ(gamestate_current(), GAMESTATE_HIGHSCORE);
    EXPECT_STREQ(highscore_table[0].name, "xcz");
    EXPECT_EQ(highscore_table[0].score, 40);
    KELVO_INPUT_MAP after = kl_keymapping_get();
    EXPECT_EQ(std::memcmp(&after, &play, sizeof play), 0) << "the play key map again";

    // A second good score asks again, starting with that name; Escape cancels and keeps it.
    score = 50;
    gamestate(GAMESTATE_GAMEOVER);
    testsupport::framesUntilGameOverTakesKeys(frame);
    EXPECT_STREQ(highscore.name_buff, "xcz");
    typeText("q");
    tap(HOV_KEY_ESCAPE);
    EXPECT_EQ(gamestate_current(), GAMESTATE_HIGHSCORE);
    EXPECT_STREQ(highscore_table[0].name, "xcz");
    EXPECT_EQ(highscore_table[0].score, 50);
    EXPECT_EQ(kl_keys_get().a, 0u) << "the Escape that cancelled is no shot";
    testsupport::setKey(HOV_KEY_x, true);
    inputPoll();
    EXPECT_EQ(kl_keys_get().a, 1u) << "x shoots again: nothing of the entry's map stays held";
    testsupport::setKey(HOV_KEY_x, false);
    inputPoll();
}

// One frame of the settings screen as the game's loop runs it: the handler, then the
// renderer inside the drawing, where the screen's widgets take their buttons.
void settingsFrame() {
    inputPoll();
    KELVO_KEYS keys = kl_keys_get();
    KELVO_MOUSE mouse = kl_mouse_get();
    settings_screen_handle(&keys, &mouse);
    kl_render_begin();
    if (gamestate_current() == GAMESTATE_SETTINGS)
        settings_screen_render();
    kl_render_end();
}

void settingsTap(unsigned int keysym) {
    testsupport::tapKey(keysym, settingsFrame);
}

// The settings screen's texts, each on its own, then its value rows' widgets, each drawn on
// its own by its loop call (outside an edit they take no input, they only draw).
std::vector<Text> settingsInk() {
    std::vector<Text> out = screenInk(GAMESTATE_SETTINGS);
    void *widgets[8];
    const int n = settings_screen_widgets(widgets, 8);
    for (int i = 0; i < n; i++)
        out.push_back({"widget " + std::to_string(i), inkOf([&] { kl_menu_loop(widgets[i]); })});
    return out;
}

// The settings screen as it first shows, while a volume is edited, while it waits for a key,
// and with every action holding four keys of the longest names (the names that do not fit
// are counted instead) and the values at their widest, a scale from the file beyond the four
// offered included.
TEST_F(Screens, SettingsTextsStayApartAndInTheWindowInEveryCondition) {
    const SETTINGS saved = settings;
    settings = settings_defaults();
    constexpr int WIDGETS = 5;
    constexpr int TEXTS = 2 + (WIDGETS + PLAY_ACTIONS) + PLAY_ACTIONS;  // title, hint, labels, keys
    {
        SCOPED_TRACE("as it first shows");
        gamestate(GAMESTATE_SETTINGS);
        settingsFrame();
        expectLaidOut(settingsInk(), TEXTS + WIDGETS);
    }
    {
        SCOPED_TRACE("editing the music volume");
        settingsTap(HOV_KEY_RETURN);
        expectLaidOut(settingsInk(), TEXTS + WIDGETS);
        settingsTap(HOV_KEY_ESCAPE);
        EXPECT_EQ(gamestate_current(), GAMESTATE_SETTINGS) << "Escape while editing only ends the edit";
    }
    {
        SCOPED_TRACE("waiting for the last action's key");
        settingsTap(HOV_KEY_UP);
        settingsTap(HOV_KEY_RETURN);
        expectLaidOut(settingsInk(), TEXTS + WIDGETS);
        settingsTap(HOV_KEY_ESCAPE);
        EXPECT_EQ(gamestate_current(), GAMESTATE_SETTINGS) << "Escape while waiting only stops the wait";
    }
    {
        SCOPED_TRACE("four long key names on every action, the values at their widest");
        const unsigned int longest[SETTINGS_KEYS] = {HOV_KEY_RSHIFT, HOV_KEY_PAD_RIGHTSHOULDER,
                                                     HOV_KEY_PAD_LEFTSHOULDER, HOV_KEY_PAD_DPAD_RIGHT};
        for (auto &keys : settings.keys)
            std::copy(std::begin(longest), std::end(longest), keys);
        settings.music_volume = settings.effects_volume = 128;
        settings.scale = SETTINGS_SCALE_MAX;
        gamestate(GAMESTATE_MENU);
        gamestate(GAMESTATE_SETTINGS);
        settingsFrame();
        std::vector<Text> texts = settingsInk();
        expectLaidOut(texts, TEXTS + WIDGETS);
        ASSERT_EQ(texts.size(), static_cast<size_t>(TEXTS + WIDGETS));
        EXPECT_LT(texts[TEXTS - 1].box.x1, 792) << "the last action's keys end inside the margin";
    }
    settings = saved;
    gamestate(GAMESTATE_MENU);
}

}  // namespace
