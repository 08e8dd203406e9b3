// A highscore name entered with a pad alone: games that end by a fall with a new highscore,
// then the game-over screen's letter picker driven by SDL's virtual game controller (d-pad,
// left stick, A, X, B, Start, Back) through the real state machine and its key maps, and the
// name found in the table and its file. The keyboard keeps its own road beside it.
#include "game_fixture.h"
#include "gl_support.h"
#include "highscore.h"
#include "input.h"
#include "input_support.h"
#include "kelvo.h"
#include "letter_picker.h"
#include "menu.h"
#include "play_driver.h"
#include "quorvane.h"
#include "temp_dir.h"
#include "test_support.h"
#include "virtual_pad.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

// SDL's game-controller numbering.
enum {
    PAD_A = 0,
    PAD_B = 1,
    PAD_X = 2,
    PAD_BACK = 4,
    PAD_START = 6,
    PAD_DPAD_UP = 11,
    PAD_DPAD_DOWN = 12,
    PAD_DPAD_LEFT = 13,
    PAD_DPAD_RIGHT = 14,
};
enum { AXIS_LEFTX = 0, AXIS_LEFTY = 1 };
constexpr int STICK_PUSHED = 30000;

// One frame of the screen shown, as the game's loop runs it.
void screenFrame() {
    inputPoll();
    gamestate_frame();
}

void tap(unsigned int keysym) {
    testsupport::tapKey(keysym, screenFrame);
}

// The game-over screen alone on a cleared picture, for its pixels.
void drawGameOver() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    kl_render_begin();
    gameover_render();
    kl_render_end();
}

// Whether the picker's highlight (the menus' dark red) covers the window pixel.
bool highlighted(int x, int y) {
    const std::array<int, 3> p = testsupport::pixel(x, y);
    return p[0] > 60 && p[1] < 30 && p[2] < 30;
}

class PadNameEntry : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(testsupport::openWindow());
        ASSERT_TRUE(testsupport::loadGameFonts());
        platform = kl_platform_get();
        menu_init();
    }

    // A first run: no table on disk, none in memory; no pad of an earlier test left.
    void SetUp() override {
        testsupport::drainEvents();
        inputPoll();
        kl_key_raw_clear();
        const std::string table = std::string(kelvo->fs.write_dir) + "/highscore.txt";
        ASSERT_TRUE(testsupport::insideTempDir(table)) << table;
        ASSERT_TRUE(testsupport::removeInsideTempDir(table));
        highscore_init();
    }

    void TearDown() override { pad.reset(); }

    // Plugged in while the game runs: the next poll opens it.
    void plugPad() {
        pad = std::make_unique<testsupport::VirtualPad>();
        ASSERT_TRUE(pad->attached());
        inputPoll();
        ASSERT_EQ(kl_pad_count(), 1);
    }

    // A game on a level without ground: the player falls out of it with `points` scored
    // (and the few each step of the fall adds); the game-over screen follows.
    static void endGameScoring(int points) {
        static const bool loaded = [] {
            testsupport::LevelGrid grid(160, 30, 2);
            if (!testsupport::enterPlayDir(grid, testsupport::buildDir()))
                return false;
            testsupport::loadGame();
            return true;
        }();
        ASSERT_TRUE(loaded);
        gamestate(GAMESTATE_MENU);  // a new game starts from the menu
        ASSERT_TRUE(testsupport::beginPlay(1));
        score = points;
        for (int i = 0; i < 300 && gamestate_current() == GAMESTATE_GAME; i++)
            testsupport::playFrame();
        ASSERT_EQ(gamestate_current(), GAMESTATE_GAMEOVER);
        screenFrame();  // the entry's first frame places its cursor
        testsupport::framesUntilGameOverTakesKeys(screenFrame);
    }

    // A button held over a frame, let go over the next.
    void press(int button) {
        pad->button(button, true);
        screenFrame();
        pad->button(button, false);
        screenFrame();
    }

    // The stick pushed and held for some frames, then let go.
    void push(int axis, int value) {
        pad->axis(axis, value);
        for (int i = 0; i < 8; i++)
            screenFrame();
        pad->axis(axis, 0);
        screenFrame();
    }

    std::unique_ptr<testsupport::VirtualPad> pad;
};

// Every kind of press, in one name: the d-pad and the stick wrap over the grid one cell per
// push, A types what is highlighted (del and ok act), X and B erase, Start accepts.
TEST_F(PadNameEntry, ThePadAloneMovesTypesErasesAndAccepts) {
    plugPad();
    ASSERT_NO_FATAL_FAILURE(endGameScoring(1000));
    const int final_score = score;
    ASSERT_TRUE(letter_picker_shown());
    EXPECT_STREQ(letter_picker_selected().label, "a");

    enum How { BUTTON, STICK };
    struct Step {
        const char *what;
        How how;
        int which;  // a button, or for the stick an axis
        int value;  // for the stick
        const char *selected;
        const char *name;
    };
    const Step steps[] = {
        {"d-pad left wraps to the row's end", BUTTON, PAD_DPAD_LEFT, 0, "m", ""},
        {"A types it", BUTTON, PAD_A, 0, "m", "m"},
        {"the stick left: one cell, not the text cursor", STICK, AXIS_LEFTX, -STICK_PUSHED, "l", "m"},
        {"typed at the end", BUTTON, PAD_A, 0, "l", "ml"},
        {"the stick down", STICK, AXIS_LEFTY, STICK_PUSHED, "y", "ml"},
        {"the stick right", STICK, AXIS_LEFTX, STICK_PUSHED, "z", "ml"},
        {"A", BUTTON, PAD_A, 0, "z", "mlz"},
        {"d-pad down to the marks", BUTTON, PAD_DPAD_DOWN, 0, "_", "mlz"},
        {"A types a mark", BUTTON, PAD_A, 0, "_", "mlz_"},
        {"X erases", BUTTON, PAD_X, 0, "_", "mlz"},
        {"d-pad down to ok", BUTTON, PAD_DPAD_DOWN, 0, "ok", "mlz"},
        {"d-pad left to del", BUTTON, PAD_DPAD_LEFT, 0, "del", "mlz"},
        {"A on del erases", BUTTON, PAD_A, 0, "del", "ml"},
        {"d-pad up from del's first column", BUTTON, PAD_DPAD_UP, 0, "0", "ml"},
        {"A types a digit", BUTTON, PAD_A, 0, "0", "ml0"},
        {"the stick up", STICK, AXIS_LEFTY, -STICK_PUSHED, "n", "ml0"},
        {"B erases too", BUTTON, PAD_B, 0, "n", "ml"},
        {"A", BUTTON, PAD_A, 0, "n", "mln"},
        {"d-pad up", BUTTON, PAD_DPAD_UP, 0, "a", "mln"},
        {"d-pad up wraps to the bottom row", BUTTON, PAD_DPAD_UP, 0, "del", "mln"},
        {"d-pad right", BUTTON, PAD_DPAD_RIGHT, 0, "ok", "mln"},
        {"d-pad right wraps in the row", BUTTON, PAD_DPAD_RIGHT, 0, "del", "mln"},
        {"d-pad down wraps to the top", BUTTON, PAD_DPAD_DOWN, 0, "a", "mln"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        if (s.how == BUTTON)
            press(s.which);
        else
            push(s.which, s.value);
        EXPECT_STREQ(letter_picker_selected().label, s.selected);
        EXPECT_STREQ(highscore.name_buff, s.name);
        ASSERT_EQ(gamestate_current(), GAMESTATE_GAMEOVER);
    }

    press(PAD_START);
    EXPECT_EQ(gamestate_current(), GAMESTATE_HIGHSCORE);
    EXPECT_STREQ(highscore_table[0].name, "mln");
    EXPECT_EQ(highscore_table[0].score, final_score);
    highscore_init();  // read back from the file
    EXPECT_STREQ(highscore_table[0].name, "mln");
    EXPECT_EQ(highscore_table[0].score, final_score);
    press(PAD_A);
    EXPECT_EQ(gamestate_current(), GAMESTATE_MENU) << "the press that accepted did not reach the table's screen";
}

// The next entry starts with the last name selected whole: the first letter picked replaces
// it, and ok accepts. After that Back cancels an entry, which keeps the name it started with.
TEST_F(PadNameEntry, APickReplacesTheLastNameAndBackKeepsIt) {
    plugPad();
    ASSERT_NO_FATAL_FAILURE(endGameScoring(1000));
    press(PAD_DPAD_RIGHT);
    press(PAD_A);
    press(PAD_A);
    EXPECT_STREQ(highscore.name_buff, "bb");
    press(PAD_START);
    ASSERT_EQ(gamestate_current(), GAMESTATE_HIGHSCORE);

    ASSERT_NO_FATAL_FAILURE(endGameScoring(2000));
    EXPECT_STREQ(highscore.name_buff, "bb");
    EXPECT_STREQ(letter_picker_selected().label, "a") << "each entry starts on the first letter";
    press(PAD_A);
    EXPECT_STREQ(highscore.name_buff, "a") << "replaced, not added to";
    press(PAD_DPAD_UP);
    press(PAD_DPAD_RIGHT);
    ASSERT_STREQ(letter_picker_selected().label, "ok");
    press(PAD_A);
    ASSERT_EQ(gamestate_current(), GAMESTATE_HIGHSCORE);
    EXPECT_STREQ(highscore_table[0].name, "a");

    ASSERT_NO_FATAL_FAILURE(endGameScoring(3000));
    const int cancelled_score = score;
    press(PAD_DPAD_DOWN);
    press(PAD_A);
    EXPECT_STREQ(highscore.name_buff, "n");
    press(PAD_BACK);
    EXPECT_EQ(gamestate_current(), GAMESTATE_HIGHSCORE);
    EXPECT_STREQ(highscore_table[0].name, "a") << "the name the entry started with";
    EXPECT_EQ(highscore_table[0].score, cancelled_score);
    EXPECT_STREQ(highscore_table[1].name, "a");
    EXPECT_STREQ(highscore_table[2].name, "bb");
}

// Without a pad the picker is neither shown nor drawn, and the keyboard enters the name; a
// pad's button pressed during the entry shows it.
TEST_F(PadNameEntry, AKeyboardOnlyEntryShowsNoPicker) {
    ASSERT_EQ(kl_pad_count(), 0);
    ASSERT_NO_FATAL_FAILURE(endGameScoring(1000));
    EXPECT_FALSE(letter_picker_shown());
    void *texts[32];
    EXPECT_EQ(screen_texts(GAMESTATE_GAMEOVER, texts, 32), 4) << "title, subtitle, score, prompt";
    drawGameOver();
    EXPECT_FALSE(highlighted(104, 260)) << "no highlight on the first letter";
    tap(HOV_KEY_k);
    tap(HOV_KEY_o);
    EXPECT_STREQ(highscore.name_buff, "ko");

    kl_key_raw_push(HOV_KEY_PAD_DPAD_RIGHT, 1, 0);
    screenFrame();
    EXPECT_TRUE(letter_picker_shown()) << "a pad's button shows it";
    EXPECT_EQ(screen_texts(GAMESTATE_GAMEOVER, texts, 32), 4 + LETTER_PICKER_ROWS);
    EXPECT_STREQ(letter_picker_selected().label, "b") << "and acts";
    drawGameOver();
    EXPECT_TRUE(highlighted(104 + 48, 260)) << "the highlight on b";
    EXPECT_FALSE(highlighted(104, 260));
    tap(HOV_KEY_RETURN);
    EXPECT_EQ(gamestate_current(), GAMESTATE_HIGHSCORE);
    EXPECT_STREQ(highscore_table[0].name, "ko");
}

// With a pad in, the keyboard types, moves the cursor both ways, deletes, erases and
// accepts as before; its arrows move the text cursor, not the picker.
TEST_F(PadNameEntry, TheKeyboardStillTypesWithAPadConnected) {
    plugPad();
    ASSERT_NO_FATAL_FAILURE(endGameScoring(1000));
    ASSERT_TRUE(letter_picker_shown());
    struct Step {
        unsigned int key;
        const char *name;
    };
    const Step steps[] = {
        {HOV_KEY_a, "a"},         {HOV_KEY_b, "ab"},      {HOV_KEY_LEFT, "ab"},
        {HOV_KEY_c, "acb"},       {HOV_KEY_DELETE, "ac"}, {HOV_KEY_LEFT, "ac"},
        {HOV_KEY_BACKSPACE, "c"}, {HOV_KEY_RIGHT, "c"},   {HOV_KEY_z, "cz"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << "key " << s.key);
        tap(s.key);
        EXPECT_STREQ(highscore.name_buff, s.name);
        EXPECT_STREQ(letter_picker_selected().label, "a") << "the picker stays";
    }
    press(PAD_DPAD_RIGHT);
    press(PAD_A);
    EXPECT_STREQ(highscore.name_buff, "czb") << "the pad types where the keyboard left the cursor";
    tap(HOV_KEY_RETURN);
    EXPECT_EQ(gamestate_current(), GAMESTATE_HIGHSCORE);
    EXPECT_STREQ(highscore_table[0].name, "czb");
}

}  // namespace
