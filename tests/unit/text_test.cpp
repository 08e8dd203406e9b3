// Fonts, the glyph cache, the measures and text surfaces without a window (GL calls are
// no-ops without a context, so pages get no pixels but every placement, metric and quad is
// computed). The font is the game's body font, copied into <build>/data by the build.
#include "gl_support.h"
#include "kelvo.h"
#include "test_support.h"
#include "text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks font loading, glyph packing, text measures and text surfaces by comparing computed
// numbers, with no drawn pixels involved. Fonts go through one fixture, which records each font
// loaded by its helper and frees the recorded ones after the test; a second fixture builds on it
// and adds a fresh font and helpers that turn surface coordinates back into pixels of an 800 x 480
// window. Glyphs enter the cache on first request, so the order of requests decides where each one
// lies and some tests depend on it. Expected widths and heights are mostly taken from the loaded
// font itself, while the packer tests work on bare pages with fixed numbers. Surfaces are released
// inside each test, before the fonts they use.
constexpr float SW = 2.0f / 800.0f, SH = 2.0f / 480.0f;

std::string fontPath() {
    return testsupport::buildDir() + "/data/vectroid.ttf";
}

class Text : public testing::Test {
protected:
    // Runs once for the whole suite, and the directory must be set before any test loads a font by
    // bare name. The last argument of setenv overwrites a value already present in the
    // environment.
    static void SetUpTestSuite() {
        // The game's fonts are found by name in the build's data directory.
        setenv("RIDIDODA_DATA_DIR", (testsupport::buildDir() + "/data").c_str(), 1);
        ASSERT_NE(kl_init_partial("rididoda-test"), nullptr);
        testsupport::headlessPicture();
    }
    // Fonts are freed here rather than in the tests, so a failed ASSERT that leaves a test early
    // still releases them. A test that frees a font itself must not also put it in the list.
    void TearDown() override {
        for (TEXT_FONT *font : loaded)
            textFontFree(font);
    }
    // Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns one. Callers that can't go on without a font have to check the result
    // themselves.
    TEXT_FONT *load(int size = 32, int tex_w = 512, int tex_h = 512) {
        TEXT_FONT *font = textLoadFont(fontPath().c_str(), size, tex_w, tex_h);
        EXPECT_NE(font, nullptr) << fontPath();
        loaded.push_back(font);
        return font;
    }
    std::vector<TEXT_FONT *> loaded;
    static int adv(TEXT_FONT *font, unsigned int cp) { return textGetGlyphWidth(font, cp); }
    static int advs(TEXT_FONT *font, const char *s) { return textGetStringWidth(font, s); }
    // Pages form a singly linked list that starts empty, so a font that has rendered nothing
    // counts 0.
    static int pages(const TEXT_FONT *font) {
        int n = 0;
        for (const TEXT_FONT_CACHE *p = font->cache; p; p = p->next)
            n++;
        return n;
    }
    // Searches the glyph lists of all pages, so a code point rendered twice is found even if the
    // copies lie on different pages. The field compared holds the code point; the font's own glyph
    // number is kept in index.
    static int entries(const TEXT_FONT *font, unsigned int cp) {
        int n = 0;
        for (const TEXT_FONT_CACHE *p = font->cache; p; p = p->next)
            for (const TEXT_FONT_GLYPH *g = p->glyph; g; g = g->next)
                n += g->glyph == cp;
        return n;
    }
    // Where a glyph's bitmap lies in its page, in pixels.
    struct Place {
        int x, y, w, h;
    };
    // Asking for the coordinates also renders and packs the glyph if it is new, so the order of
    // calls to this helper is the order in the page. The -1 values can't be mistaken for a real
    // place if nothing is written.
    static Place place(TEXT_FONT *font, const char *ch) {
        Place p{-1, -1, -1, -1};
        void *ts = nullptr;
        kl_font_glyph_coords(font, ch, &p.x, &p.y, &p.w, &p.h, &ts);
        return p;
    }
};

// ---- characters a font lacks ----------------------------------------------------------------

// A character the font has no glyph for still takes room and shows: the title font's missing
// glyph is empty, so it becomes a box of a glyph's size standing on the baseline; the body
// font's own missing glyph has an outline and is used as it is. Code point 0, the cursor's
// width, keeps the font's missing glyph either way.
TEST_F(Text, ACharacterTheFontLacksShowsAsABox) {
    constexpr unsigned int LACKED = 0x4E2D;  // neither game font has CJK
    struct Case {
        const char *font;
        bool empty_missing_glyph;
    };
    for (const Case &c : {Case{"univox.ttf", true}, Case{"vectroid.ttf", false}}) {
        SCOPED_TRACE(c.font);
        TEXT_FONT *font = static_cast<TEXT_FONT *>(kl_font_load(c.font, 32, 512, 512));
        ASSERT_NE(font, nullptr);
        // This font did not come from load(), so it is listed by hand for TearDown to free.
        loaded.push_back(font);
        ASSERT_EQ(textGlyphIndex(font, LACKED), 0);
        // Confirms what the case says about the font itself. If a font file were replaced by one
        // with a different missing glyph, the test would stop here instead of failing on sizes
        // further down.
        ASSERT_EQ(stbtt_IsGlyphEmpty(&font->face, 0) != 0, c.empty_missing_glyph);
        const TEXT_FONT_GLYPH *g = textGetGlyphEntry(font, LACKED);
        ASSERT_NE(g, nullptr);
        EXPECT_GT(g->cw, 4) << "a bitmap to draw";
        EXPECT_GT(g->ch, 8);
        EXPECT_GT(g->adv, g->cw) << "and room after it";
        EXPECT_GT(g->risei, 8) << "above the baseline";
        EXPECT_LE(g->risei, font->ascent);
        // E4 B8 AD is U+4E2D in UTF-8. The literal is split before the b because b is a hex digit
        // and would otherwise be read as part of the last \x escape.
        EXPECT_EQ(advs(font, "a\xE4\xB8\xAD"
                             "b"),
                  adv(font, 'a') + g->adv + adv(font, 'b'));
        if (c.empty_missing_glyph) {
            // These sizes hold only for the substitute box: at size 32 its advance is 32 / 2 = 16,
            // and its height is three quarters of the ascent in integer arithmetic.
            EXPECT_EQ(g->adv, 16) << "half the font's height";
            EXPECT_EQ(g->ch, font->ascent * 3 / 4);
            EXPECT_EQ(textGetGlyphEntry(font, 0)->cw, 0) << "the cursor's glyph is the empty missing glyph still";
        }

        // On a surface it is a quad like any letter's.
        void *s = kl_text_surface_new(font, 8, 0xFFFFFFFFu, 0, 0);
        kl_text_surface_string_append(s, "a\xE4\xB8\xAD");
        EXPECT_EQ(static_cast<TEXT_SURFACE *>(s)->index, 2);
        kl_text_surface_free(s);
    }
}

// ---- loading --------------------------------------------------------------------------------

TEST_F(Text, LoadingRoundsPagesAndReadsMetrics) {
    // Neither side is a power of two on purpose: 500 and 300 both come back as 512, and the page
    // made later must have the rounded sides too.
    TEXT_FONT *font = load(32, 500, 300);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->tex_w, 512);
    EXPECT_EQ(font->tex_h, 512);
    EXPECT_EQ(font->cache, nullptr);  // no page before the first glyph
    EXPECT_EQ(textFontGetH(font), 32);
    EXPECT_GT(font->ascent, 0);
    EXPECT_LT(font->descent, 0);
    // The step from one line to the next is the font height plus the font's line gap; the wrapping
    // and newline tests count lines in this unit.
    EXPECT_EQ(textFontGetHS(font), 32 + font->line_gap);

    // The first glyph request is what creates the page and its texture, so the checks on them can
    // only come after it.
    textGetGlyphEntry(font, 'A');
    ASSERT_NE(font->cache, nullptr);
    EXPECT_EQ(font->cache->sheet_w, 512);
    EXPECT_EQ(font->cache->sheet_h, 512);
    ASSERT_NE(font->cache->ts, nullptr);
    EXPECT_EQ(font->cache->ts->format, static_cast<unsigned int>(KELVO_PFORMAT_ALPHA));
}

TEST_F(Text, TheGamesFontsLoadThroughTheDataDirectory) {
    for (const char *name : {"univox.ttf", "vectroid.ttf"}) {
        void *font = kl_font_load(name, 32, 512, 512);
        ASSERT_NE(font, nullptr) << name;
        EXPECT_EQ(kl_font_glyph_h(font), 32);
        // Eight letters at more than 10 pixels each, a loose bound that catches a font loaded at a
        // wrong scale without fixing its exact metrics.
        EXPECT_GT(kl_font_string_w(font, "QUORVANE"), 8 * 10) << name;
        EXPECT_GT(textGetGlyphEntry(static_cast<TEXT_FONT *>(font), 'Q')->ch, 16) << name;
        textFontFree(static_cast<TEXT_FONT *>(font));
    }
}

TEST_F(Text, BadFontFilesGiveNull) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(textLoadFont("no-such-font.ttf", 32, 512, 512), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open file no-such-font.ttf\n");

    std::string junk = testsupport::tempDir() + "/junk.ttf";
    testsupport::writeFile(junk, "this is not a font at all, just some text");
    std::string empty = testsupport::tempDir() + "/empty.ttf";
    testsupport::writeFile(empty, "");
    // A real font cut short: its table directory points past the end of the file.
    std::string cut = testsupport::tempDir() + "/cut.ttf";
    // The first 2000 bytes keep a valid header, so the loader gets past the signature and has to
    // notice that the tables lie beyond the data.
    testsupport::writeFile(cut, testsupport::readFile(fontPath()).substr(0, 2000));
    // A TrueType header whose directory claims far more tables than the file holds.
    std::string hostile = testsupport::tempDir() + "/hostile.ttf";
    // The length 6 is given because the header contains zero bytes, at which a plain C string
    // would end. The table count reads 0xFFFF = 65535, yet the file is only 16 bytes long, less
    // than the 12-byte header plus a single 16-byte directory record.
    testsupport::writeFile(hostile, std::string("\x00\x01\x00\x00\xFF\xFF", 6) + std::string(10, '\0'));
    EXPECT_EQ(textLoadFont(junk.c_str(), 32, 512, 512), nullptr);
    EXPECT_EQ(textLoadFont(empty.c_str(), 32, 512, 512), nullptr);
    EXPECT_EQ(textLoadFont(cut.c_str(), 32, 512, 512), nullptr);
    EXPECT_EQ(textLoadFont(hostile.c_str(), 32, 512, 512), nullptr);
    // A good file with a size of zero or less has to be refused as well; the file alone doesn't
    // decide the result.
    EXPECT_EQ(textLoadFont(fontPath().c_str(), 0, 512, 512), nullptr);
    EXPECT_EQ(textLoadFont(fontPath().c_str(), -32, 512, 512), nullptr);
    EXPECT_EQ(kl_font_load(nullptr, 32, 512, 512), nullptr);
}

// ---- the packer -----------------------------------------------------------------------------

TEST_F(Text, ShelfPackerPlacesWithFixedGaps) {
    // Value initialisation puts the cursor at the start of an empty page. The packer needs only
    // the sheet size and the cursor, so no font or texture is involved.
    TEXT_FONT_CACHE page{};
    page.sheet_w = page.sheet_h = 128;
    struct Case {
        int w, h, x, y;
    };
    // All cases share one page and build on each other, so they can't be reordered or run alone.
    // Within a row the next x is the previous x plus its width plus 4: 3 + 20 + 4 = 27, then 27 +
    // 10 + 4 = 41. A new row starts at column 0, not 3, and its y is the old row's top plus its
    // tallest glyph: 0 + 30 = 30, then 30 + 8 = 38.
    const Case cases[] = {
        {20, 10, 3, 0},                    // first glyph of a page: column 3, row 0
        {10, 30, 27, 0},                   // five columns after the previous glyph's last (22)
        {0, 0, 41, 0},                     // an empty bitmap still moves the cursor by four
        {80, 12, 45, 0},                   // 44 + 80 + 2 = 126 < 128: stays
        {1, 5, 0, 30},                     // 126 + 1 + 2 reaches 128: new row under the tallest glyph (30)
        {5, 8, 5, 30},   {124, 4, 0, 38},  // 11 + 124 + 2 > 128: the next row, 8 high
    };
    for (const Case &c : cases) {
        int x = -1, y = -1;
        // The call both returns the place and advances the page's cursor, so it must run exactly
        // once per case.
        textCacheGetCoordinates(&page, c.w, c.h, &x, &y);
        EXPECT_EQ(x, c.x) << c.w << " x " << c.h;
        EXPECT_EQ(y, c.y) << c.w << " x " << c.h;
    }
}

TEST_F(Text, FitTestUsesThePackersRowRule) {
    TEXT_FONT_CACHE page{};
    page.sheet_w = page.sheet_h = 64;
    // The cursor stands at column 40 of a row that starts at 20 and is 30 high, so the next row
    // would start at 50. The four questions below are all answered from this state, because asking
    // packs nothing.
    page.line_pos_x = 40;
    page.line_pos_y = 20;
    page.line_height = 30;
    testing::internal::CaptureStderr();
    EXPECT_EQ(textWillGlyphFit(&page, 20, 40), 0);   // 40 + 20 + 2 < 64: same row, 20 + 40 < 64
    // One pixel decides the row: 40 + 22 + 2 = 64 is no longer below 64, so the glyph has to go to
    // the next row, where 50 + 40 = 90 passes the bottom.
    EXPECT_EQ(textWillGlyphFit(&page, 22, 40), -1);  // next row at 50: 50 + 40 too tall
    EXPECT_EQ(textWillGlyphFit(&page, 22, 13), 0);   // next row at 50, 13 high: bottom row 62
    EXPECT_EQ(textWillGlyphFit(&page, 65, 1), -1);   // wider than the page
    // Each refusal writes one line to stderr, and two of the four questions are refused.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No, it will not fit\nNo, it will not fit\n");
}

TEST_F(Text, GlyphsArePackedIntoThePageInRequestOrder) {
    TEXT_FONT *font = load();
    Place a = place(font, "A");
    Place b = place(font, "B");
    EXPECT_EQ(a.x, 3);
    EXPECT_EQ(a.y, 0);
    // The last column of A is x + w - 1, and five columns on from it comes B, the same gap as in
    // the packer's own test.
    EXPECT_EQ(b.x, a.x + a.w - 1 + 5);
    EXPECT_EQ(b.y, 0);
    const TEXT_FONT_GLYPH *ga = textGetGlyphEntry(font, 'A');
    EXPECT_EQ(a.w, ga->cw);
    EXPECT_EQ(a.h, ga->ch);
    // Texture coordinates are pixels divided by the page side, so column 3 of a 512-pixel page is
    // 3 / 512.
    EXPECT_FLOAT_EQ(ga->u1, 3.0f / 512.0f);
    EXPECT_FLOAT_EQ(ga->u2 - ga->u1, ga->wf);
    EXPECT_EQ(ga->tex_cache, font->cache);
}

TEST_F(Text, EachCodePointIsRenderedOnce) {
    TEXT_FONT *font = load();
    TEXT_FONT_GLYPH *first = textGetGlyphEntry(font, 0xE9);  // é, past the ASCII shortcut
    TEXT_FONT_GLYPH *again = textGetGlyphEntry(font, 0xE9);
    TEXT_FONT_GLYPH *a1 = textGetGlyphEntry(font, 'a');
    // Read after both characters have been rendered. The repeated request for 'a' must then leave
    // it alone; a second rendering would move it to the right.
    int cursor = font->cache->line_pos_x;
    EXPECT_EQ(textGetGlyphEntry(font, 'a'), a1);
    EXPECT_EQ(first, again);
    EXPECT_EQ(font->cache->line_pos_x, cursor);  // nothing more was packed
    EXPECT_EQ(entries(font, 0xE9), 1);
    EXPECT_EQ(entries(font, 'a'), 1);
}

TEST_F(Text, MissingCharactersAreCachedAsTheMissingGlyph) {
    TEXT_FONT *font = load();
    const unsigned int missing1 = 0x4E2D, missing2 = 0x10FFFD;
    ASSERT_EQ(stbtt_FindGlyphIndex(&font->face, missing1), 0);
    ASSERT_EQ(stbtt_FindGlyphIndex(&font->face, missing2), 0);
    TEXT_FONT_GLYPH *g1 = textGetGlyphEntry(font, missing1);
    TEXT_FONT_GLYPH *g2 = textGetGlyphEntry(font, missing2);
    ASSERT_NE(g1, nullptr);
    ASSERT_NE(g2, nullptr);
    // Sharing a missing glyph does not mean sharing an entry: lookup goes by code point, so each
    // absent character gets an entry of its own, with index 0 and equal metrics.
    EXPECT_NE(g1, g2);  // one entry per code point
    EXPECT_EQ(g1->glyph, missing1);
    EXPECT_EQ(g1->index, 0);
    int advance = 0, bearing = 0;
    // The advance comes in the font's design units; multiplying by the font's scale and rounding
    // to the nearest pixel gives the value the cache must hold.
    stbtt_GetGlyphHMetrics(&font->face, 0, &advance, &bearing);
    EXPECT_EQ(g1->adv, static_cast<int>(std::lround(advance * font->scale)));
    EXPECT_GT(g1->adv, 0);
    EXPECT_EQ(g1->adv, g2->adv);
    EXPECT_EQ(g1->cw, g2->cw);
    EXPECT_EQ(textGetStringWidth(font, "\xE4\xB8\xAD"), g1->adv);
}

TEST_F(Text, FullPagesArePassedOverAndEveryGlyphLiesInsideItsPage) {
    // A 64 x 64 page holds only a few letters of a 32-pixel font, so the alphabet has to spread
    // over several pages.
    TEXT_FONT *font = load(32, 64, 64);
    testing::internal::CaptureStderr();
    std::vector<TEXT_FONT_GLYPH *> glyphs;
    for (unsigned int cp = 'A'; cp <= 'Z'; cp++)
        glyphs.push_back(textGetGlyphEntry(font, cp));
    std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_GT(pages(font), 2);
    EXPECT_NE(messages.find("No, it will not fit\n"), std::string::npos);
    for (size_t i = 0; i < glyphs.size(); i++) {
        ASSERT_NE(glyphs[i], nullptr);
        const TEXT_FONT_CACHE *page = glyphs[i]->tex_cache;
        // Turns texture coordinates back into pixels by dividing by the size of one pixel, for
        // example (3 / 64) / (1 / 64) = 3. Rounding is needed because the float quotient may fall
        // just under the whole number and would be cut to one less.
        int x = static_cast<int>(std::lround(glyphs[i]->u1 / page->sheet_pwf));
        int y = static_cast<int>(std::lround(glyphs[i]->v1 / page->sheet_phf));
        EXPECT_LE(x + glyphs[i]->cw, page->sheet_w) << char('A' + i);
        EXPECT_LE(y + glyphs[i]->ch, page->sheet_h) << char('A' + i);
    }
}

TEST_F(Text, NewRowStartsBelowTheTallestGlyphOfThePreviousRow) {
    TEXT_FONT *font = load(32, 64, 512);
    // 'W' and 'j' cannot share a 64-pixel row with the glyphs before them: fill one row.
    const char *seq[] = {"i", "j", "W", "M"};
    std::vector<Place> placed;
    for (const char *s : seq)
        placed.push_back(place(font, s));
    int row_top = 0, tallest = 0;
    for (const Place &p : placed) {
        // Only a row after the first starts at column 0, since the first glyph of a page sits at
        // column 3. That makes x == 0 a reliable sign of a new row here.
        if (p.x == 0 && p.y > 0) {
            // The new row must start right under the tallest glyph so far, not under the last one;
            // a short last glyph would otherwise let the rows overlap.
            EXPECT_EQ(p.y, row_top + tallest);
            row_top = p.y;
            tallest = p.h;
        } else {
            EXPECT_EQ(p.y, row_top);
            tallest = std::max(tallest, p.h);
        }
    }
    // Without a second row the loop would have checked nothing of interest and still passed.
    EXPECT_GT(row_top, 0) << "the sequence was meant to need a second row";
}

// ---- measures -------------------------------------------------------------------------------

TEST_F(Text, WidthsSumAdvancesAndTakeBadBytesOneByOne) {
    TEXT_FONT *font = load();
    // Every byte that can't be decoded is measured as U+FFFD, the replacement character, so its
    // advance is the unit for the malformed strings below.
    int a = adv(font, 'A'), b = adv(font, 'B'), bad = adv(font, 0xFFFD), e = adv(font, 0xE9);
    EXPECT_EQ(advs(font, "AB"), a + b);
    EXPECT_EQ(advs(font, "A\xC3\xA9"), a + e);
    // The literal is split since B is a hex digit. The stray byte counts once and the B after it
    // must still be measured.
    EXPECT_EQ(advs(font, "A\x80"
                         "B"),
              a + bad + b);
    EXPECT_EQ(advs(font, "A\xC3"
                         "B"),
              a + bad + b);                           // a cut sequence: one bad byte
    EXPECT_EQ(advs(font, "B\xE2\x88"), b + 2 * bad);  // cut by the terminator
    EXPECT_EQ(advs(font, ""), 0);
    // Only the first character of the string is measured, so the bad byte after it adds nothing.
    EXPECT_EQ(kl_font_glyph_w(font, "A\x80"), a);
    EXPECT_FLOAT_EQ(textGetGlyphWidthf(font, 'A'), a * SW);
    EXPECT_FLOAT_EQ(textGetGlyphHeightf(font, 'A'), textGetGlyphEntry(font, 'A')->ch * SH);
}

TEST_F(Text, WordLengthStopsAtSpaceNewlineOrEnd) {
    TEXT_FONT *font = load();
    struct Case {
        const char *s;
        const char *word;
        int bytes;
    };
    // Lengths are in bytes, not characters: "café!" has five characters but six bytes, since é
    // takes two. A leading space or an empty string is a word of no length, so a caller that loops
    // over words must step over the space itself.
    const Case cases[] = {
        {"Hello world", "Hello", 5},
        {"Hi\nthere", "Hi", 2},
        {"caf\xC3\xA9!", "caf\xC3\xA9!", 6},
        {" lead", "", 0},
        {"", "", 0},
    };
    for (const Case &c : cases) {
        int bytes = -1;
        EXPECT_EQ(textStringWordLength(font, c.s, &bytes), advs(font, c.word)) << c.s;
        EXPECT_EQ(bytes, c.bytes) << c.s;
    }
    // The byte count is optional and may be null.
    EXPECT_EQ(textStringWordLength(font, "abc", nullptr), advs(font, "abc"));
}

TEST_F(Text, BytesOnLineTakeACharacterThatExactlyReachesTheLength) {
    TEXT_FONT *font = load();
    const int ab = advs(font, "AB");
    int w = -1;
    EXPECT_EQ(textStringBytesOnLine(font, "ABC", ab, &w), 2);
    EXPECT_EQ(w, ab);
    // One pixel less than both letters need drops the whole second letter, and the reported width
    // falls back to that of the first.
    EXPECT_EQ(textStringBytesOnLine(font, "ABC", ab - 1, &w), 1);
    EXPECT_EQ(w, adv(font, 'A'));
    EXPECT_EQ(textStringBytesOnLine(font, "A B\n", 100000, &w), 4);  // spaces and newlines count
    EXPECT_EQ(w, advs(font, "A B") + adv(font, '\n'));
    // A multi-byte character is taken whole, so the count can be added to a string pointer without
    // landing inside a sequence.
    EXPECT_EQ(textStringBytesOnLine(font, "\xC3\xA9x", adv(font, 0xE9), &w), 2);
    EXPECT_EQ(textStringBytesOnLine(font, "ABC", 0, &w), 0);
    EXPECT_EQ(w, 0);
}

TEST_F(Text, WrappedGeometry) {
    TEXT_FONT *font = load();
    const int hs = textFontGetHS(font);
    const int wide = advs(font, "Wonderful"), narrow = advs(font, "go");
    const int both = wide + adv(font, ' ') + narrow;
    struct Case {
        const char *s;
        int linelen;
        int height;
        int widest;
    };
    // Heights are whole numbers of line steps, and the one spare pixel in the lengths keeps exact
    // fits out of these cases. In the last one two W fit on a line, so four W without a space make
    // two lines, each as wide as "WW".
    const Case cases[] = {
        {"Wonderful go", wide + 1, 2 * hs, wide},  // two words, two lines
        {"go Wonderful", wide + 1, 2 * hs, wide},
        {"Wonderful go", both + 1, hs, both},       // both fit on one line
        {"go\n\nWonderful", 100000, 3 * hs, wide},  // two newlines: three lines
        {"go\n", 100000, hs, narrow},               // a final newline adds no line
        {"", 100, 0, 0},
        {"Wonderful", adv(font, 'W') - 1, 0, 0},                   // narrower than the first glyph
        {"WWWW", advs(font, "WW") + 1, 2 * hs, advs(font, "WW")},  // a long word is broken
    };
    for (const Case &c : cases) {
        int widest = -1;
        EXPECT_EQ(textStringGeometrics(font, c.s, c.linelen, &widest), c.height) << c.s << " / " << c.linelen;
        EXPECT_EQ(widest, c.widest) << c.s << " / " << c.linelen;
    }
    EXPECT_EQ(kl_font_string_geometrics(font, "go", 100, nullptr), hs);
}

TEST_F(Text, NullFontsGiveTheNamedResults) {
    int bytes = 77, w = 77;
    // Without a font, heights answer -1 and widths and byte counts answer 0, so callers can't test
    // both kinds for the same value.
    EXPECT_EQ(textFontGetH(nullptr), -1);
    EXPECT_EQ(textFontGetHS(nullptr), -1);
    EXPECT_EQ(kl_font_glyph_hs(nullptr), -1);
    EXPECT_EQ(kl_font_glyph_w(nullptr, "A"), 0);
    EXPECT_EQ(kl_font_string_w(nullptr, "ABC"), 0);
    EXPECT_EQ(kl_font_word_w(nullptr, "ABC", &bytes), 0);
    // The start value 77 shows that the byte count is left alone for a null font, whereas w has
    // been set to 0 by the calls before its check.
    EXPECT_EQ(bytes, 77);
    EXPECT_EQ(textStringBytesOnLine(nullptr, "ABC", 100, &w), 0);
    EXPECT_EQ(kl_font_string_geometrics(nullptr, "ABC", 100, &w), 0);
    EXPECT_EQ(w, 0);
    int x = 5;
    kl_font_glyph_coords(nullptr, "A", &x, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(x, 5);
}

// ---- surfaces -------------------------------------------------------------------------------

class Surface : public Text {
protected:
    // Each test gets its own font with an empty cache, so glyph places and pages don't depend on
    // the tests run before.
    void SetUp() override { font = load(); }
    TEXT_SURFACE *make(int chars, unsigned int linelen = TEXT_NO_LINE_LIMIT, FONT_TYPE type = NORMAL) {
        auto *s = static_cast<TEXT_SURFACE *>(textMakeRenderSurface(chars, font, linelen, 100, 50, type));
        EXPECT_NE(s, nullptr);
        return s;
    }
    // Top-left corner of quad i in window pixels.
    static std::pair<float, float> corner(const TEXT_SURFACE *s, int i) {
        // Vertices are stored relative to the surface's position in coordinates from -1 to 1 with
        // y upwards. Adding the position and undoing the mapping gives pixels from the top left: a
        // sum of -0.75 in x is (-0.75 + 1) / (2 / 800) = 100.
        const TEX_VERTEX &v = s->cache[i].vertex[0];
        return {(v.coord.x + s->x + 1.0f) / SW, (1.0f - (v.coord.y + s->y)) / SH};
    }
    // The baseline under quad i, which shows code point cp, in window pixels.
    float baseline(const TEXT_SURFACE *s, int i, unsigned int cp) {
        // Quads of different letters have different tops even on one line. Adding the rows above
        // the baseline makes them comparable, so cp must be the character that the quad really
        // shows.
        return corner(s, i).second + static_cast<float>(textGetGlyphEntry(font, cp)->risei);
    }
    static float penX(const TEXT_SURFACE *s) { return (s->cur_xf + s->x + 1.0f) / SW; }
    static float penY(const TEXT_SURFACE *s) { return (1.0f - (s->cur_yf + s->y)) / SH; }
    TEXT_FONT *font = nullptr;
};

TEST_F(Surface, CapacityIsReachedAndFurtherCharactersAreIgnored) {
    TEXT_SURFACE *s = make(5);
    textSurfaceAppendString(s, "ABCDEFGH");
    EXPECT_EQ(s->index, 5);
    for (int i = 0; i < 5; i++) {
        const TEXT_FONT_GLYPH *g = textGetGlyphEntry(font, 'A' + i);
        // Vertex 0 is the top-left corner and carries u1, vertex 2 lies on the bottom edge and
        // carries v2; together they show that slot i holds letter i.
        EXPECT_FLOAT_EQ(s->cache[i].vertex[0].tex.u, g->u1);
        EXPECT_FLOAT_EQ(s->cache[i].vertex[2].tex.v, g->v2);
    }
    float pen = s->cur_xf;
    // A full surface still reports the bytes of the character it ignored, so a loop that steps by
    // the result reaches the end of its string.
    EXPECT_EQ(textSurfaceAppendChar(s, "Z"), 1);
    textSurfaceAppendCodepoint(s, '\n');
    EXPECT_EQ(s->index, 5);
    // Compared exactly, with no tolerance, because the pen must not have been touched at all, not
    // even by the newline.
    EXPECT_EQ(s->cur_xf, pen);
    textSurfaceDestroy(s);
}

TEST_F(Surface, SpacesTakeNoCapacity) {
    TEXT_SURFACE *s = make(3);
    textSurfaceAppendString(s, "a b");
    textSurfaceAppendString(s, "c");
    textSurfaceAppendString(s, "d");
    // Three letters fill the three slots although a space was appended between them; the d is the
    // one that finds no room.
    EXPECT_EQ(s->index, 3);
    EXPECT_FLOAT_EQ(s->cache[2].vertex[0].tex.u, textGetGlyphEntry(font, 'c')->u1);
    textSurfaceDestroy(s);
}

TEST_F(Surface, PenStartsAtTheGivenCornerAndAdvances) {
    TEXT_SURFACE *s = make(8);
    EXPECT_NEAR(penX(s), 100.0f, 1e-3f);
    // The first baseline lies about one ascent below the given row.
    float baseline = penY(s);
    // The descent is negative. With ascent 24 and descent -8 the baseline is 50 + 16 + (16 >> 1) =
    // 74, which is 24 below the given row.
    EXPECT_NEAR(baseline, 50 + (32 >> 1) + ((font->ascent + font->descent) >> 1), 1e-3f);
    textSurfaceAppendString(s, "AB");
    const TEXT_FONT_GLYPH *a = textGetGlyphEntry(font, 'A');
    EXPECT_NEAR(penX(s), 100.0f + advs(font, "AB"), 0.5f);  // kerning may move it a little
    auto [left, top] = corner(s, 0);
    EXPECT_NEAR(left, 100.0f + static_cast<float>(a->skipf / SW), 1e-2f);
    EXPECT_NEAR(top, baseline - a->risei, 1e-2f);
    textSurfaceDestroy(s);
}

TEST_F(Surface, NewlineReturnsToTheLeftEdgeOneLineDown) {
    TEXT_SURFACE *s = make(8);
    float x0 = penX(s), y0 = penY(s);
    textSurfaceAppendString(s, "AB\nC");
    // Quad 2 is the C, because the newline makes no quad. The glyph's left bearing, skipf, is in
    // window units and is divided by SW to get pixels.
    EXPECT_NEAR(corner(s, 2).first, x0 + textGetGlyphEntry(font, 'C')->skipf / SW, 1e-2f);
    EXPECT_NEAR(penY(s), y0 + textFontGetHS(font), 1e-2f);
    textSurfaceDestroy(s);
}

TEST_F(Surface, LineLengthZeroBreaksBeforeEveryCharacterAndNoLimitNever) {
    TEXT_SURFACE *s = make(8, 0);
    textSurfaceAppendString(s, "ABC");
    const int hs = textFontGetHS(font);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(baseline(s, i, 'A' + i) - baseline(s, 0, 'A'), i * hs, 1e-2f) << i;
    // Three line steps for three letters: the break comes even before the A, so the first letter
    // already stands one line below the starting row.
    EXPECT_NEAR(penY(s), (1.0f - (s->orig_yf + s->y)) / SH + 3 * hs, 1e-2f);
    textSurfaceDestroy(s);

    s = make(200);
    std::string line(150, 'W');
    textSurfaceAppendString(s, line.c_str());
    EXPECT_EQ(s->index, 150);
    EXPECT_NEAR(corner(s, 149).second, corner(s, 0).second, 1e-2f);
    textSurfaceDestroy(s);
}

TEST_F(Surface, WordsWrapWholeAndAnOverflowingSpaceIsDropped) {
    const unsigned int linelen = advs(font, "one two") + 1;
    TEXT_SURFACE *s = make(20, linelen);
    textSurfaceAppendString(s, "one two three");
    // Of the 13 characters the two spaces make no quads, which leaves 11, and the third word
    // starts at quad 6.
    ASSERT_EQ(s->index, 11);
    const int hs = textFontGetHS(font);
    // Walking back from the pen by the width of the last word finds where it began. The wide
    // tolerance leaves room for kerning, which the string width does not include.
    float left = penX(s) - advs(font, "three");  // "three" starts the second line
    EXPECT_NEAR(baseline(s, 6, 't') - baseline(s, 0, 'o'), hs, 1e-2f);
    EXPECT_NEAR(corner(s, 6).first, 100.0f + textGetGlyphEntry(font, 't')->skipf / SW, 0.5f);
    EXPECT_NEAR(left, 100.0f, 1.0f);
    textSurfaceDestroy(s);

    // The line is exactly "ab" wide: the space after it breaks the line and is not drawn.
    s = make(20, static_cast<unsigned int>(advs(font, "ab") + 1));
    textSurfaceAppendString(s, "ab c");
    ASSERT_EQ(s->index, 3);
    EXPECT_NEAR(corner(s, 2).first, 100.0f + textGetGlyphEntry(font, 'c')->skipf / SW, 0.5f);
    EXPECT_NEAR(baseline(s, 2, 'c') - baseline(s, 0, 'a'), hs, 1e-2f);
    textSurfaceDestroy(s);
}

TEST_F(Surface, ColouredQuadsKeepTheColourOfTheirTime) {
    // Coloured surfaces keep their quads in cache_c, with a colour in each vertex, so this test
    // must not look in cache.
    TEXT_SURFACE *s = make(4, TEXT_NO_LINE_LIMIT, COLOR);
    textSurfaceColorNextSet(s, 255, 0, 0, 255);
    textSurfaceAppendString(s, "AB");
    // This call takes no alpha; the quads that follow are expected to be fully opaque.
    kl_text_surface_color_next(s, 0, 255, 0);
    textSurfaceAppendString(s, "C");
    ASSERT_EQ(s->index, 3);
    const unsigned char red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
    for (int i = 0; i < 3; i++)
        for (int v = 0; v < 6; v++)
            EXPECT_EQ(std::memcmp(s->cache_c[i].vertex[v].col.rgba, i < 2 ? red : green, 4), 0) << i << "/" << v;
    textSurfaceDestroy(s);
}

TEST_F(Surface, ResetAndRefillGivesIdenticalQuads) {
    TEXT_SURFACE *s = make(32, 300);
    // The text has 33 visible characters for 32 slots, so the surface is full when it is reset,
    // and the reset has to make it usable again.
    const char *text = "Refill me, again and again\nand once more";
    textSurfaceAppendString(s, text);
    int count = s->index;
    // Copied before the reset, since the second fill writes into the same array. All slots up to
    // the capacity are taken, not only those in use.
    std::vector<TILE_CACHE> before(s->cache, s->cache + s->len);
    TEXT_GLYPH_CACHE *run = s->g_cache;
    textResetSurface(s);
    EXPECT_EQ(s->index, 0);
    EXPECT_EQ(s->g_cache, nullptr);
    EXPECT_EQ(s->cur_xf, s->orig_xf);
    textSurfaceAppendString(s, text);
    EXPECT_EQ(s->index, count);
    EXPECT_EQ(std::memcmp(before.data(), s->cache, sizeof(TILE_CACHE) * s->len), 0);
    // Reset keeps the old runs for later use. Getting the same address back shows that refilling a
    // surface over and over need not allocate new ones.
    EXPECT_EQ(s->g_cache, run);  // the run came back from the spare list
    EXPECT_EQ(kl_text_surface_free(s), nullptr);
}

TEST_F(Surface, OffsetNextSetPutsThePenOnTheCurrentLine) {
    TEXT_SURFACE *s = make(8);
    textSurfaceAppendString(s, "AB\nC");
    float y = penY(s);
    kl_text_surface_offset_next_set(s, 100);
    // The offset counts from the surface's left edge at 100, not from the pen, so 100 + 100 = 200.
    // The add below counts from the pen instead.
    EXPECT_NEAR(penX(s), 200.0f, 1e-2f);
    EXPECT_NEAR(penY(s), y, 1e-3f);
    kl_text_surface_offset_next_add(s, 7);
    EXPECT_NEAR(penX(s), 207.0f, 1e-2f);
    textSurfaceDestroy(s);
}

TEST_F(Surface, AlternatingPagesMakeOneRunEach) {
    // Pages of 32 x 32 at 32 pixels hold one capital each.
    font = load(32, 32, 32);
    testing::internal::CaptureStderr();
    // Rendering both letters first fixes their pages before any surface exists; the capture keeps
    // the page-full messages out of the test output.
    TEXT_FONT_GLYPH *w = textGetGlyphEntry(font, 'W');
    TEXT_FONT_GLYPH *m = textGetGlyphEntry(font, 'M');
    testing::internal::GetCapturedStderr();
    ASSERT_NE(w->tex_cache, m->tex_cache);
    TEXT_SURFACE *s = make(8);
    textSurfaceAppendString(s, "WMW");
    int runs = 0;
    for (const TEXT_GLYPH_CACHE *r = s->g_cache; r; r = r->next, runs++)
        EXPECT_EQ(r->glyphs, 1);
    // Two pages but three runs: a run covers neighbouring quads of one page, so returning to the
    // first page starts a new run instead of growing the old one. That keeps the quads in text
    // order.
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(s->g_cache->f_cache, w->tex_cache);
    // A run points to its first quad inside the surface's own array; the second run begins at quad
    // 1.
    EXPECT_EQ(s->g_cache->next->t_cache, &s->cache[1]);
    textResetSurface(s);
    textSurfaceAppendString(s, "WWM");
    runs = 0;
    for (const TEXT_GLYPH_CACHE *r = s->g_cache; r; r = r->next)
        runs++;
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(s->g_cache->glyphs, 2);
    textSurfaceDestroy(s);
}

TEST_F(Surface, OtherOrientationsMoveThePenTheirWay) {
    TEXT_SURFACE *s = make(8);
    kl_text_surface_orientation(s, KELVO_TEXT_O_RIGHT_TO_LEFT, KELVO_TEXT_O_TOP_TO_BOTTOM);
    textSurfaceAppendString(s, "AB");
    EXPECT_NEAR(penX(s), 100.0f - advs(font, "AB"), 1e-2f);
    kl_text_surface_orientation(s, 9, KELVO_TEXT_O_TOP_TO_BOTTOM);  // unknown: ignored
    // One unknown value makes the whole call void, so the direction set before stays in force.
    EXPECT_EQ(s->prim, KELVO_TEXT_O_RIGHT_TO_LEFT);
    textSurfaceDestroy(s);

    s = make(8);
    kl_text_surface_orientation(s, KELVO_TEXT_O_TOP_TO_BOTTOM, KELVO_TEXT_O_LEFT_TO_RIGHT);
    // The start is read after the orientation call and before the first letter, so the distances
    // below measure only what the text itself moved.
    float y0 = penY(s), x0 = penX(s);
    textSurfaceAppendString(s, "AB\nC");
    EXPECT_NEAR(penY(s), y0 + 32.0f, 1e-2f);      // "C" is one glyph down the second column
    EXPECT_NEAR(penX(s), x0 + 32.0f, 1e-2f);      // the newline moved one font height right
    EXPECT_NEAR(corner(s, 2).second, y0, 1e-2f);  // the column starts at the top again
    // The position is set along the direction of writing, which is downwards here, so it changes y
    // and not x.
    textSurfaceSetPos(s, 10);
    EXPECT_NEAR(penY(s), y0 + 10.0f, 1e-2f);
    textSurfaceDestroy(s);
}

TEST_F(Surface, BadInputNeverCrashes) {
    // A null font: the surface exists, takes nothing and has nothing to draw.
    auto *s = static_cast<TEXT_SURFACE *>(kl_text_surface_new(nullptr, 4, 100, 0, 0));
    ASSERT_NE(s, nullptr);
    kl_text_surface_string_append(s, "AB\nC D");
    EXPECT_EQ(s->index, 0);
    EXPECT_EQ(s->g_cache, nullptr);
    kl_text_surface_draw(s);
    kl_text_surface_free(s);

    // Null surfaces.
    EXPECT_EQ(kl_text_surface_char_append(nullptr, "A"), 1);
    kl_text_surface_string_append(nullptr, "A");
    kl_text_surface_reset(nullptr);
    kl_text_surface_draw(nullptr);
    kl_text_surface_color_next(nullptr, 1, 2, 3);
    kl_text_surface_offset_next_add(nullptr, 1);
    kl_text_surface_offset_next_set(nullptr, 1);
    kl_text_surface_orientation(nullptr, 0, 2);
    EXPECT_EQ(kl_text_surface_free(nullptr), nullptr);
    EXPECT_EQ(kl_text_surface_new(font, -1, 100, 0, 0), nullptr);

    // Malformed UTF-8 is taken one byte per bad character; the terminator is no character.
    s = make(8);
    // C3 asks for a continuation byte and A is none, so only the bad byte is consumed and A is
    // left for the next call. The literal is split because A is a hex digit.
    EXPECT_EQ(textSurfaceAppendChar(s, "\xC3"
                                       "A"),
              1);
    EXPECT_EQ(textSurfaceAppendChar(s, "\xC3\xA9"), 2);
    EXPECT_EQ(textSurfaceAppendChar(s, ""), 0);
    textSurfaceAppendString(s, "\xF8\x80"
                               "Z\xE2");
    // One bad byte and é from the single calls, then F8, 80, Z and the cut E2 from the string: 2 +
    // 4 = 6 quads.
    EXPECT_EQ(s->index, 6);
    // The last byte, E2, is cut off by the terminator, so the last character recorded is the
    // replacement character.
    EXPECT_EQ(s->last, 0xFFFDu);
    textSurfaceDestroy(s);

    // An empty surface.
    s = make(0);
    textSurfaceAppendString(s, "ABC");
    EXPECT_EQ(s->index, 0);
    textSurfaceDestroy(s);
}

}  // namespace
