// The highscore table: who enters it and where, the exact bytes of its file, reading it
// back, damaged files, and a save that cannot be written. The table is written into the
// file layer's write directory under the test's fresh XDG_DATA_HOME, one directory per test.
#include "highscore.h"
#include "kelvo.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// What the game's entry module provides to the screens.
KELVO_PLATFORM platform;
GAME_FONT font;
static GAMESTATE state_now = GAMESTATE_MENU;
void gamestate(GAMESTATE state) {
    state_now = state;
}
GAMESTATE gamestate_current() {
    return state_now;
}

namespace {

using testsupport::readFile;
using testsupport::writeFile;

struct Entry {
    int score;
    std::string name;
};

class Highscores : public testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        std::string name = std::string("hs-") + testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_NE(kl_init_partial(name.c_str()), nullptr);
        dir = kelvo->fs.write_dir;
        std::filesystem::remove(dir + "/highscore.txt");
    }

    std::string file() const { return readFile(dir + "/highscore.txt"); }

    // Starts the table from a file holding `text` (none for nullptr); the result of the load.
    int load(const char *text) { return text ? load(std::string(text)) : highscore_init(); }
    int load(const std::string &bytes) {
        writeFile(dir + "/highscore.txt", bytes);
        return highscore_init();
    }

    static void expectTable(const std::vector<Entry> &want) {
        for (int i = 0; i < HIGHSCORE_ENTRIES; i++) {
            const Entry w = i < static_cast<int>(want.size()) ? want[i] : Entry{0, ""};
            EXPECT_EQ(highscore_table[i].score, w.score) << "entry " << i;
            EXPECT_EQ(std::string(highscore_table[i].name), w.name) << "entry " << i;
        }
    }
};

TEST_F(Highscores, FirstRunWarnsAndStartsEmpty) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(load(nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Unable to open highscore table\n");
    expectTable({});
    EXPECT_EQ(highscore_is_new(1), 1);
    EXPECT_EQ(highscore_is_new(0), 0);
    highscore_add(1, "ann");
    expectTable({{1, "ann"}});
    EXPECT_EQ(file(), "1 ann\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/highscore.txt.new")) << "the new file took the old one's place";
}

TEST_F(Highscores, FullTableTakesOnlyBetterScoresInTheirPlace) {
    EXPECT_EQ(load("500 a\n400 b\n300 c\n200 d\n100 e\n"), 1);
    EXPECT_EQ(highscore_is_new(100), 0) << "equal to the lowest is not new";
    highscore_add(100, "no");
    EXPECT_EQ(file(), "500 a\n400 b\n300 c\n200 d\n100 e\n") << "nothing saved";
    EXPECT_EQ(highscore_is_new(101), 1);
    highscore_add(101, "f");
    expectTable({{500, "a"}, {400, "b"}, {300, "c"}, {200, "d"}, {101, "f"}});
    highscore_add(450, "g");
    expectTable({{500, "a"}, {450, "g"}, {400, "b"}, {300, "c"}, {200, "d"}});
    EXPECT_EQ(file(), "500 a\n450 g\n400 b\n300 c\n200 d\n");
}

TEST_F(Highscores, ANewScoreRanksBelowOlderEqualScores) {
    load("500 a\n300 b\n300 c\n");
    EXPECT_EQ(highscore_is_new(300), 1) << "the table is not full";
    highscore_add(300, "new");
    expectTable({{500, "a"}, {300, "b"}, {300, "c"}, {300, "new"}});
    EXPECT_EQ(file(), "500 a\n300 b\n300 c\n300 new\n");
}

TEST_F(Highscores, ANameWithABlankIsWrittenWholeAndReadBackToTheBlank) {
    load(nullptr);
    highscore_add(1234, "dr zibu");
    EXPECT_EQ(file(), "1234 dr zibu\n");
    load(nullptr);
    expectTable({{1234, "dr"}});
}

TEST_F(Highscores, LongNamesAreCutToTheEntrySize) {
    load(nullptr);
    highscore_add(9, std::string(100, 'n').c_str());
    EXPECT_EQ(std::string(highscore_table[0].name), std::string(31, 'n'));
    // Thirty ASCII letters and a two-byte character do not fit: the character goes whole.
    highscore_add(8, (std::string(30, 'm') + "\xC3\xA9").c_str());
    EXPECT_EQ(std::string(highscore_table[1].name), std::string(30, 'm'));
}

TEST_F(Highscores, DamagedFilesKeepWhatParses) {
    const std::string long_name(40, 'L');
    const std::string long_line = "77 " + std::string(200, 'x') + "\n";
    struct Case {
        const char *what;
        std::string text;
        std::vector<Entry> want;
    };
    const std::vector<Case> cases = {
        {"empty file", "", {}},
        {"only newlines", "\n\n\n\n\n\n", {}},
        {"garbage line between good ones", "300 a\nhello world\n100 c\n", {{300, "a"}, {100, "c"}}},
        {"score without a name", "42\n", {{42, ""}}},
        {"hexadecimal and octal scores", "0x10 hex\n010 oct\n", {{16, "hex"}, {8, "oct"}}},
        {"score out of range", "99999999999 big\n5 ok\n", {{5, "ok"}}},
        {"name longer than an entry", "10 " + long_name + "\n", {{10, std::string(31, 'L')}}},
        {"line longer than the buffer", long_line + "5 next\n", {{77, std::string(31, 'x')}, {5, "next"}}},
        {"carriage returns and tabs", "12\tcr\r\n", {{12, "cr"}}},
        {"no newline at the end", "3 last", {{3, "last"}}},
        {"more than five lines", "6 a\n5 b\n4 c\n3 d\n2 e\n1 f\n", {{6, "a"}, {5, "b"}, {4, "c"}, {3, "d"}, {2, "e"}}},
        {"binary bytes", std::string("\x01\x02\xFF\x00 7 z\n9 nine\n", 16), {{9, "nine"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load(c.text), 1);
        expectTable(c.want);
        for (const HIGHSCORE &e : highscore_table)
            EXPECT_LT(std::strlen(e.name), sizeof e.name);
    }
}

TEST_F(Highscores, AFailedSaveSaysSoAndKeepsTheTableAndTheOldFile) {
    load("50 old\n");
    // A directory where the new file would go: it cannot be opened for writing.
    std::filesystem::create_directory(dir + "/highscore.txt.new");
    testing::internal::CaptureStderr();
    highscore_add(60, "kept");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Unable to save highscore table\n");
    expectTable({{60, "kept"}, {50, "old"}});
    EXPECT_EQ(file(), "50 old\n") << "the old file is untouched";

    // Writable again: the next entry saves the whole table.
    std::filesystem::remove(dir + "/highscore.txt.new");
    highscore_add(70, "next");
    EXPECT_EQ(file(), "70 next\n60 kept\n50 old\n");
}

TEST_F(Highscores, TheScreensHandlerLeavesOnStartOrSelect) {
    load(nullptr);
    KELVO_KEYS keys = kl_keys_zero();
    KELVO_MOUSE mouse{};
    state_now = GAMESTATE_HIGHSCORE;
    keys.a = keys.b = keys.x = keys.y = 1;
    highscore_handle(&keys, &mouse);
    EXPECT_EQ(state_now, GAMESTATE_HIGHSCORE);
    keys = kl_keys_zero();
    keys.start = 1;
    highscore_handle(&keys, &mouse);
    EXPECT_EQ(state_now, GAMESTATE_MENU);
    state_now = GAMESTATE_HIGHSCORE;
    keys = kl_keys_zero();
    keys.select = 1;
    highscore_handle(&keys, &mouse);
    EXPECT_EQ(state_now, GAMESTATE_MENU);
}

}  // namespace
