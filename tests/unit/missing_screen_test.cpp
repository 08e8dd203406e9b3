// The missing-data screen's layout with the built-in stroke font: every line inside the
// 800-pixel picture, long paths drawn smaller and then cut at their start, the lines in
// order without overlapping; and the lists of missing files as the messages name them.
#include "data_files.h"
#include "headless_test.h"
#include "missing_screen.h"
#include "strokefont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Lays out the missing-data screen into a caller's array and checks the lines' text, height and
// position, then checks how file names are joined into one string. The fixture loads the built-in
// stroke font before each layout test and releases it afterwards, because the width check measures
// text with that font.
class MissingScreen : public testsupport::HeadlessTest {
protected:
    void SetUp() override { stroke_font_init_builtin(); }
    void TearDown() override { stroke_font_cleanup(); }
};

TEST_F(MissingScreen, LinesFitThePictureAndLongPathsShrinkThenLoseTheirStart) {
    // The two paths force different treatment: 71 characters fit once drawn smaller, while 310
    // still do not fit at the smallest height and lose their start.
    const std::string longer(70, 'a'), longest = "/start" + std::string(300, 'b') + "/end";
    const std::string places[] = {"/short", "/" + longer, longest};
    const char *names[] = {places[0].c_str(), places[1].c_str(), places[2].c_str()};
    DATA_MISSING missing{{"models.stz", "vectroid.ttf"}, 2};
    MISSING_LINE lines[MISSING_LINES_MAX];
    const int n = missing_screen_layout(missing, names, 3, lines, MISSING_LINES_MAX);
    // Two opening lines, two files, one heading, three places and the quit line make 9, so the
    // places sit at indices 5 to 7 and the quit line at 8.
    ASSERT_EQ(n, 2 + 2 + 1 + 3 + 1);
    const char *expected[] = {"quorvane cannot start", "these data files are missing:",      "models.stz",
                              "vectroid.ttf",          "looked for them in, in this order:", "/short"};
    for (int i = 0; i < 6; i++)
        EXPECT_STREQ(lines[i].text, expected[i]);
    EXPECT_STREQ(lines[n - 1].text, "esc: quit");
    for (int i = 0; i < n; i++) {
        EXPECT_LE(lines[i].x + stroke_text_width(lines[i].text, lines[i].height), 800 - MISSING_RIGHT) << lines[i].text;
        if (i > 0) {
            EXPECT_GE(lines[i].y, lines[i - 1].y + lines[i - 1].height + 2) << "line " << i << " below the one before";
        }
    }
    EXPECT_EQ(lines[5].height, MISSING_TEXT_H);
    EXPECT_LT(lines[6].height, MISSING_TEXT_H) << "drawn smaller";
    EXPECT_GE(lines[6].height, MISSING_TEXT_H_MIN);
    EXPECT_EQ(lines[6].text, "/" + longer) << "and whole";
    EXPECT_EQ(lines[7].height, MISSING_TEXT_H_MIN);
    EXPECT_EQ(std::strncmp(lines[7].text, "...", 3), 0) << lines[7].text;
    // The path holds no dots, so a fourth one would mean a wrong cut mark.
    EXPECT_NE(lines[7].text[3], '.') << lines[7].text;
    EXPECT_TRUE(std::string(lines[7].text).ends_with("bbb/end")) << lines[7].text;
    EXPECT_LE(lines[n - 1].y + lines[n - 1].height, 480);
}

TEST_F(MissingScreen, AFullListStopsAtItsEnd) {
    DATA_MISSING missing{{"a", "b", "c"}, 3};
    MISSING_LINE lines[4];
    EXPECT_EQ(missing_screen_layout(missing, nullptr, 0, lines, 4), 4);
    // Two opening lines leave room for "a" and "b"; "c" is dropped, and the result counts the
    // lines stored.
    EXPECT_STREQ(lines[3].text, "b");
    EXPECT_EQ(missing_screen_layout(missing, nullptr, 0, lines, 0), 0);
}

TEST(DataFiles, MissingNamesAreJoinedAndCutToTheBuffer) {
    DATA_MISSING missing{{"jump.ogg", "music.mod"}, 2};
    char out[64];
    data_missing_list(missing, out, sizeof out);
    EXPECT_STREQ(out, "jump.ogg, music.mod");
    // Twelve bytes hold eleven characters and the terminator, so the second name is cut after its
    // first letter.
    char small[12];
    data_missing_list(missing, small, sizeof small);
    EXPECT_STREQ(small, "jump.ogg, m");
    // An empty list must still overwrite the text left in the buffer by the first call.
    data_missing_list(DATA_MISSING{}, out, sizeof out);
    EXPECT_STREQ(out, "");
}

}  // namespace
