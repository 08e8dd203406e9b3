// The keyboard's name entry after a game that ends while the player fires: no key of the last
// moments of play, nor of the screen's first moments, types into the name or leaves, and keys
// still held do nothing when let go; afterwards the characters the layout typed (shifted
// symbols, umlauts, é, a blank) are the name, in the table and on the highscore screen. The
// field shows a box and a cursor. Keys go the real road: the event queue, the input poll,
// the state machine's key maps.
#include "game_fixture.h"
#include "gl_support.h"
#include "highscore.h"
#include "input.h"
#include "input_support.h"
#include "kelvo.h"
#include "menu.h"
#include "play_driver.h"
#include "quorvane.h"
#include "temp_dir.h"
#include "test_support.h"
#include "text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

constexpr unsigned int X_POSITION = HOV_KEY_SCANCODE_BASE + 27;  // where US keyboards print x: fire

// One frame of the screen shown, as the game's loop runs it.
void screenFrame() {
    inputPoll();
    gamestate_frame();
}

// A key as the platform reports it with character translation on: its code, the character
// the layout typed with it, its position. Down in one frame, up in the next.
struct Typed {
    unsigned int keysym, unicode, scancode;
};

void typeKeys(const std::vector<Typed> &keys) {
    for (const Typed &k : keys) {
        testsupport::pushKey(HOV_EVENT_TYPE_KEYDOWN, k.keysym, k.unicode, k.scancode);
        screenFrame();
        testsupport::pushKey(HOV_EVENT_TYPE_KEYUP, k.keysym, 0, k.scancode);
        screenFrame();
    }
}

void holdX(bool down) {
    testsupport::pushKey(down ? HOV_EVENT_TYPE_KEYDOWN : HOV_EVENT_TYPE_KEYUP, HOV_KEY_x, down ? 'x' : 0, X_POSITION);
}

void drawGameOver() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    kl_render_begin();
    gameover_render();
    kl_render_end();
}

bool lit(int x, int y) {
    const std::array<int, 3> p = testsupport::pixel(x, y);
    return p[0] + p[1] + p[2] > 150;
}

class NameEntry : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(testsupport::openWindow());
        ASSERT_TRUE(testsupport::loadGameFonts());
        platform = kl_platform_get();
        menu_init();
        testsupport::LevelGrid grid(160, 30, 2);  // no ground: the player falls out
        ASSERT_TRUE(testsupport::enterPlayDir(grid, testsupport::buildDir()));
        testsupport::loadGame();
    }

    void SetUp() override {
        testsupport::drainEvents();
        inputPoll();
        kl_key_raw_clear();
        const std::string table = std::string(kelvo->fs.write_dir) + "/highscore.txt";
        ASSERT_TRUE(testsupport::insideTempDir(table)) << table;
        ASSERT_TRUE(testsupport::removeInsideTempDir(table));
        highscore_init();
    }

    // A game that ends with `points` while fire is held and hammered, with Return (pause)
    // pressed in the last frame of play; x stays held onto the game-over screen.
    static void dieWhileFiring(int points) {
        gamestate(GAMESTATE_MENU);
        ASSERT_TRUE(testsupport::beginPlay(1));
        score = points;
        holdX(true);
        for (int i = 0; i < 300 && gamestate_current() == GAMESTATE_GAME; i++) {
            if (i % 6 == 5) {
                holdX(false);
                testsupport::playFrame();
                holdX(true);
            }
            testsupport::playFrame();
        }
        ASSERT_EQ(gamestate_current(), GAMESTATE_GAMEOVER);
    }

    // A name entered and accepted, so the next entry offers it.
    static void enterName(const std::vector<Typed> &keys) {
        testsupport::framesUntilGameOverTakesKeys(screenFrame);
        typeKeys(keys);
        typeKeys({{HOV_KEY_RETURN, 0, 0}});
        ASSERT_EQ(gamestate_current(), GAMESTATE_HIGHSCORE);
    }
};

TEST_F(NameEntry, KeysOfTheLastMomentsOfPlayNeitherTypeNorLeave) {
    ASSERT_NO_FATAL_FAILURE(dieWhileFiring(1000));
    ASSERT_NO_FATAL_FAILURE(enterName({{HOV_KEY_b, 'b', 0}, {HOV_KEY_o, 'o', 0}, {HOV_KEY_b, 'b', 0}}));
    ASSERT_STREQ(highscore_table[0].name, "bob");

    ASSERT_NO_FATAL_FAILURE(dieWhileFiring(2000));
    EXPECT_STREQ(highscore.name_buff, "bob") << "the name offered";
    // The first moments (as far as the test is sure to be in them): fire hammered, Return
    // and Escape, a letter typed; x stays held.
    const unsigned int start = kl_time_get();
    while (kl_time_get() - start < GAMEOVER_KEYS_AFTER_MS - 150) {
        ASSERT_FALSE(gameover_takes_keys());
        typeKeys({{HOV_KEY_RETURN, 0, 0}, {HOV_KEY_ESCAPE, 0, 0}, {HOV_KEY_q, 'q', 0}});
        holdX(false);
        screenFrame();
        holdX(true);
        screenFrame();
    }
    EXPECT_EQ(gamestate_current(), GAMESTATE_GAMEOVER) << "neither Return nor Escape left";
    testsupport::framesUntilGameOverTakesKeys(screenFrame);
    EXPECT_GE(kl_time_get() - start, GAMEOVER_KEYS_AFTER_MS - 150);
    EXPECT_STREQ(highscore.name_buff, "bob") << "nothing typed";
    for (int i = 0; i < 10; i++)
        screenFrame();
    holdX(false);  // held since play: let go, it types nothing
    screenFrame();
    screenFrame();
    EXPECT_STREQ(highscore.name_buff, "bob");
    EXPECT_EQ(gamestate_current(), GAMESTATE_GAMEOVER);

    // Now the player types, on a German layout: Shift+1 is !, Shift+7 is /, the umlaut keys
    // have no code of their own (512 plus the scancode), é comes from a dead key and e.
    constexpr unsigned int UE = HOV_KEY_UNTRANSLATED_BASE + 47, DEAD = HOV_KEY_UNTRANSLATED_BASE + 46;
    typeKeys({{HOV_KEY_LSHIFT, 0, 0},
              {HOV_KEY_j, 'J', 0},
              {UE, 0xFC, 0},
              {HOV_KEY_1, '!', 0},
              {HOV_KEY_SPACE, ' ', 0},
              {DEAD, 0, 0},
              {HOV_KEY_e, 0xE9, 0},
              {HOV_KEY_7, '/', 0},
              {0, 0x20AC, 0}});
    const char *typed = "J\xC3\xBC! \xC3\xA9/\xE2\x82\xAC";
    EXPECT_STREQ(highscore.name_buff, typed);
    typeKeys({{HOV_KEY_RETURN, 0, 0}});
    ASSERT_EQ(gamestate_current(), GAMESTATE_HIGHSCORE);
    EXPECT_STREQ(highscore_table[0].name, typed);
    EXPECT_GE(highscore_table[0].score, 2000);

    // On the table's screen: one quad for each character but the blank.
    void *texts[16];
    ASSERT_GE(highscore_texts(texts, 16), 3);
    EXPECT_EQ(static_cast<TEXT_SURFACE *>(highscore.row_name[0])->index, 6);
}

// A name opening with a character beyond ASCII is kept; an empty one still becomes the default.
TEST_F(NameEntry, ANameOpeningWithAnAccentIsKept) {
    ASSERT_NO_FATAL_FAILURE(dieWhileFiring(1000));
    holdX(false);
    ASSERT_NO_FATAL_FAILURE(enterName({{0, 0xE9, 0}, {HOV_KEY_l, 'l', 0}, {HOV_KEY_a, 'a', 0}}));
    EXPECT_STREQ(highscore_table[0].name, "\xC3\xA9la");

    ASSERT_NO_FATAL_FAILURE(dieWhileFiring(2000));
    holdX(false);
    ASSERT_NO_FATAL_FAILURE(enterName({{HOV_KEY_BACKSPACE, 0, 0}}));
    EXPECT_STREQ(highscore_table[0].name, "zibu.");
}

// The field: a box around it from the first frame, and a cursor at the caret once typing has
// begun (the offered name is shown selected).
TEST_F(NameEntry, TheFieldShowsABoxAndACursor) {
    ASSERT_NO_FATAL_FAILURE(dieWhileFiring(1000));
    holdX(false);
    screenFrame();
    drawGameOver();
    EXPECT_TRUE(lit(300, 198)) << "the box's top, above the text's rows";
    EXPECT_TRUE(lit(300, 242)) << "its bottom, below them";
    EXPECT_TRUE(lit(87, 215)) << "its left side";
    EXPECT_TRUE(lit(513, 215)) << "its right side";
    EXPECT_FALSE(lit(300, 215)) << "nothing inside an empty field but the cursor";
    EXPECT_TRUE(lit(102, 215)) << "the cursor before the first character";

    testsupport::framesUntilGameOverTakesKeys(screenFrame);
    typeKeys({{HOV_KEY_a, 'a', 0}, {HOV_KEY_b, 'b', 0}});
    drawGameOver();
    const int caret = 100 + 2 + kl_font_string_w(font.vectroid, "ab");
    EXPECT_TRUE(lit(caret, 215)) << "the cursor after the two letters";
    EXPECT_FALSE(lit(caret + 20, 215));
    typeKeys({{HOV_KEY_RETURN, 0, 0}});
    ASSERT_EQ(gamestate_current(), GAMESTATE_HIGHSCORE);
}

}  // namespace
