// The real game started on a copy of its data with one file taken away. A file it cannot
// run without (models, level, tileset, a font) gives a screen, drawn in the built-in stroke
// font, that names the file and every place searched, and stays until Escape; its line on
// standard error says the same. A missing sound or the music leaves the menu and play as
// ever, silent for what is missing, and says so once on standard error and in a line along
// the menu's bottom edge.
#include "game_process.h"
#include "missing_screen.h"
#include "process.h"
#include "strokefont.h"
#include "test_support.h"
#include "x_screenshot.h"
#include "x_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <thread>
#include <vector>

namespace {

using testsupport::Screenshot;

const bool skip_off_display = testsupport::skipAllOffTestDisplay();

bool lit(std::array<int, 3> c) {
    return c[0] + c[1] + c[2] > 300;
}

// The leftmost and rightmost lit columns in rows [y0, y1); -1 and -1 when none is lit.
std::pair<int, int> litSpan(const Screenshot &shot, int y0, int y1) {
    int left = -1, right = -1;
    for (int y = std::max(0, y0); y < y1 && y < shot.h; y++)
        for (int x = 0; x < shot.w; x++)
            if (lit(shot.at(x, y))) {
                left = left < 0 ? x : std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}

// Whether a laid line shows where the layout puts it: lit from its left edge to the right
// edge of its ink, a pixel either way, within its band (capitals and tails).
bool lineShown(const Screenshot &shot, const MISSING_LINE &l, std::string *why) {
    const int width = stroke_text_width(l.text, l.height);
    const auto [left, right] = litSpan(shot, l.y - 1, l.y + l.height + l.height / 6 + 2);
    *why = std::string(l.text) + ": lit " + std::to_string(left) + " to " + std::to_string(right) + ", laid " +
           std::to_string(l.x) + " to " + std::to_string(l.x + width);
    return std::abs(left - l.x) <= 1 && std::abs(right - (l.x + width)) <= 1;
}

class MissingData : public testing::Test {
protected:
    std::string data, work, log, window;
    pid_t pid = -1;

    static void SetUpTestSuite() { stroke_font_init_builtin(); }

    void TearDown() override {
        if (pid > 0)
            testsupport::waitGame(pid, 1);  // not left running after a failed test
    }

    // The built data, the loose files only, into a directory of its own but for `removed`.
    void dataWithout(const std::vector<std::string> &removed, const std::string &name) {
        data = testsupport::tempDir() + "/data-" + name;
        work = testsupport::tempDir() + "/work-" + name;
        std::filesystem::create_directories(data);
        std::filesystem::create_directories(work);
        for (const auto &entry : std::filesystem::directory_iterator(testsupport::buildDir() + "/data"))
            if (entry.is_regular_file())
                std::filesystem::copy_file(entry.path(), data + "/" + entry.path().filename().string());
        for (const std::string &r : removed)
            ASSERT_TRUE(testsupport::removeInsideTempDir(data + "/" + r)) << r;
    }

    void start(const std::string &name) {
        setenv("RIDIDODA_DATA_DIR", data.c_str(), 1);
        log = testsupport::tempDir() + "/" + name + ".log";
        pid = testsupport::startGame(work, log);
        ASSERT_GT(pid, 0);
        window = testsupport::findWindow("^quorvane$");
        ASSERT_FALSE(window.empty()) << testsupport::readFile(log);
        testsupport::xInput({"windowfocus", "--sync", window});
    }

    // The screen once the test holds, within about five seconds; the last one read otherwise.
    Screenshot waitFor(const std::function<bool(const Screenshot &)> &test) {
        Screenshot shot;
        for (int i = 0; i < 50; i++) {
            shot = testsupport::screenshot(window);
            if (!shot.empty() && test(shot))
                return shot;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return shot;
    }

    void key(const std::string &name) {
        testsupport::xInput({"keydown", name, "sleep", "0.3", "keyup", name, "sleep", "0.1"});
    }

    // The places the game searches, as it names them: write dir, working dir, data dir.
    std::vector<std::string> places() const {
        return {std::string(std::getenv("XDG_DATA_HOME")) + "/quorvane", work, data};
    }

    static size_t count(const std::string &text, const std::string &part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            n++;
        return n;
    }
};

struct Essential {
    const char *file;
};

void PrintTo(const Essential &e, std::ostream *os) {
    *os << e.file;
}

class MissingEssential : public MissingData, public testing::WithParamInterface<Essential> {};

TEST_P(MissingEssential, AScreenNamesTheFileAndThePlacesSearchedUntilEscape) {
    const std::string file = GetParam().file;
    const std::string name = std::filesystem::path(file).stem().string();
    dataWithout({file}, name);
    start(name);

    DATA_MISSING missing{};
    missing.name[missing.count++] = GetParam().file;
    const std::vector<std::string> searched = places();
    std::vector<const char *> place_names;
    for (const std::string &p : searched)
        place_names.push_back(p.c_str());
    MISSING_LINE lines[MISSING_LINES_MAX];
    const int n = missing_screen_layout(missing, place_names.data(), static_cast<int>(place_names.size()), lines,
                                        MISSING_LINES_MAX);
    ASSERT_EQ(n, 1 + 1 + 1 + 1 + 3 + 1) << "title, heading, the file, heading, three places, how to quit";
    ASSERT_STREQ(lines[2].text, GetParam().file);

    std::string why;
    const Screenshot shot = waitFor([&](const Screenshot &s) { return lineShown(s, lines[0], &why); });
    ASSERT_FALSE(shot.empty());
    for (int i = 0; i < n; i++)
        EXPECT_TRUE(lineShown(shot, lines[i], &why)) << why << "\n" << testsupport::readFile(log);

    std::string said = testsupport::readFile(log);
    std::string want = "quorvane: data files missing, the game cannot start: " + file + " (looked in " + searched[0] +
                       ", " + searched[1] + ", " + searched[2] + ")\n";
    EXPECT_EQ(count(said, want), 1u) << said;

    // F1 starts nothing: the screen stays as it was.
    key("F1");
    EXPECT_TRUE(lineShown(waitFor([](const Screenshot &) { return true; }), lines[2], &why)) << why;
    key("Escape");
    EXPECT_EQ(testsupport::waitGame(pid, 30000), 0) << testsupport::readFile(log);
    pid = -1;
}

INSTANTIATE_TEST_SUITE_P(Files, MissingEssential,
                         testing::Values(Essential{"models.stz"}, Essential{"level0.klmz"},
                                         Essential{"level0_tiles.png"}, Essential{"univox.ttf"},
                                         Essential{"vectroid.ttf"}),
                         [](const testing::TestParamInfo<Essential> &info) {
                             return std::filesystem::path(info.param.file).stem().string() + "_" +
                                    std::filesystem::path(info.param.file).extension().string().substr(1);
                         });

// Without the music and one effect the menu comes, says which sounds are missing along its
// bottom edge, and F1 starts a game that runs silently; standard error says so once. The
// stroke font's table missing too changes nothing: the built-in one draws the same.
TEST_F(MissingData, WithoutSoundsTheGameStartsSilentAndSaysSoOnce) {
    dataWithout({"music.mod", "jump.ogg", "strokefont.stz"}, "sounds");
    start("sounds");
    MISSING_LINE notice{};
    std::snprintf(notice.text, sizeof notice.text, "%s", "no sound: jump.ogg, music.mod missing");
    notice.x = MISSING_NOTICE_X;
    notice.y = MISSING_NOTICE_Y;
    notice.height = MISSING_NOTICE_H;
    std::string why;
    const Screenshot menu = waitFor([&](const Screenshot &s) { return lineShown(s, notice, &why); });
    EXPECT_TRUE(lineShown(menu, notice, &why)) << why << "\n" << testsupport::readFile(log);
    EXPECT_GT(menu.count(0, 0, menu.w, MISSING_NOTICE_Y - 8, lit), 1000) << "the menu above it";

    key("F1");
    // Play draws its own picture: the menu's line is gone.
    const Screenshot play = waitFor([&](const Screenshot &s) { return !lineShown(s, notice, &why); });
    EXPECT_FALSE(lineShown(play, notice, &why)) << why;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string said = testsupport::readFile(log);
    EXPECT_EQ(count(said, "quorvane: sound files missing, playing without them: jump.ogg, music.mod\n"), 1u) << said;
    EXPECT_EQ(count(said, "sound files missing"), 1u) << said;
    EXPECT_EQ(count(said, "cannot start"), 0u) << said;

    testsupport::run({testsupport::buildDir() + "/tests/x_close_window", window});
    EXPECT_EQ(testsupport::waitGame(pid, 30000), 0) << testsupport::readFile(log);
    pid = -1;
}

}  // namespace
