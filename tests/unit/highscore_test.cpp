// The highscore table: who enters it and where, the exact bytes of its file, reading it
// back, damaged files, a save that cannot be written, and two games saving at once. The
// table is written into the file layer's write directory under the test's fresh
// XDG_DATA_HOME, one directory per test.
#include "gl_support.h"
#include "highscore.h"
#include "hov.h"
#include "input.h"
#include "input_support.h"
#include "kelvo.h"
#include "lock_holder.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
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

constexpr unsigned int KEY_CANCEL = HOV_KEY_LCTRL;  // button a under the default key map

struct Entry {
    int score;
    std::string name;
};

// While alive, a file written by this process cannot grow past `bytes`: the write fails
// (the signal that would end the process is ignored meanwhile).
struct FileSizeLimit {
    rlimit old{};
    void (*old_handler)(int) = nullptr;

    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old);
        old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = old;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
    }
};

class Highscores : public testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        std::string name = std::string("hs-") + testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_NE(kl_init_partial(name.c_str()), nullptr);
        dir = kelvo->fs.write_dir;
        // Files under it are removed below: it must be this process's own, never a real one.
        ASSERT_TRUE(testsupport::insideTempDir(dir)) << dir;
    }

    std::string file() const { return readFile(dir + "/highscore.txt"); }

    // Starts the table from a file holding `text` (none for nullptr); the result of the load.
    int load(const char *text) { return text ? load(std::string(text)) : highscore_init(); }
    int load(const std::string &bytes) {
        writeFile(dir + "/highscore.txt", bytes);
        return highscore_init();
    }

    // Names in the write directory.
    std::set<std::string> writeDirEntries() const {
        std::set<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(dir))
            names.insert(e.path().filename().string());
        return names;
    }

    static void expectTable(const std::vector<Entry> &want) {
        for (int i = 0; i < HIGHSCORE_ENTRIES; i++) {
            const Entry w = i < static_cast<int>(want.size()) ? want[i] : Entry{0, ""};
            EXPECT_EQ(highscore_table[i].score, w.score) << "entry " << i;
            EXPECT_EQ(std::string(highscore_table[i].name), w.name) << "entry " << i;
        }
    }
};

TEST_F(Highscores, FirstRunIsSilentAndStartsEmpty) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(load(nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no table yet is the normal first run";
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

// A name is the rest of its line: blanks inside it survive every later save and start.
TEST_F(Highscores, ANameWithBlanksSurvivesTheNextSaveAndStart) {
    load(nullptr);
    highscore_add(1234, "Zax Cruz");
    EXPECT_EQ(file(), "1234 Zax Cruz\n");
    highscore_add(99, "b  c");
    EXPECT_EQ(file(), "1234 Zax Cruz\n99 b  c\n") << "the save reads the table on disk again";
    expectTable({{1234, "Zax Cruz"}, {99, "b  c"}});
    load(nullptr);
    expectTable({{1234, "Zax Cruz"}, {99, "b  c"}});
    // Blanks around a name would not read back, so the table never holds them.
    highscore_add(50, "  pad  ");
    expectTable({{1234, "Zax Cruz"}, {99, "b  c"}, {50, "pad"}});
    EXPECT_EQ(file(), "1234 Zax Cruz\n99 b  c\n50 pad\n");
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
        {"scores are decimal", "0x10 hex\n010 ten\n", {{10, "ten"}}},
        {"a score running into letters", "12abc\n7 ok\n", {{7, "ok"}}},
        {"the name is the rest of the line", "8  two  blanks \t\r\n", {{8, "two  blanks"}}},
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

// A table that is there but cannot be read is no first run: one warning, and the file stays
// as it was until a save sets it aside.
TEST_F(Highscores, AnUnreadableTableWarnsAtStartAndStays) {
    struct Case {
        const char *what;
        std::function<void(const std::string &)> make;
    };
    const std::string garbage("\x01\x02\xFF\x00garbage\n", 12);
    const Case cases[] = {
        {"no line parses", [&](const std::string &path) { writeFile(path, garbage); }},
        {"a directory at the name", [](const std::string &path) { std::filesystem::create_directory(path); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(testsupport::removeInsideTempDir(dir + "/highscore.txt"));
        c.make(dir + "/highscore.txt");
        testing::internal::CaptureStderr();
        EXPECT_EQ(highscore_init(), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Unable to open highscore table\n");
        expectTable({});
        if (std::filesystem::is_directory(dir + "/highscore.txt"))
            EXPECT_TRUE(std::filesystem::is_empty(dir + "/highscore.txt"));
        else
            EXPECT_EQ(file(), garbage);
    }
    ASSERT_TRUE(testsupport::removeInsideTempDir(dir + "/highscore.txt"));
}

TEST_F(Highscores, AFailedSaveSaysSoAndKeepsTheTableAndTheOldFile) {
    const std::string a(31, 'a'), b(31, 'b');
    const std::string old_file = "500 " + a + "\n400 " + b + "\n";
    load(old_file);
    EXPECT_EQ(highscore.save_failed, 0);
    {
        // Files cannot grow past 100 bytes, for root too: the new table (about 110 bytes)
        // does not fit, the captured error line does.
        FileSizeLimit limit(100);
        testing::internal::CaptureStderr();
        highscore_add(60, std::string(31, 'k').c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Unable to save highscore table\n");
        EXPECT_EQ(highscore.save_failed, 1) << "the screens say so";
        testing::internal::CaptureStderr();
        EXPECT_EQ(highscore_save(0), 0);
        testing::internal::GetCapturedStderr();
    }
    expectTable({{500, a}, {400, b}, {60, std::string(31, 'k')}});
    EXPECT_EQ(file(), old_file) << "the old file is untouched";
    std::set<std::string> left = writeDirEntries();
    left.erase("highscore.lock");
    EXPECT_EQ(left, std::set<std::string>({"highscore.txt"})) << "no temporary file is left behind";

    // Writable again: the next entry saves the whole table.
    highscore_add(70, "next");
    EXPECT_EQ(file(), old_file + "70 next\n60 " + std::string(31, 'k') + "\n");
    EXPECT_EQ(highscore.save_failed, 0) << "saved after all";
    EXPECT_EQ(highscore_save(0), 1);
}

TEST_F(Highscores, ASaveDoesNotFollowALinkAtAFixedSpareName) {
    const std::string victim = testsupport::tempDir() + "/victim.txt";
    writeFile(victim, "not a table");
    std::filesystem::create_symlink(victim, dir + "/highscore.txt.new");
    load(nullptr);
    highscore_add(5, "five");
    EXPECT_EQ(readFile(victim), "not a table");
    EXPECT_EQ(file(), "5 five\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/highscore.txt.new"));
    ASSERT_TRUE(testsupport::removeInsideTempDir(dir + "/highscore.txt.new"));
}

TEST_F(Highscores, ATableThatCannotBeReadIsMovedAsideNotReplaced) {
    struct Case {
        const char *what;
        std::function<void(const std::string &)> make;
    };
    const std::string garbage("\x01\x02\xFF\x00garbage\n\x7F", 13);
    const Case cases[] = {
        {"no line parses", [&](const std::string &path) { writeFile(path, garbage); }},
        {"a directory at the name",
         [](const std::string &path) {
             std::filesystem::create_directory(path);
             writeFile(path + "/inside", "inside");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(testsupport::removeInsideTempDir(dir + "/highscore.txt"));
        ASSERT_TRUE(testsupport::removeInsideTempDir(dir + "/highscore.txt.damaged"));
        c.make(dir + "/highscore.txt");
        testing::internal::CaptureStderr();
        highscore_init();
        highscore_add(7, "seven");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Warning: Damaged highscore table moved to highscore.txt.damaged\n"), std::string::npos)
            << err;
        EXPECT_EQ(file(), "7 seven\n");
        if (std::filesystem::is_directory(dir + "/highscore.txt.damaged"))
            EXPECT_EQ(readFile(dir + "/highscore.txt.damaged/inside"), "inside");
        else
            EXPECT_EQ(readFile(dir + "/highscore.txt.damaged"), garbage);
    }
    // A second damaged table is set aside beside the first, which stays as it was.
    writeFile(dir + "/highscore.txt", "second damage");
    testing::internal::CaptureStderr();
    highscore_add(6, "six");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("moved to highscore.txt.damaged.1\n"), std::string::npos) << err;
    EXPECT_EQ(readFile(dir + "/highscore.txt.damaged.1"), "second damage");
    EXPECT_EQ(readFile(dir + "/highscore.txt.damaged/inside"), "inside") << "the last case's, a directory";
    EXPECT_EQ(file(), "6 six\n");
    ASSERT_TRUE(testsupport::removeInsideTempDir(dir + "/highscore.txt.damaged.1"));

    // An empty table is no damage: nothing to keep, nothing said.
    ASSERT_TRUE(testsupport::removeInsideTempDir(dir + "/highscore.txt.damaged"));
    load("\n\n");
    testing::internal::CaptureStderr();
    highscore_add(8, "eight");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(std::filesystem::exists(dir + "/highscore.txt.damaged"));
}

// While alive, the process works in `dir`; the working directory it had before comes back.
struct WorkingDir {
    std::filesystem::path old = std::filesystem::current_path();
    explicit WorkingDir(const std::string &dir) { std::filesystem::current_path(dir); }
    ~WorkingDir() { std::filesystem::current_path(old); }
};

// A table the write dir holds is the one read and shown, or none: a stray copy in the working
// dir never stands in for one that cannot be read, nor is it saved over it; such a table is
// set aside as a damaged one is. Root reads a file of mode 000 all the same, so for root that
// case is left out and a directory in the table's place is what cannot be read.
TEST_F(Highscores, AStrayCopyNeverStandsInForTheWriteDirsTable) {
    const std::string work = testsupport::tempDir() + "/work";
    std::filesystem::create_directories(work);
    WorkingDir in(work);
    const std::string stray = "900 stray\n";
    writeFile(work + "/highscore.txt", stray);
    const std::string table = dir + "/highscore.txt";
    using std::filesystem::perms;
    struct Case {
        const char *what;
        std::function<void()> make;
        std::vector<Entry> shown;
        std::string saved;
        bool set_aside;
    };
    const Case cases[] = {
        {"a table that reads", [&] { writeFile(table, "500 real\n"); }, {{500, "real"}}, "500 real\n7 seven\n", false},
        {"a table of mode 000",
         [&] {
             writeFile(table, "500 real\n");
             std::filesystem::permissions(table, perms::none);
         },
         {},
         "7 seven\n",
         true},
        {"a directory at the name",
         [&] {
             std::filesystem::create_directory(table);
             writeFile(table + "/inside", "inside");
         },
         {},
         "7 seven\n",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (geteuid() == 0 && std::string(c.what) == "a table of mode 000") {
            std::printf("Left out for root, who reads a file of mode 000: %s\n", c.what);
            continue;
        }
        ASSERT_TRUE(testsupport::removeInsideTempDir(table));
        ASSERT_TRUE(testsupport::removeInsideTempDir(dir + "/highscore.txt.damaged"));
        c.make();
        testing::internal::CaptureStderr();
        EXPECT_EQ(highscore_init(), c.set_aside ? 0 : 1);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.set_aside ? "Warning: Unable to open highscore table\n" : "");
        expectTable(c.shown);
        testing::internal::CaptureStderr();
        highscore_add(7, "seven");
        err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(file(), c.saved);
        EXPECT_EQ(highscore.save_failed, 0);
        if (c.set_aside) {
            EXPECT_EQ(err, "Warning: Damaged highscore table moved to highscore.txt.damaged\n");
            const std::string aside = dir + "/highscore.txt.damaged";
            if (std::filesystem::is_directory(aside)) {
                EXPECT_EQ(readFile(aside + "/inside"), "inside");
            } else {
                std::filesystem::permissions(aside, perms::owner_read | perms::owner_write);
                EXPECT_EQ(readFile(aside), "500 real\n");
            }
        }
        EXPECT_EQ(readFile(work + "/highscore.txt"), stray) << "the copy is only read";
    }
}

// A table that may be read but not written (a read-only file, or one on a read-only disk)
// is still the table: read at start-up, and replaced whole by the next save.
TEST_F(Highscores, AReadOnlyTableIsReadAndReplaced) {
    load("500 real\n");
    std::filesystem::permissions(dir + "/highscore.txt", std::filesystem::perms::owner_read);
    testing::internal::CaptureStderr();
    EXPECT_EQ(highscore_init(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    expectTable({{500, "real"}});
    highscore_add(7, "seven");
    EXPECT_EQ(file(), "500 real\n7 seven\n");
}

// Two games, each saving its own scores while the other does (a save meeting the other's
// lock waits in the frames after); the table on disk ends up the best five of both. Each
// game runs in a child process of its own.
TEST_F(Highscores, TwoGamesSavingAtOnceBothKeepTheirScores) {
    load(nullptr);
    pid_t games[2];
    for (int g = 0; g < 2; g++) {
        games[g] = fork();
        ASSERT_GE(games[g], 0);
        if (games[g] == 0) {
            for (int score = 1 + g; score <= 60; score += 2) {
                highscore_add(score, g ? "even" : "odd");
                // The frames after it, until the save had the lock.
                while (highscore_save_pending()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    highscore_frame();
                }
            }
            _exit(0);  // the parent owns the temporary directory and its removal
        }
    }
    for (pid_t game : games) {
        int status = 0;
        ASSERT_EQ(waitpid(game, &status, 0), game);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(file(), "60 even\n59 odd\n58 even\n57 odd\n56 even\n");

    // This game's next score is ranked among what both saved.
    highscore_add(57, "third");
    EXPECT_EQ(file(), "60 even\n59 odd\n58 even\n57 odd\n57 third\n");
    expectTable({{60, "even"}, {59, "odd"}, {58, "even"}, {57, "odd"}, {57, "third"}});
}

// Another program holding the lock: a save neither waits for it nor fails at once. It is
// tried again in each frame, fails as any save can once it has waited 2 s, and the entry
// stays in the table and goes to disk with the next save after the lock is let go.
TEST_F(Highscores, ASaveWaitsForAHeldLockAcrossFramesThenGivesUp) {
    using Clock = std::chrono::steady_clock;
    load("500 old\n");
    auto holder = std::make_unique<testsupport::LockHolder>(dir + "/highscore.lock", 20000);
    ASSERT_TRUE(holder->held());

    const Clock::time_point began = Clock::now();
    testing::internal::CaptureStderr();
    highscore_add(60, "held");
    EXPECT_LT(Clock::now() - began, std::chrono::milliseconds(200)) << "the frame goes on";
    EXPECT_EQ(highscore_save_pending(), 1);
    EXPECT_EQ(highscore.save_failed, 0) << "not failed yet";
    expectTable({{500, "old"}, {60, "held"}});

    int frames = 0;
    while (highscore_save_pending() && Clock::now() - began < std::chrono::seconds(10)) {
        highscore_frame();
        frames++;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    const auto waited = Clock::now() - began;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Unable to save highscore table\n");
    EXPECT_EQ(highscore_save_pending(), 0);
    EXPECT_GE(waited, std::chrono::milliseconds(1950));
    EXPECT_LT(waited, std::chrono::milliseconds(5000));
    EXPECT_GT(frames, 20) << "each frame took a step and went on";
    EXPECT_EQ(highscore.save_failed, 1) << "the screens say \"highscore not saved\"";
    expectTable({{500, "old"}, {60, "held"}});
    EXPECT_EQ(file(), "500 old\n");

    // A save that may wait gives up in its time too.
    const Clock::time_point again = Clock::now();
    testing::internal::CaptureStderr();
    EXPECT_EQ(highscore_save(300), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_GE(Clock::now() - again, std::chrono::milliseconds(250));
    EXPECT_LT(Clock::now() - again, std::chrono::milliseconds(2000));

    holder->release();
    highscore_add(50, "later");
    EXPECT_EQ(highscore_save_pending(), 0) << "the lock was free: saved at once";
    EXPECT_EQ(highscore.save_failed, 0);
    EXPECT_EQ(file(), "500 old\n60 held\n50 later\n");
}

// A game that ends with entries not on disk yet (its save still waiting, or failed) tries
// them once more as it exits. The game is a child process; the lock's holder another.
TEST_F(Highscores, AGameEndingWithUnsavedEntriesTriesThemOnceMore) {
    load(nullptr);
    for (bool let_go : {true, false}) {
        SCOPED_TRACE(let_go ? "the lock let go before the end" : "the lock held to the end");
        ASSERT_TRUE(testsupport::removeInsideTempDir(dir + "/highscore.txt"));
        testsupport::LockHolder holder(dir + "/highscore.lock", 20000);
        ASSERT_TRUE(holder.held());
        int added[2], go[2];
        ASSERT_EQ(pipe(added), 0);
        ASSERT_EQ(pipe(go), 0);
        pid_t game = fork();
        ASSERT_GE(game, 0);
        if (game == 0) {
            close(added[0]);
            close(go[1]);
            highscore_add(70, "quit");
            char pending = static_cast<char>(highscore_save_pending());
            char byte = 0;
            if (write(added[1], &pending, 1) != 1 || read(go[0], &byte, 1) < 0)
                _exit(3);
            std::exit(0);  // as the game ends: what it registered to run at exit runs
        }
        close(added[1]);
        close(go[0]);
        char pending = 0;
        EXPECT_EQ(read(added[0], &pending, 1), 1);
        EXPECT_EQ(pending, 1) << "the save waits for the lock";
        if (let_go)
            holder.release();
        const auto ending = std::chrono::steady_clock::now();
        close(go[1]);
        int status = 0;
        for (int i = 0; i < 1000 && waitpid(game, &status, WNOHANG) == 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (waitpid(game, &status, WNOHANG) == 0) {
            kill(game, SIGKILL);
            waitpid(game, &status, 0);
            ADD_FAILURE() << "the game did not end";
        }
        EXPECT_LT(std::chrono::steady_clock::now() - ending, std::chrono::seconds(3)) << "the last try is brief";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        close(added[0]);
        EXPECT_EQ(file(), let_go ? "70 quit\n" : "");
    }
}

// Saves cut short (a game killed while saving) leave their new files beside the table.
// Start-up removes those of its own saves' pattern that are older than a minute, and only
// those: a young one may belong to a save running now, other names are not a save's. It
// does so under the lock, and while another program holds it, start-up goes on without.
TEST_F(Highscores, StartUpRemovesWhatKilledSavesLeftBehind) {
    load("500 old\n");
    // Games killed while they save, again and again: whatever they leave is a save's.
    for (int kill_at_us = 0; kill_at_us < 4000; kill_at_us += 40) {
        pid_t game = fork();
        ASSERT_GE(game, 0);
        if (game == 0) {
            for (int score = 1;; score++)
                highscore_add(score, "killed");
        }
        std::this_thread::sleep_for(std::chrono::microseconds(kill_at_us));
        kill(game, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(game, &status, 0), game);
    }
    const auto two_minutes_ago = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2);
    std::set<std::string> left;
    for (const std::string &name : writeDirEntries())
        if (name.rfind("highscore.txt.", 0) == 0) {
            std::filesystem::last_write_time(dir + "/" + name, two_minutes_ago);
            left.insert(name);
        }
    std::printf("Killed saves left %zu files\n", left.size());

    const std::vector<std::string> stale = {"highscore.txt.a1B2c3", "highscore.txt.ZZZZZZ"};
    const std::vector<std::string> kept = {
        "highscore.txt.damaged", "highscore.txt.damaged.1", "highscore.txt.abc",
        "highscore.txt.abcdefg", "settings.txt.abcdef",     "highscore.txtXabcdef",
    };
    for (const std::string &name : stale)
        writeFile(dir + "/" + name, "9 stale\n");
    for (const std::string &name : kept)
        writeFile(dir + "/" + name, "kept");
    for (const std::string &name : writeDirEntries())
        if (name != "highscore.txt" && name != "highscore.lock")
            std::filesystem::last_write_time(dir + "/" + name, two_minutes_ago);
    writeFile(dir + "/highscore.txt.y0ung1", "a save running now");

    {
        // Held by another program: start-up does not wait for it, and leaves them.
        testsupport::LockHolder holder(dir + "/highscore.lock", 20000);
        ASSERT_TRUE(holder.held());
        const auto began = std::chrono::steady_clock::now();
        highscore_init();
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(1));
        for (const std::string &name : stale)
            EXPECT_TRUE(std::filesystem::exists(dir + "/" + name)) << name;
    }
    EXPECT_EQ(highscore_init(), 1);
    std::set<std::string> want = {"highscore.txt", "highscore.lock", "highscore.txt.y0ung1"};
    want.insert(kept.begin(), kept.end());
    EXPECT_EQ(writeDirEntries(), want);
    EXPECT_EQ(highscore_table[0].score, file().empty() ? 0 : std::atoi(file().c_str())) << "the table is whole";
}

// The screen reads the keys pressed this frame, whatever buttons the key map makes of them.
TEST_F(Highscores, TheScreensHandlerLeavesOnReturnOrEscape) {
    load(nullptr);
    KELVO_MOUSE mouse{};
    struct Case {
        const char *what;
        std::vector<KELVO_RAW_KEY> raw;  // pushed in this order, so the last is the newest
        bool start_button;
        GAMESTATE after;
    };
    const std::vector<Case> cases = {
        {"Return", {{HOV_KEY_RETURN, 1, 13, 0}}, false, GAMESTATE_MENU},
        {"Escape", {{HOV_KEY_ESCAPE, 1, 27, 0}}, false, GAMESTATE_MENU},
        {"the keypad's Enter", {{HOV_KEY_KP_ENTER, 1, 0, 0}}, false, GAMESTATE_MENU},
        {"other keys",
         {{HOV_KEY_F1, 1, 0, 0}, {HOV_KEY_x, 1, 'x', 0}, {HOV_KEY_2, 1, '2', 0}},
         false,
         GAMESTATE_HIGHSCORE},
        {"a Return let go", {{HOV_KEY_RETURN, 2, 0, 0}}, false, GAMESTATE_HIGHSCORE},
        {"the start button without a key", {}, true, GAMESTATE_HIGHSCORE},
        {"Return after other keys", {{HOV_KEY_z, 1, 'z', 0}, {HOV_KEY_RETURN, 1, 13, 0}}, false, GAMESTATE_MENU},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kl_key_raw_clear();
        for (const KELVO_RAW_KEY &k : c.raw)
            kl_key_raw_push(k.keysym, k.action, k.unicode);
        KELVO_KEYS keys = kl_keys_zero();
        keys.start = c.start_button;
        state_now = GAMESTATE_HIGHSCORE;
        highscore_handle(&keys, &mouse);
        EXPECT_EQ(state_now, c.after);
        EXPECT_EQ(kl_key_raw_pop().action, 0) << "every key taken";
    }
}

// The highscore screen's texts: title, a name and a score per entry, and the notice while
// the last save failed.
TEST_F(Highscores, TheScreenHasATextPerNameAndScore) {
    load("300 ann\n200 bob\n");
    void *texts[16];
    EXPECT_EQ(highscore_texts(texts, 16), 5);
    EXPECT_EQ(texts[0], highscore.title);
    EXPECT_EQ(texts[1], highscore.row_name[0]);
    EXPECT_EQ(texts[4], highscore.row_score[1]);
    highscore.save_failed = 1;
    EXPECT_EQ(highscore_texts(texts, 16), 6);
    EXPECT_EQ(texts[5], highscore.not_saved);
    EXPECT_EQ(highscore_texts(texts, 2), 2) << "never more than room";
}

// The name entry, driven as the game-over screen drives it, one frame at a time. Keys arrive
// as platform events; under the default key map left control is button a (cancel).
class NameEntry : public Highscores {
protected:
    void SetUp() override {
        Highscores::SetUp();
        testsupport::headlessPicture();
        static void *vectroid = kl_font_load((testsupport::buildDir() + "/data/vectroid.ttf").c_str(), 32, 512, 512);
        ASSERT_NE(vectroid, nullptr);
        font.vectroid = vectroid;
        load(nullptr);
    }

    // A key pressed in one frame and let go in the next; 1 when the entry finished meanwhile.
    // A finished entry runs no more frames.
    static int tap(int score, unsigned int keysym) {
        int done = 0;
        testsupport::tapKey(keysym, [&] {
            inputPoll();
            if (!done)
                done = highscore_entry_loop(score);
        });
        return done;
    }

    static int type(int score, const char *text) {
        int done = 0;
        for (const char *p = text; *p && !done; p++)
            done = tap(score, static_cast<unsigned char>(*p));
        return done;
    }

    // One whole entry: begun, a first frame, the keys; whether it finished.
    static bool entry(int score, const char *typed, unsigned int last_key) {
        highscore_entry_begin();
        inputPoll();
        if (highscore_entry_loop(score))
            return true;
        return type(score, typed) || tap(score, last_key);
    }
};

TEST_F(NameEntry, EveryNewHighscoreAsksAndStartsWithTheLastName) {
    struct Step {
        const char *what;
        int score;
        const char *typed;
        unsigned int last_key;
        const char *field_starts;  // what the field showed when the entry began
        const char *stored;
    };
    const Step steps[] = {
        {"the first entry starts empty", 50, "xcab", HOV_KEY_RETURN, "", "xcab"},
        {"Return keeps the last name", 60, "", HOV_KEY_RETURN, "xcab", "xcab"},
        {"typing replaces it", 70, "zed", HOV_KEY_RETURN, "xcab", "zed"},
        {"a cancel stores the name the field started with", 80, "nope", KEY_CANCEL, "zed", "zed"},
        {"the cancelled name is not the next start", 90, "", HOV_KEY_RETURN, "zed", "zed"},
        {"Backspace empties it: the default name", 95, "", HOV_KEY_BACKSPACE, "zed", nullptr},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.what);
        highscore_entry_begin();
        EXPECT_STREQ(highscore.name_buff, st.field_starts);
        if (st.stored) {
            EXPECT_TRUE(entry(st.score, st.typed, st.last_key));
            EXPECT_EQ(std::string(highscore_table[0].name), st.stored);
        } else {
            EXPECT_FALSE(entry(st.score, st.typed, st.last_key)) << "Backspace does not finish it";
            EXPECT_TRUE(tap(st.score, HOV_KEY_RETURN));
            EXPECT_EQ(std::string(highscore_table[0].name), "zibu.");
        }
        EXPECT_EQ(highscore_table[0].score, st.score);
    }
    EXPECT_EQ(file(), "95 zibu.\n90 zed\n80 zed\n70 zed\n60 xcab\n");
}

TEST_F(NameEntry, AKeyTypedBeforeTheEntryBeganIsNotTyped) {
    testsupport::setKey('x', true);  // shooting as the player dies
    testsupport::setKey('x', false);
    inputPoll();
    EXPECT_TRUE(entry(10, "", HOV_KEY_RETURN));
    EXPECT_EQ(std::string(highscore_table[0].name), "zibu.") << "nothing typed: the default name";
    // The Return that finished it does not finish the next one.
    highscore_entry_begin();
    inputPoll();
    EXPECT_FALSE(highscore_entry_loop(20));
    EXPECT_FALSE(highscore_entry_loop(20));
    EXPECT_EQ(highscore_table[1].score, 0);
}

}  // namespace
