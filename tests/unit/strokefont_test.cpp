// The stroke font without a window: the glyph syntax and its limits, the game's compiled
// font (every character it must carry, one glyph per letter's two cases, the fallback),
// widths worked out by hand, text laid into a line buffer (position, scale, the cut at
// max_chars, line breaks, hostile numbers), and damaged, hostile and missing tables (some
// written with the compiler's own code, to hold what it refuses).
#include "headless_test.h"
#include "process.h"
#include "strokefont.h"
#include "stz_source.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

using testsupport::buildDir;
using testsupport::tempDir;
using Segment = std::array<int, 4>;

std::vector<Segment> segmentsOf(const STROKE_GLYPH &g) {
    std::vector<Segment> out;
    for (int i = 0; i < g.lines; i++)
        out.push_back({g.line[i][0], g.line[i][1], g.line[i][2], g.line[i][3]});
    return out;
}

// Segment i of a laid text as read back from its line buffer, which may give each coordinate
// one lower than it was set; the expected one is taken where it is within that.
Segment laid(const STROKE_TEXT *t, int i, const Segment &want) {
    Segment got{};
    kl_render_line_get(t->line, static_cast<unsigned int>(i), &got[0], &got[1], &got[2], &got[3]);
    for (int k = 0; k < 4; k++)
        if (got[k] == want[k] - 1)
            got[k] = want[k];
    return got;
}

// A source of points x 0 / 1 alternating along y 0, making `segments` segments in one polyline.
std::string zigzag(int segments) {
    std::string s;
    for (int i = 0; i <= segments; i++)
        s += std::to_string(i % 2) + " 0 ";
    return s;
}

// Compiles a font source with the project's compiler into the temporary directory.
std::string compileFont(const std::string &name, const std::string &source) {
    const std::string src = tempDir() + "/" + name + ".txt", out = tempDir() + "/" + name + ".stz";
    testsupport::writeFile(src, source);
    EXPECT_EQ(testsupport::run({buildDir() + "/tools/stzc", src, out}, true).status, 0) << source;
    return out;
}

std::string gameFont() {
    return buildDir() + "/data/strokefont.stz";
}

// ---- the glyph syntax ------------------------------------------------------------------

TEST(StrokeGlyphSyntax, ReadsPolylinesIntoSegments) {
    STROKE_GLYPH g;
    ASSERT_TRUE(stroke_glyph_parse("4", "0 6  0 2  2 0  4 2  4 6 / 0 4  4 4", &g));
    EXPECT_EQ(g.width, 4);
    const std::vector<Segment> want{{0, 6, 0, 2}, {0, 2, 2, 0}, {2, 0, 4, 2}, {4, 2, 4, 6}, {0, 4, 4, 4}};
    EXPECT_EQ(segmentsOf(g), want);
}

TEST(StrokeGlyphSyntax, AcceptsAndRejects) {
    const std::string seventeen = zigzag(17), sixteen = zigzag(16);
    struct Case {
        const char *what, *width, *strokes;
        bool ok;
        int lines;
    } cases[] = {
        {"no ink", "2", "", true, 0},
        {"blanks and tabs around everything", " 3\t", "\t0 0  3 7 ", true, 1},
        {"the widest cell, down to the tail", "8", "0 0 8 7", true, 1},
        {"a zero width, ink on its edge", "0", "0 0 0 2", true, 1},
        {"the most segments", "1", sixteen.c_str(), true, 16},
        {"leading zeros", "04", "00 0 04 06", true, 1},
        {"width missing: the entry's key comes back", "WIDTH", "0 0 1 1", false, 0},
        {"strokes missing: the entry's key comes back", "4", "STROKES", false, 0},
        {"empty width", "", "", false, 0},
        {"width past the grid", "9", "0 0 1 1", false, 0},
        {"huge width", "1000000000000000000000", "", false, 0},
        {"negative width", "-1", "", false, 0},
        {"width with garbage after it", "4x", "", false, 0},
        {"two widths", "4 4", "", false, 0},
        {"x past the glyph's width", "2", "0 0 3 0", false, 0},
        {"y below the tail", "4", "0 0 0 8", false, 0},
        {"huge coordinate", "4", "0 0 99999999999999999999 1", false, 0},
        {"negative coordinate", "4", "0 0 -1 1", false, 0},
        {"hexadecimal", "4", "0x1 0 1 1", false, 0},
        {"commas", "4", "0,0,1,1", false, 0},
        {"letters", "4", "a b c d", false, 0},
        {"a lone x", "4", "0 0 1", false, 0},
        {"one point", "4", "1 1", false, 0},
        {"a polyline of one point", "4", "0 0 / 1 1 2 2", false, 0},
        {"a slash first", "4", "/ 0 0 1 1", false, 0},
        {"a slash last", "4", "0 0 1 1 /", false, 0},
        {"two slashes", "4", "0 0 1 1 // 2 2 3 3", false, 0},
        {"a slash alone", "4", "/", false, 0},
        {"one segment too many", "1", seventeen.c_str(), false, 0},
    };
    for (const Case &c : cases) {
        STROKE_GLYPH g;
        EXPECT_EQ(stroke_glyph_parse(c.width, c.strokes, &g), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(g.lines, c.lines) << c.what;
        }
    }
    STROKE_GLYPH g;
    EXPECT_FALSE(stroke_glyph_parse(nullptr, "", &g));
    EXPECT_FALSE(stroke_glyph_parse("4", nullptr, &g));
    EXPECT_FALSE(stroke_glyph_parse("4", "", nullptr));
}

// ---- the game's font -------------------------------------------------------------------

class GameStrokeFont : public testsupport::HeadlessTest {
protected:
    void SetUp() override {
        testing::internal::CaptureStderr();
        const int loaded = stroke_font_init(gameFont().c_str());
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_EQ(loaded, 1) << gameFont();
        EXPECT_EQ(said, "") << "every glyph of the game's font reads";
    }
    void TearDown() override { stroke_font_cleanup(); }
};

// The characters the game's titles, HUD and texts are made of.
const char CARRIED[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,:;!?-+'\"/()%#*=<>_";

TEST_F(GameStrokeFont, CarriesEveryCharacterWithAGlyphOfItsOwn) {
    const STROKE_GLYPH *fallback = stroke_font_glyph('~');
    ASSERT_NE(fallback, nullptr);
    for (const char *c = CARRIED; *c; c++) {
        const STROKE_GLYPH *g = stroke_font_glyph(static_cast<unsigned char>(*c));
        EXPECT_NE(g, fallback) << "'" << *c << "'";
        if (*c != ' ') {
            EXPECT_GT(g->lines, 0) << "'" << *c << "'";
        }
    }
    EXPECT_EQ(stroke_font_glyph(' ')->lines, 0);
}

TEST_F(GameStrokeFont, NoTwoCharactersLookAlike) {
    // 0 and O, 1 and I, 5 and S, 8 and B: each pair must differ in its strokes.
    for (const char *a = CARRIED; *a; a++)
        for (const char *b = a + 1; *b; b++) {
            const STROKE_GLYPH *ga = stroke_font_glyph(static_cast<unsigned char>(*a));
            const STROKE_GLYPH *gb = stroke_font_glyph(static_cast<unsigned char>(*b));
            EXPECT_FALSE(ga->width == gb->width && segmentsOf(*ga) == segmentsOf(*gb)) << *a << " and " << *b;
        }
}

TEST_F(GameStrokeFont, DigitsShareOneWidthSoScoresKeepTheirColumns) {
    for (char d = '0'; d <= '9'; d++)
        EXPECT_EQ(stroke_font_glyph(static_cast<unsigned char>(d))->width, 4) << d;
}

TEST_F(GameStrokeFont, LowerCaseIsDrawnWithTheCapitals) {
    for (char c = 'a'; c <= 'z'; c++)
        EXPECT_EQ(stroke_font_glyph(static_cast<unsigned char>(c)),
                  stroke_font_glyph(static_cast<unsigned char>(c - 'a' + 'A')))
            << c;
}

TEST_F(GameStrokeFont, AnythingElseIsTheCrossedBox) {
    const STROKE_GLYPH *fallback = stroke_font_glyph('~');
    const std::vector<Segment> box{{0, 0, 4, 0}, {4, 0, 4, 6}, {4, 6, 0, 6}, {0, 6, 0, 0}, {0, 0, 4, 6}, {4, 0, 0, 6}};
    EXPECT_EQ(fallback->width, 4);
    EXPECT_EQ(segmentsOf(*fallback), box);
    for (unsigned int c : {0x01u, 0x09u, 0x1fu, 0x40u, 0x60u, 0x7bu, 0x7fu, 0x80u, 0xe9u, 0xffu, 0x1000u})
        EXPECT_EQ(stroke_font_glyph(c), fallback) << c;
}

TEST_F(GameStrokeFont, WidthsAsWorkedOutByHand) {
    // Ink widths: most letters and every digit 4, I 2, the space 2, ':' and ',' 1, the
    // fallback 4; 2 units between one glyph's ink and the next; 6 units to a capital's height.
    struct Case {
        const char *text;
        int height, width;
    } cases[] = {
        {"", 12, 0},
        {"H", 6, 4},
        {"h", 6, 4},
        {"HH", 6, 10},
        {"HI", 6, 8},
        {" ", 6, 2},
        {"H ", 6, 8},
        {"quorvane", 6, 46},
        {"QUORVANE", 48, 368},
        {"game over,", 6, 53},
        {"n00b", 6, 22},
        {"highscores", 48, 448},
        {"Score: 00000123", 6, 83},
        {"Score: 00000123", 12, 166},
        {"Grenades: 05", 12, 130},
        // Scaled widths round to the nearest pixel: 4 * 7 / 6 = 4.67, 8 * 9 / 6 = 12.
        {"H", 7, 5},
        {"HI", 9, 12},
        {"H", 1, 1},
        {"I", 1, 0},
        // One line: a line break ends the text.
        {"A\nB", 6, 4},
        {"A\r\nB", 6, 4},
        {"\nA", 6, 0},
        // A UTF-8 sequence is one character, drawn as the fallback; so is a stray byte.
        {"\xc3\xa9", 6, 4},
        {"A\xc3\xa9", 6, 10},
        {"\xe2\x82\xac!", 6, 8},
        {"\xa9", 6, 4},
        {"\t", 6, 4},
        // Hostile heights: none draws nothing, a huge one is held to STROKE_HEIGHT_MAX.
        {"H", 0, 0},
        {"H", -12, 0},
        {"H", INT_MAX, 683},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stroke_text_width(c.text, c.height), c.width) << "\"" << c.text << "\" at " << c.height;
    EXPECT_EQ(stroke_text_width(nullptr, 12), 0);
}

TEST_F(GameStrokeFont, LongTextsAreMeasuredWhole) {
    const std::string long_text(100000, 'H');
    EXPECT_EQ(stroke_text_width(long_text.c_str(), 6), 599998);
    EXPECT_EQ(stroke_text_width(long_text.c_str(), STROKE_HEIGHT_MAX), 102399659);
    // 17999998 units at 1024 pixels to 6 units pass an int: held to the largest.
    const std::string longer(3000000, 'H');
    EXPECT_EQ(stroke_text_width(longer.c_str(), STROKE_HEIGHT_MAX), INT_MAX);
}

TEST_F(GameStrokeFont, TextIsLaidAtItsPositionAndScale) {
    STROKE_TEXT *t = stroke_text_new(8);
    ASSERT_NE(t, nullptr);
    stroke_text_set(t, "HI", 100, 50, 12);  // 2 pixels to a unit
    ASSERT_EQ(t->lines, 6);
    EXPECT_EQ(t->width, 16);
    const Segment want[] = {
        {100, 50, 100, 62}, {108, 50, 108, 62}, {100, 56, 108, 56},  // H
        {112, 50, 116, 50}, {114, 50, 114, 62}, {112, 62, 116, 62},  // I, one gap further on
    };
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(laid(t, i, want[i]), want[i]) << "segment " << i;
    stroke_text_free(t);
}

TEST_F(GameStrokeFont, TailsReachBelowTheBaseline) {
    STROKE_TEXT *t = stroke_text_new(1);
    ASSERT_NE(t, nullptr);
    stroke_text_set(t, ",", 0, 0, 6);
    ASSERT_EQ(t->lines, 3);
    EXPECT_EQ(laid(t, 2, {1, 6, 0, 7}), (Segment{1, 6, 0, 7}));
    stroke_text_free(t);
}

TEST_F(GameStrokeFont, TextPastMaxCharsIsCutAndEachSetRelaysIt) {
    STROKE_TEXT *t = stroke_text_new(3);
    ASSERT_NE(t, nullptr);
    stroke_text_set(t, "HHHHH", 0, 0, 6);
    EXPECT_EQ(t->lines, 9);
    EXPECT_EQ(t->width, 16);
    stroke_text_set(t, "i", 10, 20, 6);
    EXPECT_EQ(t->lines, 3);
    EXPECT_EQ(t->width, 2);
    EXPECT_EQ(laid(t, 1, {11, 20, 11, 26}), (Segment{11, 20, 11, 26}));
    // The cut counts characters, not bytes: three two-byte sequences fill it.
    stroke_text_set(t, "\xc3\xa9\xc3\xa9\xc3\xa9H", 0, 0, 6);
    EXPECT_EQ(t->lines, 18);
    stroke_text_set(t, "", 0, 0, 6);
    EXPECT_EQ(t->lines, 0);
    EXPECT_EQ(t->width, 0);
    stroke_text_draw(t);  // nothing to draw, and no call for it
    stroke_text_free(t);
}

TEST_F(GameStrokeFont, HostileNumbersAreHeld) {
    STROKE_TEXT *t = stroke_text_new(4);
    ASSERT_NE(t, nullptr);
    stroke_text_set(t, "H", INT_MAX, INT_MIN, INT_MAX);
    ASSERT_EQ(t->lines, 3);
    EXPECT_EQ(t->width, 683);
    int x1, y1, x2, y2;
    kl_render_line_get(t->line, 0, &x1, &y1, &x2, &y2);
    EXPECT_NEAR(x1, STROKE_POS_MAX, 1);
    EXPECT_NEAR(y1, -STROKE_POS_MAX, 1);
    stroke_text_set(t, "H", 0, 0, -1);
    EXPECT_EQ(t->lines, 0);
    EXPECT_EQ(t->width, 0);
    stroke_text_set(t, nullptr, 0, 0, 12);
    EXPECT_EQ(t->lines, 0);
    stroke_text_free(t);
}

TEST(StrokeText, ObjectsAreRefusedOrHandledWithoutAFont) {
    EXPECT_EQ(stroke_text_new(0), nullptr);
    EXPECT_EQ(stroke_text_new(STROKE_TEXT_CHARS_MAX + 1), nullptr);
    EXPECT_EQ(stroke_text_new(UINT_MAX), nullptr);
    stroke_text_set(nullptr, "H", 0, 0, 12);
    stroke_text_draw(nullptr);
    EXPECT_EQ(stroke_text_free(nullptr), nullptr);
}

// The font built into the game draws every character exactly as the compiled table does,
// and needs no file.
TEST_F(GameStrokeFont, TheBuiltInFontIsTheTablesGlyphForGlyph) {
    std::vector<STROKE_GLYPH> table;
    for (unsigned int c = 0; c <= 0x80; c++)
        table.push_back(*stroke_font_glyph(c));
    testing::internal::CaptureStderr();
    stroke_font_init_builtin();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (unsigned int c = 0; c <= 0x80; c++) {
        const STROKE_GLYPH *g = stroke_font_glyph(c);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->width, table[c].width) << c;
        ASSERT_EQ(g->lines, table[c].lines) << c;
        EXPECT_EQ(std::memcmp(g->line, table[c].line, sizeof(g->line[0]) * static_cast<size_t>(g->lines)), 0) << c;
    }
    const int builtin_width = stroke_text_width("QUORVANE", 12);
    ASSERT_EQ(stroke_font_init(gameFont().c_str()), 1);
    EXPECT_EQ(builtin_width, stroke_text_width("QUORVANE", 12));
}

// ---- damaged, hostile and missing tables -----------------------------------------------

class StrokeFontTables : public testsupport::HeadlessTest {
protected:
    void TearDown() override { stroke_font_cleanup(); }
};

TEST_F(StrokeFontTables, AMissingTableDrawsNothing) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(stroke_font_init("no-such-font.stz"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open the stroke font no-such-font.stz\n");
    EXPECT_EQ(stroke_font_glyph('A'), nullptr);
    EXPECT_EQ(stroke_text_width("ABC", 12), 0);
    STROKE_TEXT *t = stroke_text_new(4);
    ASSERT_NE(t, nullptr);
    stroke_text_set(t, "ABC", 10, 10, 12);
    EXPECT_EQ(t->lines, 0);
    EXPECT_EQ(t->width, 0);
    stroke_text_draw(t);
    stroke_text_free(t);
    testing::internal::CaptureStderr();
    EXPECT_EQ(stroke_font_init(nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open the stroke font (NULL)\n");
}

TEST_F(StrokeFontTables, DamagedGlyphsAreLeftOutAndNamed) {
    const std::string good = "[glyph_72]\nWIDTH = 4\nSTROKES = 0 0 0 6 / 4 0 4 6 / 0 3 4 3\n"
                             "[glyph_70]\nWIDTH = 4\nSTROKES = \\s\n";  // a blank: no ink
    // A point out of its cell, no strokes, a huge width, too many segments, no width.
    const std::string damaged = "[glyph_65]\nWIDTH = 4\nSTROKES = 0 6 9 0\n"
                                "[glyph_66]\nWIDTH = 4\n"
                                "[glyph_67]\nWIDTH = 99999999999999\nSTROKES = 0 0 1 1\n"
                                "[glyph_68]\nWIDTH = 1\nSTROKES = " +
                                zigzag(17) + "\n[glyph_69]\nSTROKES = garbage\n";
    // Not glyphs, and not read: another spelling of G's code, a lower-case letter, codes
    // out of range, other names.
    std::string ignored;
    for (const char *name : {"glyph_071", "glyph_97", "glyph_127", "glyph_31", "glyph_99999999999", "glyph_", "glyphs"})
        ignored += std::string("[") + name + "]\nWIDTH = 1\nSTROKES = 0 0 1 1\n";
    const std::string source = good + damaged + ignored;
    const std::string table = compileFont("damaged", source);
    testing::internal::CaptureStderr();
    ASSERT_EQ(stroke_font_init(table.c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Stroke font glyph glyph_65 damaged, left out\n"
                                                      "Stroke font glyph glyph_66 damaged, left out\n"
                                                      "Stroke font glyph glyph_67 damaged, left out\n"
                                                      "Stroke font glyph glyph_68 damaged, left out\n"
                                                      "Stroke font glyph glyph_69 damaged, left out\n");
    EXPECT_EQ(stroke_font_glyph('H')->lines, 3);
    EXPECT_EQ(stroke_font_glyph('F')->lines, 0);
    EXPECT_EQ(stroke_font_glyph('F')->width, 4);
    // With no fallback in the table, the crossed box kept in the module stands in.
    const STROKE_GLYPH *fallback = stroke_font_glyph('~');
    EXPECT_EQ(fallback->lines, 6);
    for (char c : {'A', 'B', 'C', 'D', 'E', 'G', 'a', '\x7f'})
        EXPECT_EQ(stroke_font_glyph(static_cast<unsigned char>(c)), fallback) << c;
    EXPECT_EQ(stroke_text_width("HAF", 6), 16);
}

TEST_F(StrokeFontTables, AGlyphNamedManyTimesIsReadAndNamedOnce) {
    // The compiler refuses a section named twice; a table written otherwise may hold one
    // many times, and the first of a name is the one that counts.
    std::vector<stzsource::Section> sections;
    for (int i = 0; i < 50; i++)
        sections.push_back({"glyph_65", {{"WIDTH", "9"}, {"STROKES", ""}}, {}});
    sections.push_back({"glyph_66", {{"WIDTH", "2"}, {"STROKES", "0 0 2 6"}}, {}});
    sections.push_back({"glyph_66", {{"WIDTH", "3"}, {"STROKES", "0 0 3 6"}}, {}});
    const std::string table = tempDir() + "/repeated.stz";
    testsupport::writeFile(table, stzsource::compile(sections));
    testing::internal::CaptureStderr();
    ASSERT_EQ(stroke_font_init(table.c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Stroke font glyph glyph_65 damaged, left out\n");
    EXPECT_EQ(stroke_font_glyph('B')->width, 2);
}

TEST_F(StrokeFontTables, TheTablesFallbackIsUsedUnlessItIsDamaged) {
    const std::string good = compileFont("fallback", "[fallback]\nWIDTH = 2\nSTROKES = 0 0 2 6\n");
    ASSERT_EQ(stroke_font_init(good.c_str()), 1);
    EXPECT_EQ(segmentsOf(*stroke_font_glyph('A')), (std::vector<Segment>{{0, 0, 2, 6}}));
    EXPECT_EQ(stroke_text_width("AB", 6), 6);

    const std::string bad = compileFont("bad_fallback", "[fallback]\nWIDTH = 2\nSTROKES = 0 0 3 6\n");
    testing::internal::CaptureStderr();
    ASSERT_EQ(stroke_font_init(bad.c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Stroke font glyph fallback damaged, left out\n");
    EXPECT_EQ(stroke_font_glyph('A')->lines, 6);
    EXPECT_EQ(stroke_font_glyph('A')->width, 4);
}

TEST_F(StrokeFontTables, ReloadingForgetsTheEarlierFont) {
    const std::string only_h = compileFont("only_h", "[glyph_72]\nWIDTH = 3\nSTROKES = 0 0 3 6\n");
    ASSERT_EQ(stroke_font_init(gameFont().c_str()), 1);
    ASSERT_EQ(stroke_font_init(only_h.c_str()), 1);
    EXPECT_EQ(stroke_font_glyph('H')->width, 3);
    EXPECT_EQ(stroke_font_glyph('A'), stroke_font_glyph('~')) << "the game font's A is gone";
    stroke_font_cleanup();
    EXPECT_EQ(stroke_font_glyph('H'), nullptr);
}

TEST_F(StrokeFontTables, TheFullestTextFitsItsBuffer) {
    // The most characters, each a glyph of the most segments: the last segment is laid too.
    const std::string table =
        compileFont("fullest", "[glyph_72]\nWIDTH = 1\nSTROKES = " + zigzag(STROKE_GLYPH_LINES_MAX) + "\n");
    ASSERT_EQ(stroke_font_init(table.c_str()), 1);
    STROKE_TEXT *t = stroke_text_new(STROKE_TEXT_CHARS_MAX);
    ASSERT_NE(t, nullptr);
    const std::string text(STROKE_TEXT_CHARS_MAX + 10, 'H');
    stroke_text_set(t, text.c_str(), 0, 0, 6);
    ASSERT_EQ(t->lines, 4096);
    EXPECT_EQ(t->width, 766);
    // The 256th H starts 255 * 3 units on; its last segment runs from x 1 back to x 0.
    EXPECT_EQ(laid(t, 4095, {766, 0, 765, 0}), (Segment{766, 0, 765, 0}));
    stroke_text_free(t);
}

// Every glyph a damaged file gives lies inside its cell and within the segment cap.
void expectGlyphsInRange() {
    for (unsigned int c = 0; c < 0x100; c++) {
        const STROKE_GLYPH *g = stroke_font_glyph(c);
        ASSERT_NE(g, nullptr);
        ASSERT_GE(g->width, 0);
        ASSERT_LE(g->width, STROKE_WIDTH_MAX);
        ASSERT_GE(g->lines, 0);
        ASSERT_LE(g->lines, STROKE_GLYPH_LINES_MAX);
        for (int i = 0; i < g->lines; i++) {
            EXPECT_LE(g->line[i][0], g->width);
            EXPECT_LE(g->line[i][2], g->width);
            EXPECT_LE(g->line[i][1], STROKE_GRID_Y_MAX);
            EXPECT_LE(g->line[i][3], STROKE_GRID_Y_MAX);
        }
    }
}

TEST_F(StrokeFontTables, DamagedBytesGiveGlyphsInRangeOrNoFont) {
    const std::string whole = testsupport::readFile(gameFont());
    ASSERT_GT(whole.size(), 200u);
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"cut inside the header", whole.substr(0, 6)},
        {"cut inside the first section", whole.substr(0, 60)},
        {"cut in half", whole.substr(0, whole.size() / 2)},
        {"section count huge", whole.substr(0, 4) + std::string("\x7f\xff\xff\xff", 4) + whole.substr(8)},
        {"first entry count huge", whole.substr(0, 8) + std::string("\x7f\xff\xff\xff", 4) + whole.substr(12)},
        {"first string data claims 1 GiB", whole.substr(0, 16) + std::string("\x40\x00\x00\x00", 4) + whole.substr(20)},
        {"a byte flipped in the first block", whole.substr(0, 60) + char(whole[60] ^ 0x55) + whole.substr(61)},
        {"a byte flipped near the end",
         whole.substr(0, whole.size() - 5) + char(whole[whole.size() - 5] ^ 0xff) + whole.substr(whole.size() - 4)},
    };
    STROKE_TEXT *t = stroke_text_new(64);
    ASSERT_NE(t, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = tempDir() + "/damaged_bytes.stz";
        testsupport::writeFile(path, c.bytes);
        testing::internal::CaptureStderr();
        const int loaded = stroke_font_init(path.c_str());
        testing::internal::GetCapturedStderr();
        if (!loaded)
            continue;
        expectGlyphsInRange();
        stroke_text_set(t, "QUORVANE game over, n00b 0123456789 \xc3\xa9~", 10, 10, 24);
        EXPECT_LE(t->lines, 64 * STROKE_GLYPH_LINES_MAX);
    }
    stroke_text_free(t);
}

}  // namespace
