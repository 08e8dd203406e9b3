// The game's screens end to end: the real quorvane started with a fresh per-user directory,
// keys sent with xdotool, and every check made on what the window shows (where the texts'
// ink lies and how wide it is) or on the files the game wrote.
//
// Texts are white on black; the body font (vectroid) is monospaced, so the width of a line's
// ink tells how many characters it holds. Expected widths come from the font file itself.
#include "game_process.h"
#include "test_support.h"
#include "x_screenshot.h"
#include "x_support.h"

#include <gtest/gtest.h>

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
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
        for (unsigned char c : text) {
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

// The same for a text whose start is overlapped by the text before it: its ink ends where the
// text's last glyph does.
void expectLineEnd(const Screenshot &s, const Font &font, int x, int y0, int y1, const std::string &text) {
    int left = 0, width = 0;
    font.measure(text, &left, &width);
    Box b = inkBox(s, x, y0, 800, y1);
    ASSERT_FALSE(b.empty()) << "no ink for \"" << text << "\"";
    EXPECT_NEAR(b.x1 + 1, x + left + width, 3) << "end of \"" << text << "\"";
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
    return titleAt(s, 64) && linesAt(s, 192, 64, 4);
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

// ---- driving the game -----------------------------------------------------------------------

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

    void start(const std::string &log_name = "game.log") {
        log = testsupport::tempDir() + "/" + log_name;
        pid = testsupport::startGame(testsupport::tempDir(), log);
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
};

#define EXPECT_SCREEN(pred, ...) EXPECT_TRUE(pred(waitFor(pred, ##__VA_ARGS__))) << #pred << "\n" << testsupport::readFile(log)

TEST_F(Screens, MenuShowsItsTitleAndFourLinesAndF4Quits) {
    start();
    Screenshot s = waitFor(isMenu);
    ASSERT_TRUE(isMenu(s));
    const char *lines[4][2] = {{"F1", "start game"}, {"F2", "highscores"}, {"F3", "instructions"}, {"F4", "quit"}};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(lines[i][1]);
        expectLine(s, font, 256, 128 + 32 * i, 160 + 32 * i, lines[i][1]);
        int left = 0, width = 0;
        font.measure(lines[i][0], &left, &width);
        EXPECT_NEAR(inkBox(s, 180, 128 + 32 * i, 250, 160 + 32 * i).width(), width, 3);
    }
    // Return and Escape do nothing in the menu.
    key("Return");
    key("Escape");
    EXPECT_TRUE(isMenu(shot()));
    EXPECT_NE(testsupport::readFile(log).find("Warning: Unable to open highscore table\n"), std::string::npos)
        << "the first run has no table yet";
    quit();
}

TEST_F(Screens, InstructionsOnF3AndBackWithEscape) {
    start();
    EXPECT_SCREEN(isMenu);
    key("F3");
    Screenshot s = waitFor(isInstructions);
    ASSERT_TRUE(isInstructions(s));
    const char *second[5] = {"move and aim", "jump", "shoot", "throw grenade", "quit to menu"};
    expectLineEnd(s, font, 320, 128, 160, second[0]);
    for (int i = 1; i < 5; i++)
        expectLine(s, font, 320, 128 + 32 * i, 160 + 32 * i, second[i]);
    key("Escape");
    EXPECT_SCREEN(isMenu);
    key("F3");
    EXPECT_SCREEN(isInstructions);
    key("Return");
    EXPECT_SCREEN(isMenu);
    quit();
}

TEST_F(Screens, HighscoresOnF2AndBackWithReturn) {
    start();
    EXPECT_SCREEN(isMenu);
    key("F2");
    Screenshot s = waitFor(isHighscore);
    ASSERT_TRUE(isHighscore(s));
    EXPECT_TRUE(inkBox(s, 0, 140, 800, 480).empty()) << "an empty table shows no entries";
    key("Return");
    EXPECT_SCREEN(isMenu);
    key("F2");
    EXPECT_SCREEN(isHighscore);
    key("Escape");
    EXPECT_SCREEN(isMenu);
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
    EXPECT_FALSE(inkBox(paused, 0, 60, 800, 480).empty()) << "the level stays in view under the title";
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

    type("bob");
    key("Return");
    Screenshot table = waitFor([](const Screenshot &s) { return titleAt(s, 16) && !inkBox(s, 0, 140, 800, 200).empty(); });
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
    Screenshot again = waitFor([](const Screenshot &s) { return titleAt(s, 16) && !inkBox(s, 0, 140, 800, 200).empty(); });
    EXPECT_EQ(again.rgb, table.rgb) << "the same table as before";
    key("Escape");
    EXPECT_SCREEN(isMenu);
    quit();
}

TEST_F(Screens, AScoreThatIsNoHighscoreAsksForNoNameAndOnlyReturnLeaves) {
    std::filesystem::create_directories(write_dir);
    const std::string full = "2000000000 a\n2000000000 b\n2000000000 c\n2000000000 d\n2000000000 e\n";
    testsupport::writeFile(write_dir + "/highscore.txt", full);
    start();
    EXPECT_SCREEN(isMenu);
    key("F1");
    EXPECT_SCREEN(isPlay);
    Screenshot over = waitFor(isGameOver, 180000);
    ASSERT_TRUE(isGameOver(over));
    EXPECT_TRUE(inkBox(over, 0, 164, 800, 480).empty()) << "no prompt and no name field";
    key("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(isGameOver(shot())) << "Escape does not leave the game-over screen";
    key("Return");
    EXPECT_SCREEN(isMenu);
    quit();
    EXPECT_EQ(highscoreFile(), full) << "the table is unchanged";
}

}  // namespace
