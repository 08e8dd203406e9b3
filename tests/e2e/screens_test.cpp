// The game's screens end to end: the real quorvane started with a fresh per-user directory,
// keys sent with xdotool, and every check made on what the window shows (where the texts'
// ink lies and how wide it is) or on the files the game wrote. Games that only need to end
// with a score play a level of the test's own in the working directory, which has no ground:
// the player falls off the screen at once.
//
// Texts are white on black; the body font (vectroid) is monospaced, so the width of a line's
// ink tells how many characters it holds. Expected widths come from the font file itself.
#include "game_fixture.h"
#include "game_process.h"
#include "lock_holder.h"
#include "process.h"
#include "test_support.h"
#include "x_screenshot.h"
#include "x_support.h"

#include <gtest/gtest.h>

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::Screenshot;
using testsupport::xInput;

[[maybe_unused]] const bool keys_only_on_test_display = testsupport::skipAllOffTestDisplay();

// ---- reading the picture ----------------------------------------------------------------------

bool ink(const std::array<int, 3> &p) {
    return p[0] + p[1] + p[2] > 300;
}

bool barGreen(const std::array<int, 3> &p) {
    return p[1] > 150 && p[0] < 100 && p[2] < 100;
}

struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive; x1 < x0 when there is no ink
    bool empty() const { return x1 < x0; }
    int width() const { return x1 - x0 + 1; }
};

// The bounding box of the ink in [x0, x1) x [y0, y1).
Box inkBox(const Screenshot &s, int x0, int y0, int x1, int y1) {
    Box b{x1, y1, -1, -1};
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if (ink(s.at(x, y))) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    if (b.x1 < 0)
        return Box{};
    return b;
}

// Runs of inked columns in a band, i.e. the separate glyphs of a monospaced line of digits.
int inkRuns(const Screenshot &s, int x0, int y0, int x1, int y1) {
    int runs = 0;
    bool in = false;
    for (int x = x0; x < x1; x++) {
        bool any = s.count(x, y0, x + 1, y1, ink) > 0;
        if (any && !in)
            runs++;
        in = any;
    }
    return runs;
}

// ---- the body font's measure ----------------------------------------------------------------

// The code points of a UTF-8 text (well-formed, as the tests write it).
std::vector<int> codepoints(const std::string &text) {
    std::vector<int> out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        int cp = n == 1 ? c : c & (0x3F >> (n - 1));
        for (int k = 1; k < n && i + k < text.size(); k++)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(cp);
        i += static_cast<size_t>(n);
    }
    return out;
}

class Font {
public:
    Font() {
        data_ = testsupport::readFile(testsupport::buildDir() + "/data/vectroid.ttf");
        auto *bytes = reinterpret_cast<const unsigned char *>(data_.data());
        ok_ = !data_.empty() && stbtt_InitFont(&info_, bytes, stbtt_GetFontOffsetForIndex(bytes, 0)) != 0;
        if (ok_)
            scale_ = stbtt_ScaleForPixelHeight(&info_, 32.0f);
    }
    bool ok() const { return ok_; }

    // Pixels from the pen's start to the first ink, and the width of the ink, of `text`.
    void measure(const std::string &text, int *left, int *width) const {
        int pen = 0, first = 0, last = 0;
        bool any = false;
        for (int c : codepoints(text)) {
            int adv = 0, lsb = 0, bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
            stbtt_GetCodepointHMetrics(&info_, c, &adv, &lsb);
            stbtt_GetCodepointBitmapBox(&info_, c, scale_, scale_, &bx0, &by0, &bx1, &by1);
            if (bx1 > bx0) {
                if (!any)
                    first = pen + bx0;
                last = pen + bx1;
                any = true;
            }
            pen += static_cast<int>(std::lround(adv * scale_));
        }
        *left = first;
        *width = last - first;
    }

    // Pixels the pen moves over `text`, as the game's own measure counts them.
    int advance(const std::string &text) const {
        int pen = 0;
        for (int c : codepoints(text)) {
            int adv = 0, lsb = 0;
            stbtt_GetCodepointHMetrics(&info_, c, &adv, &lsb);
            pen += static_cast<int>(std::lround(adv * scale_));
        }
        return pen;
    }

    // Pixels from one line of the table to the next: the height and the line gap.
    int lineAdvance() const {
        int ascent = 0, descent = 0, gap = 0;
        stbtt_GetFontVMetrics(&info_, &ascent, &descent, &gap);
        return 32 + static_cast<int>(static_cast<float>(gap) * scale_);
    }

private:
    std::string data_;
    stbtt_fontinfo info_{};
    bool ok_ = false;
    float scale_ = 0;
};

// A text starting at pixel column x, on the rows [y0, y1) and before column x_end, shows
// `text`: its ink begins where the text's first glyph does and is as wide as the text.
void expectLine(const Screenshot &s, const Font &font, int x, int y0, int y1, const std::string &text,
                int x_end = 800) {
    int left = 0, width = 0;
    font.measure(text, &left, &width);
    Box b = inkBox(s, x - 8, y0, x_end, y1);
    ASSERT_FALSE(b.empty()) << "no ink for \"" << text << "\"";
    EXPECT_NEAR(b.x0, x + left, 2) << "start of \"" << text << "\"";
    EXPECT_NEAR(b.width(), width, 3) << "width of \"" << text << "\"";
}

// ---- the screens as they look ---------------------------------------------------------------

// A title in the title font starts near column x within the top 60 rows.
bool titleAt(const Screenshot &s, int x) {
    Box b = inkBox(s, 0, 8, 800, 60);
    return !b.empty() && std::abs(b.x0 - x) <= 4;
}

bool statusBar(const Screenshot &s) {
    return s.count(0, 0, 200, 24, barGreen) > 1000;
}

// The rows of a screen's lines of body text: 32 pixels apart from row 128.
bool linesAt(const Screenshot &s, int x, int second_column, int lines) {
    for (int i = 0; i < lines; i++) {
        int y = 128 + 32 * i;
        // The first text may run on under the second one ("arrow keys:").
        Box line = inkBox(s, 0, y, 800, y + 32);
        Box second = inkBox(s, x + second_column + 4, y, 800, y + 32);
        if (line.empty() || second.empty() || std::abs(line.x0 - x) > 4)
            return false;
    }
    return inkBox(s, 0, 128 + 32 * lines + 4, 800, 480).empty();
}

bool isMenu(const Screenshot &s) {
    return titleAt(s, 64) && linesAt(s, 192, 64, 5);
}

// The settings screen: its title, and its first row's label at column 48 of row 60.
bool isSettings(const Screenshot &s) {
    Box first = inkBox(s, 0, 60, 800, 90);
    return titleAt(s, 8) && !first.empty() && std::abs(first.x0 - 48) <= 4;
}

bool isInstructions(const Screenshot &s) {
    return titleAt(s, 8) && linesAt(s, 192, 128, 5);
}

bool isHighscore(const Screenshot &s) {
    return titleAt(s, 16) && inkBox(s, 0, 60, 800, 140).empty() && !statusBar(s);
}

bool isPlay(const Screenshot &s) {
    return statusBar(s);
}

bool isPause(const Screenshot &s) {
    return titleAt(s, 8) && !statusBar(s) && !inkBox(s, 0, 300, 800, 480).empty();
}

bool isGameOver(const Screenshot &s) {
    return titleAt(s, 16) && !inkBox(s, 90, 64, 200, 100).empty() && !inkBox(s, 120, 128, 800, 160).empty();
}

// The name entry's prompt on the game-over screen, and the field below it.
bool asksForName(const Screenshot &s) {
    return isGameOver(s) && !inkBox(s, 140, 160, 800, 196).empty();
}

bool selectionDark(const std::array<int, 3> &p) {
    return p[0] > 60 && p[0] < 160 && p[1] < 30 && p[2] < 30;
}

// The highscore screen with at least one entry.
bool isTable(const Screenshot &s) {
    return titleAt(s, 16) && !inkBox(s, 0, 140, 800, 200).empty();
}

// The notice of a failed save: its text at (x, 400).
bool notSavedAt(const Screenshot &s, int x) {
    Box b = inkBox(s, 0, 396, 800, 440);
    return !b.empty() && std::abs(b.x0 - x) <= 6;
}

// A level without ground; the test models. False when they could not be written.
bool writeFallingLevel(const std::string &dir) {
    return testsupport::writeGameData(dir, testsupport::buildDir(), testsupport::LevelGrid(160, 30, 2));
}

// ---- driving the game -----------------------------------------------------------------------

// Inside the fixture: the screen the predicate tells comes within the time.
#define EXPECT_SCREEN(pred, ...)                                                                                       \
    EXPECT_TRUE(pred(waitFor(pred, ##__VA_ARGS__))) << #pred << "\n" << testsupport::readFile(log)

class Screens : public testing::Test {
protected:
    pid_t pid = -1;
    std::string window, log, write_dir;
    Font font;

    void SetUp() override {
        ASSERT_TRUE(font.ok());
        write_dir = std::string(std::getenv("XDG_DATA_HOME")) + "/quorvane";
    }

    void TearDown() override {
        if (pid > 0)
            testsupport::waitGame(pid, 1);  // still running after a failure: ended here
    }

    void start(const std::string &log_name = "game.log", const std::string &workdir = testsupport::tempDir()) {
        log = testsupport::tempDir() + "/" + log_name;
        pid = testsupport::startGame(workdir, log);
        ASSERT_GT(pid, 0);
        window = testsupport::findWindow("^quorvane$");
        if (window.empty()) {
            // Seen on a loaded machine: the window exists but is not reported as viewable yet.
            std::vector<std::string> ids = testsupport::windowsNamed("^quorvane$", false);
            window = ids.empty() ? "" : ids[0];
        }
        ASSERT_FALSE(window.empty()) << testsupport::readFile(log);
        xInput({"windowfocus", "--sync", window});
    }

    // A key held long enough for the game to see it between two frames.
    void key(const std::string &name) { xInput({"keydown", name, "sleep", "0.3", "keyup", name, "sleep", "0.1"}); }

    void type(const std::string &text) { xInput({"type", "--delay", "250", text}); }

    // The game-over screen takes keys only after its first moments; the picture that showed
    // it was taken at most a poll after it appeared.
    static void untilGameOverTakesKeys() { std::this_thread::sleep_for(std::chrono::milliseconds(800)); }

    Screenshot shot() { return testsupport::screenshot(window); }

    // The first picture that passes the test within the time; the last one read otherwise.
    Screenshot waitFor(const std::function<bool(const Screenshot &)> &test, int timeout_ms = 20000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        Screenshot s;
        do {
            s = shot();
            if (!s.empty() && test(s))
                return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        } while (std::chrono::steady_clock::now() < end);
        return s;
    }

    void quit() {
        key("F4");
        EXPECT_EQ(testsupport::waitGame(pid, 30000), 0) << testsupport::readFile(log);
        pid = -1;
    }

    std::string highscoreFile() const { return testsupport::readFile(write_dir + "/highscore.txt"); }

    // The game started in a working directory whose level ends play in about a second.
    void startFalling(const std::string &log_name = "game.log") {
        std::string dir = testsupport::tempDir() + "/falling";
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(writeFallingLevel(dir));
        start(log_name, dir);
    }

    // The game started, and from its menu the key opens a screen; the screen as it first shows.
    Screenshot openFromMenu(const std::string &open, const std::function<bool(const Screenshot &)> &screen) {
        start();
        EXPECT_SCREEN(isMenu);
        key(open);
        return waitFor(screen);
    }

    // From the menu, one key opens the screen and another leads back to the menu.
    void visit(const std::string &open, const std::function<bool(const Screenshot &)> &screen,
               const std::string &leave) {
        SCOPED_TRACE(open + " there, " + leave + " back");
        key(open);
        EXPECT_SCREEN(screen);
        key(leave);
        EXPECT_SCREEN(isMenu);
    }

    // From the menu, one game that ends at once; the game-over screen as it first shows.
    Screenshot fallingGame(const std::function<bool(const Screenshot &)> &over = isGameOver) {
        key("F1");
        return waitFor(over, 60000);
    }
};

TEST_F(Screens, MenuShowsItsTitleAndFiveLinesAndF4Quits) {
    start();
    Screenshot s = waitFor(isMenu);
    ASSERT_TRUE(isMenu(s));
    const char *lines[5][2] = {
        {"F1", "start game"}, {"F2", "highscores"}, {"F3", "instructions"}, {"F5", "settings"}, {"F4", "quit"},
    };
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(lines[i][1]);
        expectLine(s, font, 256, 128 + 32 * i, 160 + 32 * i, lines[i][1]);
        int left = 0, width = 0;
        font.measure(lines[i][0], &left, &width);
        EXPECT_NEAR(inkBox(s, 180, 128 + 32 * i, 250, 160 + 32 * i).width(), width, 3);
    }
    // Escape does not leave the menu: it moves the highlight onto quit.
    EXPECT_GT(s.count(184, 128, 192, 160, selectionDark), 100) << "the highlight on the first entry";
    key("Escape");
    Screenshot quit_lit = waitFor([](const Screenshot &p) { return p.count(184, 256, 192, 288, selectionDark) > 100; });
    EXPECT_TRUE(isMenu(quit_lit));
    EXPECT_EQ(quit_lit.count(184, 128, 192, 160, selectionDark), 0);
    EXPECT_EQ(testsupport::readFile(log).find("highscore table"), std::string::npos)
        << "the first run has no table yet, which is nothing to report";
    quit();
}

TEST_F(Screens, DigitsAndArrowsDriveTheMenu) {
    start();
    EXPECT_SCREEN(isMenu);
    visit("2", isHighscore, "Escape");
    key("Down");
    key("Down");
    key("Return");
    EXPECT_SCREEN(isInstructions);
    key("Return");
    EXPECT_SCREEN(isMenu);
    visit("3", isInstructions, "Escape");
    key("Up");
    key("Return");
    EXPECT_EQ(testsupport::waitGame(pid, 30000), 0) << "Up from the first entry is quit";
    pid = -1;
}

TEST_F(Screens, InstructionsOnF3AndBackWithEscape) {
    Screenshot s = openFromMenu("F3", isInstructions);
    ASSERT_TRUE(isInstructions(s));
    // The second texts at column 128 of the line, or a blank after a first text reaching past it.
    const char *first[5] = {"arrow keys:", "z:", "x:", "c:", "escape:"};  // as bound, in the layout's names
    const char *second[5] = {"move and aim", "jump", "shoot", "throw grenade", "pause; again: menu"};
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(second[i]);
        int column = std::max(128, font.advance(first[i]) + font.advance(" "));
        expectLine(s, font, 192 + column, 128 + 32 * i, 160 + 32 * i, second[i]);
        expectLine(s, font, 192, 128 + 32 * i, 160 + 32 * i, first[i], 192 + column - 2);
    }
    key("Escape");
    EXPECT_SCREEN(isMenu);
    visit("F3", isInstructions, "Return");
    quit();
}

TEST_F(Screens, HighscoresOnF2AndBackWithReturn) {
    Screenshot s = openFromMenu("F2", isHighscore);
    ASSERT_TRUE(isHighscore(s));
    EXPECT_TRUE(inkBox(s, 0, 140, 800, 480).empty()) << "an empty table shows no entries";
    key("Return");
    EXPECT_SCREEN(isMenu);
    visit("F2", isHighscore, "Escape");
    quit();
}

TEST_F(Screens, PlayPausesAndResumesWithReturnAndEscapeLeavesForTheMenu) {
    start();
    EXPECT_SCREEN(isMenu);
    key("F1");
    EXPECT_SCREEN(isPlay);
    key("Return");
    Screenshot paused = waitFor(isPause);
    ASSERT_TRUE(isPause(paused));
    EXPECT_FALSE(inkBox(paused, 0, 100, 800, 480).empty()) << "the level stays in view under the title";
    const std::string hint = "return: resume   esc: menu";
    expectLine(paused, font, 8, 64, 96, hint, 8 + font.advance(hint) + 2);
    // Paused, the picture stands still.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(shot().rgb, paused.rgb);
    key("Return");
    EXPECT_SCREEN(isPlay);
    key("Return");
    EXPECT_SCREEN(isPause);
    key("Escape");
    EXPECT_SCREEN(isMenu);
    quit();
}

// Entry of a finished game as the table's file holds it.
struct Stored {
    int score = -1;
    std::string name;
};

// One line "<digits> <name>\n" and nothing else.
Stored parseStored(const std::string &text) {
    Stored out;
    size_t blank = text.find(' ');
    if (blank == 0 || blank == std::string::npos || blank > 9 || text.empty() || text.back() != '\n' ||
        text.find('\n') != text.size() - 1)
        return out;
    for (size_t i = 0; i < blank; i++)
        if (text[i] < '0' || text[i] > '9')
            return out;
    out.score = std::stoi(text.substr(0, blank));
    out.name = text.substr(blank + 1, text.size() - blank - 2);
    return out;
}

TEST_F(Screens, ANewHighscoreIsNamedStoredShownAndKeptForTheNextStart) {
    start();
    EXPECT_SCREEN(isMenu);
    key("F1");
    EXPECT_SCREEN(isPlay);
    // Standing still, the player does not live long.
    Screenshot over = waitFor(isGameOver, 180000);
    ASSERT_TRUE(isGameOver(over)) << testsupport::readFile(log);
    EXPECT_FALSE(inkBox(over, 140, 160, 800, 196).empty()) << "the prompt for a name";

    untilGameOverTakesKeys();
    type("bob");
    key("Return");
    Screenshot table =
        waitFor([](const Screenshot &s) { return titleAt(s, 16) && !inkBox(s, 0, 140, 800, 200).empty(); });
    ASSERT_TRUE(titleAt(table, 16));

    Stored stored = parseStored(highscoreFile());
    ASSERT_GT(stored.score, 0) << "highscore.txt: \"" << highscoreFile() << "\"";
    EXPECT_EQ(stored.name, "bob");
    EXPECT_FALSE(std::filesystem::exists(write_dir + "/highscore.txt.new"));

    // The game-over screen showed that score.
    expectLine(over, font, 128, 128, 160, "Score " + std::to_string(stored.score));

    // The table: the name, and at column 500 of the surface at x 40 the score in eight digits.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%.8i", stored.score);
    Box name = inkBox(table, 0, 140, 500, 200);
    ASSERT_FALSE(name.empty());
    expectLine(table, font, 40, name.y0 - 4, name.y1 + 4, "bob", 500);
    int left = 0, width = 0;
    font.measure(digits, &left, &width);
    Box score = inkBox(table, 500, name.y0 - 8, 800, name.y1 + 8);
    EXPECT_NEAR(score.x0, 540 + left, 2);
    EXPECT_NEAR(score.width(), width, 3);
    EXPECT_EQ(inkRuns(table, 530, name.y0 - 8, 800, name.y1 + 8), 8) << "eight digits";

    key("Return");
    EXPECT_SCREEN(isMenu);
    quit();

    // A second start reads the table back and shows the entry.
    start("second.log");
    EXPECT_EQ(testsupport::readFile(log).find("Unable to open highscore table"), std::string::npos);
    EXPECT_SCREEN(isMenu);
    key("F2");
    Screenshot again =
        waitFor([](const Screenshot &s) { return titleAt(s, 16) && !inkBox(s, 0, 140, 800, 200).empty(); });
    EXPECT_EQ(again.rgb, table.rgb) << "the same table as before";
    key("Escape");
    EXPECT_SCREEN(isMenu);
    quit();
}

TEST_F(Screens, AScoreThatIsNoHighscoreAsksForNoNameAndReturnOrEscapeLeaves) {
    std::filesystem::create_directories(write_dir);
    const std::string full = "2000000000 a\n2000000000 b\n2000000000 c\n2000000000 d\n2000000000 e\n";
    testsupport::writeFile(write_dir + "/highscore.txt", full);
    startFalling();
    for (const char *leave : {"Escape", "Return"}) {
        SCOPED_TRACE(leave);
        EXPECT_SCREEN(isMenu);
        Screenshot over = fallingGame();
        ASSERT_TRUE(isGameOver(over)) << testsupport::readFile(log);
        expectLine(over, font, 128, 160, 192, "return: continue");
        EXPECT_TRUE(inkBox(over, 0, 196, 800, 480).empty()) << "no prompt and no name field";
        untilGameOverTakesKeys();
        key(leave);
        EXPECT_SCREEN(isMenu);
    }
    quit();
    EXPECT_EQ(highscoreFile(), full) << "the table is unchanged";
}

// Both games of a run reach the table: each asks for the name. The first name holds the
// letters play uses for its buttons; the second entry offers it, selected, and Return keeps it.
TEST_F(Screens, EveryNewHighscoreAsksForTheNameAndTheLastNameIsOffered) {
    startFalling();
    EXPECT_SCREEN(isMenu);
    Screenshot first = fallingGame(asksForName);
    ASSERT_TRUE(asksForName(first)) << testsupport::readFile(log);
    untilGameOverTakesKeys();
    type("maxc");
    key("Return");
    EXPECT_SCREEN(isTable);
    key("Return");
    EXPECT_SCREEN(isMenu);

    // The field shows from the entry's first frame on, one frame after the prompt.
    auto fieldShown = [](const Screenshot &s) { return asksForName(s) && !inkBox(s, 100, 200, 500, 240).empty(); };
    Screenshot second = fallingGame(fieldShown);
    ASSERT_TRUE(asksForName(second)) << "the second good score asks too";
    ASSERT_TRUE(fieldShown(second)) << "the last name in the field";
    // Up to the cursor bar, two pixels past the text.
    expectLine(second, font, 100, 200, 240, "maxc", 101 + font.advance("maxc"));
    EXPECT_GT(second.count(100, 200, 200, 240, selectionDark), 200) << "offered selected";
    untilGameOverTakesKeys();
    key("Return");
    EXPECT_SCREEN(isTable);
    key("Escape");
    EXPECT_SCREEN(isMenu);
    quit();

    std::string file = highscoreFile();
    ASSERT_EQ(std::count(file.begin(), file.end(), '\n'), 2) << file;
    size_t cut = file.find('\n') + 1;
    for (const std::string &line : {file.substr(0, cut), file.substr(cut)}) {
        Stored stored = parseStored(line);
        EXPECT_GT(stored.score, 0) << line;
        EXPECT_EQ(stored.name, "maxc") << line;
    }
}

// A write directory that cannot be written: the score stays in this run's table and both
// screens say it was not saved. Root writes into a read-only directory all the same, so
// there the directory's place is taken by a file of the test's own: nothing can be made
// beneath a file, whoever asks.
TEST_F(Screens, ATableThatCannotBeSavedSaysSoOnTheScreens) {
    const std::string xdg = testsupport::tempDir() + "/unwritable";
    const bool root = geteuid() == 0;
    // Writable again at the end, however the test ends, so the temporary directory goes.
    struct Writable {
        std::string dir;
        ~Writable() {
            std::error_code ec;
            if (!dir.empty())
                std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
        }
    } writable;
    if (root) {
        testsupport::writeFile(xdg, "not a directory");
    } else {
        writable.dir = xdg + "/quorvane";
        std::filesystem::create_directories(writable.dir);
        using std::filesystem::perms;
        std::filesystem::permissions(writable.dir, perms::owner_read | perms::owner_exec);
    }
    const std::string saved_xdg = std::getenv("XDG_DATA_HOME");
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    startFalling();
    setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);

    EXPECT_SCREEN(isMenu);
    Screenshot over = fallingGame(asksForName);
    ASSERT_TRUE(asksForName(over)) << testsupport::readFile(log);
    EXPECT_FALSE(notSavedAt(over, 128)) << "nothing failed yet";
    untilGameOverTakesKeys();
    type("ann");
    key("Return");
    Screenshot table = waitFor([](const Screenshot &s) { return isTable(s) && notSavedAt(s, 40); });
    ASSERT_TRUE(isTable(table));
    expectLine(table, font, 40, 396, 440, "highscore not saved");
    expectLine(table, font, 40, 140, 190, "ann", 500);
    EXPECT_NE(testsupport::readFile(log).find("Error: Unable to save highscore table\n"), std::string::npos);
    key("Return");
    EXPECT_SCREEN(isMenu);

    Screenshot again = fallingGame(asksForName);
    ASSERT_TRUE(asksForName(again));
    EXPECT_TRUE(notSavedAt(again, 128)) << "the game-over screen says so too";
    expectLine(again, font, 128, 396, 440, "highscore not saved");
    untilGameOverTakesKeys();
    key("Escape");  // a cancel still enters the score, under the name offered
    EXPECT_SCREEN(isTable);
    key("Return");
    EXPECT_SCREEN(isMenu);
    quit();
    EXPECT_FALSE(std::filesystem::exists(xdg + "/quorvane/highscore.txt"));
}

// The layout in force on the test display, set for a test and set back to US at its end,
// however it ends.
struct TestLayout {
    explicit TestLayout(const char *name) {
        xInput({"setxkbmap", name});
        testsupport::xLendKeyForEAcute();
    }
    ~TestLayout() { xInput({"setxkbmap", "us"}); }
};

// A player's run, on a US and then a German layout: each game ends while he fires (x held
// from the start of play, c hammered until the game-over screen shows, Return pressed at
// once as a pause would be); the field is untouched by all of it. Then he types a name with
// a blank, shifted symbols (which sit on other keys under German) and é (on a key the layout
// is lent). The name is exactly what was typed: in the field, in the table's file, on the
// table's screen, and on that screen again after a restart.
TEST_F(Screens, ANameTypedOnUsAndGermanLayoutsWhileDyingIsKeptExactly) {
    struct Run {
        const char *layout;
        std::string name;
    };
    const Run runs[] = {
        {"us", "Ab! c@ \xC3\xA9#"},
        {"de", "J\xC3\xBC/ \"x\" \xC3\xA9?"},
    };
    Screenshot last_table;
    int rows = 0;
    // The table shows the name on the row of its line in the file.
    auto expectRow = [&](const Screenshot &table, const std::string &name) {
        const std::string text = highscoreFile();
        const size_t at = text.find(" " + name + "\n");
        ASSERT_NE(at, std::string::npos) << text;
        const auto row = std::count(text.begin(), text.begin() + static_cast<long>(at), '\n');
        const int y = 150 + static_cast<int>(row) * font.lineAdvance();
        expectLine(table, font, 40, y, y + font.lineAdvance(), name, 500);
    };
    for (const Run &run : runs) {
        SCOPED_TRACE(run.layout);
        TestLayout layout(run.layout);
        startFalling(std::string(run.layout) + ".log");
        EXPECT_SCREEN(isMenu);
        key("F1");
        xInput({"keydown", "x"});
        Screenshot over;
        using Clock = std::chrono::steady_clock;
        const auto end = Clock::now() + std::chrono::seconds(60);
        auto not_yet = Clock::now();  // a moment the name was not asked for yet
        do {
            xInput({"key", "c"});
            const auto capture = Clock::now();
            over = shot();
            if (!asksForName(over))
                not_yet = capture;
        } while (!asksForName(over) && Clock::now() < end);
        xInput({"key", "Return", "key", "c", "key", "Escape"});
        const auto sent = Clock::now();
        ASSERT_TRUE(asksForName(over)) << testsupport::readFile(log);
        untilGameOverTakesKeys();
        xInput({"keyup", "x"});
        // The screen came up after not_yet, so every key above reached it within this time of
        // its first moment; a machine too slow to press them within the screen's deaf time
        // shows nothing about it.
        if (sent - not_yet > std::chrono::milliseconds(500))
            GTEST_SKIP() << "the keys took "
                         << std::chrono::duration_cast<std::chrono::milliseconds>(sent - not_yet).count()
                         << " ms to reach the game-over screen, past its first moments";
        Screenshot untouched = shot();
        EXPECT_TRUE(asksForName(untouched)) << "neither Return nor Escape left";
        EXPECT_TRUE(inkBox(untouched, 106, 200, 500, 236).empty()) << "nothing typed into the field";

        type(run.name);
        Screenshot typed = shot();
        expectLine(typed, font, 100, 200, 236, run.name, 101 + font.advance(run.name));
        key("Return");
        Screenshot table = waitFor(isTable);
        ASSERT_TRUE(isTable(table));

        // The file holds the name whole; its line says where the table shows it.
        rows++;
        const std::string file = highscoreFile();
        EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), rows) << file;
        expectRow(table, run.name);
        last_table = table;
        key("Return");
        EXPECT_SCREEN(isMenu);
        quit();
    }

    // A restart reads both names back as they were typed and shows the same table.
    start("restart.log");
    EXPECT_SCREEN(isMenu);
    key("F2");
    Screenshot again = waitFor(isTable);
    for (const Run &run : runs) {
        SCOPED_TRACE(std::string("after the restart: ") + run.layout);
        expectRow(again, run.name);
    }
    EXPECT_TRUE(again.rgb == last_table.rgb) << "the same table as before the restart";
    key("Escape");
    EXPECT_SCREEN(isMenu);
    quit();
}

// Another program holding the table's lock: the game goes on drawing and reading keys while
// the save waits, says "highscore not saved" once it has waited 2 s, keeps the entry and
// saves it with the next one after the lock is let go. With the lock held again, closing the
// window still ends the game at once. The holder is a child process of the test.
TEST_F(Screens, AHeldLockNeitherFreezesTheGameNorLosesTheScore) {
    using Clock = std::chrono::steady_clock;
    std::filesystem::create_directories(write_dir);
    auto holder = std::make_unique<testsupport::LockHolder>(write_dir + "/highscore.lock");
    ASSERT_TRUE(holder->held());
    startFalling();
    EXPECT_SCREEN(isMenu);
    ASSERT_TRUE(asksForName(fallingGame(asksForName))) << testsupport::readFile(log);
    untilGameOverTakesKeys();
    type("ann");
    const Clock::time_point entered = Clock::now();
    key("Return");
    Screenshot table = waitFor(isTable);
    ASSERT_TRUE(isTable(table)) << "the game draws on while the save waits";
    expectLine(table, font, 40, 140, 190, "ann", 500);
    Screenshot failed = waitFor([](const Screenshot &s) { return isTable(s) && notSavedAt(s, 40); });
    const auto waited = Clock::now() - entered;
    ASSERT_TRUE(notSavedAt(failed, 40)) << testsupport::readFile(log);
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LT(waited, std::chrono::milliseconds(10000));
    expectLine(failed, font, 40, 140, 190, "ann", 500);
    EXPECT_NE(testsupport::readFile(log).find("Error: Unable to save highscore table\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(write_dir + "/highscore.txt"));
    key("Return");
    EXPECT_SCREEN(isMenu);

    // Let go: the next entry takes the kept one with it.
    holder->release();
    ASSERT_TRUE(asksForName(fallingGame(asksForName)));
    untilGameOverTakesKeys();
    key("Return");  // the name offered: ann again
    EXPECT_SCREEN(isTable);
    const std::string file = highscoreFile();
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2) << file;
    EXPECT_EQ(file.find("not saved"), std::string::npos);
    key("Return");
    EXPECT_SCREEN(isMenu);

    // Held again while a save waits: the window's close box ends the game all the same.
    holder = std::make_unique<testsupport::LockHolder>(write_dir + "/highscore.lock");
    ASSERT_TRUE(holder->held());
    ASSERT_TRUE(asksForName(fallingGame(asksForName)));
    untilGameOverTakesKeys();
    key("Return");
    EXPECT_SCREEN(isTable);
    const Clock::time_point closing = Clock::now();
    testsupport::run({testsupport::buildDir() + "/tests/x_close_window", window});
    EXPECT_EQ(testsupport::waitGame(pid, 10000), 0) << testsupport::readFile(log);
    pid = -1;
    EXPECT_LT(Clock::now() - closing, std::chrono::seconds(5));
    EXPECT_EQ(highscoreFile(), file) << "the lock was never free for the third entry";
}

}  // namespace

// F5 opens the settings; the music lowered there is in the settings file at once and is what
// the next start begins from: one more step down from it gives 96.
TEST_F(Screens, TheSettingsScreenKeepsTheMusicVolumeForTheNextStart) {
    const std::string file = std::string(std::getenv("XDG_CONFIG_HOME")) + "/quorvane/settings.txt";
    auto music_saved = [&](int volume) {
        const std::string line = "music_volume = " + std::to_string(volume) + "\n";
        for (int i = 0; i < 100; i++) {
            if (testsupport::readFile(file).find(line) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    start();
    EXPECT_SCREEN(isMenu);
    key("F5");
    EXPECT_SCREEN(isSettings);
    key("Left");
    EXPECT_TRUE(music_saved(112)) << testsupport::readFile(file);
    key("Escape");
    EXPECT_SCREEN(isMenu);
    quit();

    start("again.log");
    EXPECT_SCREEN(isMenu);
    key("5");
    EXPECT_SCREEN(isSettings);
    key("Left");
    EXPECT_TRUE(music_saved(96)) << testsupport::readFile(file);
    key("Escape");
    EXPECT_SCREEN(isMenu);
    quit();
}
