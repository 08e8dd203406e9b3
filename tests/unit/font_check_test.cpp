// Damaged fonts: the game's own fonts with a few bytes changed, each change aimed at one table
// or glyph stb_truetype would read unchecked. Every one must give a null font and one line on
// standard error, never a crash. The sound fonts must keep loading and drawing exactly as
// stb_truetype draws them.
#include "headless_test.h"
#include "kelvo.h"
#include "test_support.h"
#include "text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// An absolute path is returned unchanged and any other name is looked up in the build's data
// directory, so one list can mix the game's fonts with DEJAVU.
std::string dataFont(const char *name) {
    return name[0] == '/' ? std::string(name) : testsupport::buildDir() + "/data/" + name;
}

// A system font with kerning by positioning tables, which the game's fonts lack; its cases
// are skipped where it is not installed.
constexpr const char *DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool installed(const std::string &path) {
    return std::filesystem::exists(path);
}

// A font file as bytes, with the offsets of its tables and glyphs, to be damaged in place.
struct FontBytes {
    // Offsets below count from the start of this string. Access goes through at(), so a wrong
    // offset throws instead of touching memory outside the font.
    std::string bytes;

    // Font files are big-endian. The casts to unsigned char matter where char is signed: bytes
    // 0x01 0xF4 must give 256 + 244 = 500, not a negative low half.
    unsigned int u16(size_t at) const {
        return static_cast<unsigned char>(bytes.at(at)) << 8 | static_cast<unsigned char>(bytes.at(at + 1));
    }
    unsigned int u32(size_t at) const { return u16(at) << 16 | u16(at + 2); }
    // Only the low 16 bits are stored, so a sum that carries past them wraps as a signed field
    // needs: 0xFFFC (-4) plus 10 is 0x10006 and is written as 6.
    void put16(size_t at, unsigned int v) {
        bytes.at(at) = static_cast<char>(v >> 8);
        bytes.at(at + 1) = static_cast<char>(v);
    }
    void put32(size_t at, unsigned int v) {
        put16(at, v >> 16);
        put16(at + 2, v & 0xFFFF);
    }
    // Gives the offset of the table's directory record, not of the table. Records are 16 bytes
    // each and start at 12; within one, the table's offset is at +8 and its length at +12. A
    // missing tag fails the test but returns 0, so the caller still runs on.
    size_t entry(const char *tag) const {
        for (unsigned int i = 0; i < u16(4); i++)
            if (bytes.compare(12 + 16 * i, 4, tag) == 0)
                return 12 + 16 * i;
        ADD_FAILURE() << "no table " << tag;
        return 0;
    }
    size_t table(const char *tag) const { return u32(entry(tag) + 8); }
    unsigned int glyphs() const { return u16(table("maxp") + 4); }
    // Any value but 1 is taken as the short format. Changing this field changes what locaAt() and
    // loca() read, so a case that needs them has to call them first.
    bool longLoca() const { return u16(table("head") + 50) == 1; }
    size_t locaAt(unsigned int i) const { return table("loca") + (longLoca() ? 4 * i : 2 * i); }
    // Short entries hold half the offset: a stored 50 means byte 100 of the outlines.
    size_t loca(unsigned int i) const { return longLoca() ? u32(locaAt(i)) : 2 * u16(locaAt(i)); }
    size_t glyph(unsigned int i) const { return table("glyf") + loca(i); }
    // The location table has one entry more than there are glyphs, so the last glyph has a length
    // too. Equal neighbours mean a glyph without an outline, length 0.
    size_t glyphBytes(unsigned int i) const { return loca(i + 1) - loca(i); }
    // Simple glyphs of at least `bytes` bytes, in index order.
    std::vector<unsigned int> roomyGlyphs(size_t bytes, size_t count) const {
        std::vector<unsigned int> found;
        // Starts at 1 to leave the missing glyph alone. A composite stores a negative contour
        // count (0xFFFF reads as -1), so the signed comparison keeps simple glyphs only.
        for (unsigned int i = 1; i < glyphs() && found.size() < count; i++)
            if (glyphBytes(i) >= bytes && static_cast<int16_t>(u16(glyph(i))) > 0)
                found.push_back(i);
        // Fewer glyphs than asked for fails here, so a case cannot pass quietly without its
        // material.
        EXPECT_EQ(found.size(), count);
        return found;
    }
    // The character map's subtable stb_truetype uses (the last Unicode record).
    size_t cmapSubtable() const {
        size_t cmap = table("cmap"), chosen = 0;
        // There is no early exit: a later matching record replaces an earlier one. Platform 0
        // matches with any encoding, platform 3 only with encodings 1 and 10. Without a match the
        // result is 0.
        for (unsigned int i = 0; i < u16(cmap + 2); i++) {
            size_t rec = cmap + 4 + 8 * i;
            if (u16(rec) == 0 || (u16(rec) == 3 && (u16(rec + 2) == 1 || u16(rec + 2) == 10)))
                chosen = cmap + u32(rec + 4);
        }
        return chosen;
    }
    // The first pair-adjustment subtable of the positioning table.
    size_t pairSubtable() const {
        size_t gpos = table("GPOS"), list = gpos + u16(gpos + 8);
        for (unsigned int i = 0; i < u16(list); i++) {
            // Lookup offsets count from the lookup list, and subtable offsets from their lookup,
            // hence the different bases here and in the return below.
            size_t lookup = list + u16(list + 2 + 2 * i);
            // Type 2 is pair adjustment. Pairs wrapped in extension lookups, which have another
            // type, are passed over.
            if (u16(lookup) == 2 && u16(lookup + 4) > 0)
                return lookup + u16(lookup + 6);
        }
        ADD_FAILURE() << "no pair adjustments";
        return 0;
    }
    // Turns glyph g into a composite of the given glyphs, each placed at (0, 0) by byte offsets.
    void makeComposite(unsigned int g, const std::vector<unsigned int> &parts, unsigned int flags = 0x0002) {
        // The glyph keeps its length, so it must already have room: 10 bytes of header and 6 per
        // part. That is why callers ask roomyGlyphs() for 16 bytes for one part and 22 for two.
        size_t at = glyph(g), end = at + glyphBytes(g);
        put16(at, 0xFFFF);
        at += 10;
        // Parts that no longer fit are dropped, so neither the next glyph nor the file's layout is
        // disturbed.
        for (size_t i = 0; i < parts.size() && at + 6 <= end; i++) {
            // 0x0020 announces another record and is set on all but the last part. 0x0002 makes
            // the two arguments offsets rather than point numbers; they are single bytes, so the
            // one put16 of 0 below clears both.
            put16(at, flags | (i + 1 < parts.size() ? 0x0020 : 0));
            put16(at + 2, parts[i]);
            put16(at + 4, 0);
            at += 6;
        }
    }
};

class FontCheck : public testsupport::HeadlessTest {
protected:
    // Frees the fonts here rather than in the tests, so a failed ASSERT that leaves a test early
    // leaks nothing it had kept.
    void TearDown() override {
        for (TEXT_FONT *font : loaded)
            textFontFree(font);
    }
    // Passes the font through so that a load can be wrapped in place. Null results are recorded as
    // well and reach textFontFree().
    TEXT_FONT *keep(TEXT_FONT *font) {
        loaded.push_back(font);
        return font;
    }
    std::vector<TEXT_FONT *> loaded;
};

// One way to break a font: the label shown on failure, the font to start from (a name for
// dataFont()), and the change made to its bytes.
struct Damage {
    const char *what;
    const char *font;
    std::function<void(FontBytes &)> apply;
};

// Each case gets freshly read bytes, so the cases are independent and their order does not matter.
const std::vector<Damage> damages = {
    {"both character map offsets far past the end", "vectroid.ttf",
     [](FontBytes &f) {
         size_t cmap = f.table("cmap");
         // Changes every record, so it makes no difference which one the reader picks. The value
         // is 15 below the largest 32-bit int, so adding the table's own offset in int would
         // overflow.
         for (unsigned int i = 0; i < f.u16(cmap + 2); i++)
             f.put32(cmap + 4 + 8 * i + 4, 0x7FFFFFF0u);
     }},
    {"more segments than the character map holds", "vectroid.ttf",
     [](FontBytes &f) { f.put16(f.cmapSubtable() + 6, 0xFFFE); }},
    {"segment search parameters past the segments", "vectroid.ttf",
     [](FontBytes &f) {
         f.put16(f.cmapSubtable() + 8, 0x8000);
         f.put16(f.cmapSubtable() + 10, 15);
     }},
    {"a glyph id range offset past the character map", "vectroid.ttf",
     [](FontBytes &f) {
         size_t sub = f.cmapSubtable();
         // The field holds twice the number of segments.
         size_t segs = f.u16(sub + 6) / 2;
         // The first segment's range offset. Before it lie 14 bytes of header, three arrays of two
         // bytes per segment and 2 bytes of padding: with 10 segments it is at 16 + 60 = 76.
         f.put16(sub + 16 + 6 * segs, 0xFFFE);
     }},
    {"a character map format stb stops on", "vectroid.ttf", [](FontBytes &f) { f.put16(f.cmapSubtable(), 2); }},
    {"an unknown glyph location format", "vectroid.ttf", [](FontBytes &f) { f.put16(f.table("head") + 50, 2); }},
    {"no long horizontal metrics", "vectroid.ttf", [](FontBytes &f) { f.put16(f.table("hhea") + 34, 0); }},
    {"more long metrics than the metrics table holds", "vectroid.ttf",
     [](FontBytes &f) { f.put16(f.table("hhea") + 34, f.glyphs()); }},
    {"ascent equal to descent", "vectroid.ttf",
     [](FontBytes &f) { f.put16(f.table("hhea") + 6, f.u16(f.table("hhea") + 4)); }},
    {"more glyphs than locations", "vectroid.ttf", [](FontBytes &f) { f.put16(f.table("maxp") + 4, 0xFFFF); }},
    {"a glyph location far past the outlines", "vectroid.ttf", [](FontBytes &f) { f.put32(f.locaAt(5), 0x7FFFFFF0u); }},
    {"glyph locations going backwards", "vectroid.ttf", [](FontBytes &f) { f.put32(f.locaAt(5), 0); }},
    {"a contour count past the glyph", "vectroid.ttf",
     [](FontBytes &f) { f.put16(f.glyph(f.roomyGlyphs(12, 1)[0]), 0x7FFF); }},
    {"a point count past the glyph", "vectroid.ttf",
     [](FontBytes &f) {
         unsigned int g = f.roomyGlyphs(12, 1)[0];
         size_t contours = f.u16(f.glyph(g));
         // Contour ends follow the 10-byte header, and the last one is the highest point index, so
         // 0xFFFE claims 65535 points.
         f.put16(f.glyph(g) + 10 + 2 * (contours - 1), 0xFFFE);
     }},
    {"instructions past the glyph", "vectroid.ttf",
     [](FontBytes &f) {
         unsigned int g = f.roomyGlyphs(12, 1)[0];
         size_t contours = f.u16(f.glyph(g));
         // The instruction length comes straight after the last contour end.
         f.put16(f.glyph(g) + 10 + 2 * contours, 0xFFFF);
     }},
    {"contour ends going backwards", "vectroid.ttf",
     [](FontBytes &f) {
         for (unsigned int g = 1; g < f.glyphs(); g++)
             if (f.glyphBytes(g) > 0 && static_cast<int16_t>(f.u16(f.glyph(g))) >= 2) {
                 // Equal ends are enough: 3 and 7 become 7 and 7, and the second contour would run
                 // from point 8 back to point 7.
                 f.put16(f.glyph(g) + 10, f.u16(f.glyph(g) + 12));
                 return;
             }
         ADD_FAILURE() << "no glyph with two contours";
     }},
    {"a last contour of one point off the curve", "vectroid.ttf",
     [](FontBytes &f) {
         // One contour, one point; flags 0: off the curve, both coordinates two bytes long.
         size_t at = f.glyph(f.roomyGlyphs(19, 1)[0]);
         // In order: one contour, a box from (0, 0) to (10, 10), last point 0, no instructions,
         // one flag byte, then x = 5 and y = 5. That makes the 19 bytes asked for above.
         const unsigned char outline[] = {0, 1, 0, 0, 0, 0, 0, 10, 0, 10, 0, 0, 0, 0, 0, 0, 5, 0, 5};
         f.bytes.replace(at, sizeof outline, reinterpret_cast<const char *>(outline), sizeof outline);
     }},
    {"a composite glyph made of itself", "vectroid.ttf",
     [](FontBytes &f) {
         unsigned int g = f.roomyGlyphs(16, 1)[0];
         f.makeComposite(g, {g});
     }},
    {"two composite glyphs made of each other", "vectroid.ttf",
     [](FontBytes &f) {
         std::vector<unsigned int> g = f.roomyGlyphs(16, 2);
         f.makeComposite(g[0], {g[1]});
         f.makeComposite(g[1], {g[0]});
     }},
    {"composites doubling twenty levels deep", "vectroid.ttf",
     [](FontBytes &f) {
         // Twenty composites and one simple glyph at the end. Each level uses the next one twice,
         // so drawing the first would draw the last 2^20 = 1048576 times, though no glyph contains
         // itself.
         std::vector<unsigned int> g = f.roomyGlyphs(22, 21);
         for (size_t k = 0; k + 1 < g.size(); k++)
             f.makeComposite(g[k], {g[k + 1], g[k + 1]});
     }},
    {"a composite placed by matching points", "vectroid.ttf",
     [](FontBytes &f) {
         std::vector<unsigned int> g = f.roomyGlyphs(16, 2);
         // Without flag 0x0002 the arguments are point numbers to be matched, not offsets.
         f.makeComposite(g[0], {g[1]}, 0x0000);
     }},
    {"a composite whose records run past the glyph", "vectroid.ttf",
     [](FontBytes &f) {
         std::vector<unsigned int> g = f.roomyGlyphs(16, 2);
         // Records of "more components" to the glyph's very end.
         f.makeComposite(g[0], std::vector<unsigned int>((f.glyphBytes(g[0]) - 10) / 6 + 1, g[1]), 0x0022);
     }},
    {"kerning pairs past the kerning table", "univox.ttf",
     [](FontBytes &f) {
         size_t kern = f.table("kern");  // made a one-table horizontal kern table stb reads
         f.put16(kern + 2, 1);
         f.put16(kern + 8, 1);
         // The pair count. At 6 bytes a pair, 65535 pairs would need 393210 bytes.
         f.put16(kern + 10, 0xFFFF);
     }},
    {"class pair records past the positioning table", DEJAVU,
     [](FontBytes &f) {
         size_t pair = f.pairSubtable();
         // In a class-based pair subtable this is the number of classes for the first glyph, which
         // multiplies the size of the record array.
         f.put16(pair + 12, 0xFFFF);
     }},
    {"a positioning lookup past the positioning table", DEJAVU,
     [](FontBytes &f) {
         size_t list = f.table("GPOS") + f.u16(f.table("GPOS") + 8);
         f.put16(list + 2, 0xFFF0);
     }},
    {"outlines in CFF", "vectroid.ttf", [](FontBytes &f) { f.bytes.replace(0, 4, "OTTO"); }},
    {"a table past the end of the file", "vectroid.ttf",
     [](FontBytes &f) { f.put32(f.entry("name") + 12, 0x7FFFFFF0u); }},
};

TEST_F(FontCheck, SoundFontsPass) {
    for (const char *name : {"univox.ttf", "vectroid.ttf", DEJAVU}) {
        if (!installed(dataFont(name)))
            continue;
        EXPECT_NE(keep(textLoadFont(dataFont(name).c_str(), 32, 512, 512)), nullptr) << name;
    }
}

TEST_F(FontCheck, DamagedFontsGiveNullAndOneLine) {
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.what);
        if (!installed(dataFont(d.font)))
            continue;
        FontBytes f{testsupport::readFile(dataFont(d.font))};
        // Stops before the damage is applied if the font could not be read in full, since the
        // offsets would then mean nothing.
        ASSERT_GT(f.bytes.size(), 1000u);
        d.apply(f);
        std::string path = testsupport::tempDir() + "/damaged.ttf";
        testsupport::writeFile(path, f.bytes);
        // The capture surrounds the load alone, so the exact comparison below also catches a
        // second line or a different message.
        testing::internal::CaptureStderr();
        TEXT_FONT *font = keep(textLoadFont(path.c_str(), 32, 512, 512));
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(font, nullptr);
        EXPECT_EQ(said, "Unable to load font " + path + "\n");
    }
}

// A pixel height whose scale would carry 16-bit outline coordinates past the range of int.
TEST_F(FontCheck, ScalesBeyondTheOutlineRangeAreRefused) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(keep(textLoadFont(dataFont("vectroid.ttf").c_str(), 1 << 30, 512, 512)), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to load font " + dataFont("vectroid.ttf") + "\n");
    // The counterpart to the refusal: a height that is large but still in range must load.
    EXPECT_NE(keep(textLoadFont(dataFont("vectroid.ttf").c_str(), 4096, 512, 512)), nullptr);
}

TEST_F(FontCheck, GlyphIndicesStayInsideTheFont) {
    TEXT_FONT *font = keep(textLoadFont(dataFont("vectroid.ttf").c_str(), 32, 512, 512));
    ASSERT_NE(font, nullptr);
    EXPECT_GT(textGlyphIndex(font, 'A'), 0);
    // One past the last Unicode code point.
    EXPECT_EQ(textGlyphIndex(font, 0x110000u), 0);
    EXPECT_EQ(textGlyphIndex(font, 0xFFFFFFFFu), 0);  // negative to stb

    // A glyph count below what the character map names: those characters get the missing glyph.
    FontBytes f{testsupport::readFile(dataFont("vectroid.ttf"))};
    // Leaves only indices 0 to 2 valid. Unlike a count that is too large, this is no damage: the
    // tables hold more than is needed, and the font must load.
    f.put16(f.table("maxp") + 4, 3);
    std::string path = testsupport::tempDir() + "/few-glyphs.ttf";
    testsupport::writeFile(path, f.bytes);
    TEXT_FONT *few = keep(textLoadFont(path.c_str(), 32, 512, 512));
    ASSERT_NE(few, nullptr);
    EXPECT_EQ(textGlyphIndex(few, 'A'), 0);
    EXPECT_EQ(textGetGlyphWidth(few, 'A'), textGetGlyphWidth(few, 0x10FFFF));
    EXPECT_EQ(textGetGlyphEntry(few, 'A')->index, 0);
}

// The bitmaps of the sound fonts are exactly stb_truetype's own.
TEST_F(FontCheck, SoundGlyphsRasteriseAsStbDoes) {
    for (const char *name : {"univox.ttf", "vectroid.ttf", DEJAVU}) {
        if (!installed(dataFont(name)))
            continue;
        TEXT_FONT *font = keep(textLoadFont(dataFont(name).c_str(), 32, 512, 512));
        ASSERT_NE(font, nullptr) << name;
        int drawn = 0;
        // Characters the font lacks map to index 0, so the missing glyph is compared as well.
        for (unsigned int cp = 0x21; cp < 0x250; cp++) {
            int index = textGlyphIndex(font, cp);
            int w = 0, h = 0, sw = 0, sh = 0;
            unsigned char *ours = textGlyphBitmap(font, index, &w, &h);
            // A horizontal scale of 0 tells stb_truetype to use the vertical one for both
            // directions.
            unsigned char *stbs =
                stbtt_GetGlyphBitmap(&font->face, 0.0f, font->scale, index, &sw, &sh, nullptr, nullptr);
            // Both must agree on having no bitmap too, as for a glyph without an outline. The
            // sizes are asserted next because memcmp relies on them.
            ASSERT_EQ(ours != nullptr, stbs != nullptr) << name << " " << cp;
            if (ours) {
                ASSERT_EQ(w, sw);
                ASSERT_EQ(h, sh);
                EXPECT_EQ(std::memcmp(ours, stbs, static_cast<size_t>(w) * h), 0) << name << " " << cp;
                // Counts bitmaps with at least one fully covered pixel. The check after the loop
                // uses it so that two sets of blank bitmaps cannot pass as a match.
                drawn += std::memchr(ours, 255, static_cast<size_t>(w) * h) != nullptr;
            }
            std::free(ours);
            stbtt_FreeBitmap(stbs, nullptr);
        }
        EXPECT_GT(drawn, 90) << name;
    }
}

// A glyph whose outline leaves the box it declares gets a blank bitmap of the declared size.
TEST_F(FontCheck, OutlinesOutsideTheirBoxAreNotDrawn) {
    FontBytes f{testsupport::readFile(dataFont("vectroid.ttf"))};
    TEXT_FONT *sound = keep(textLoadFont(dataFont("vectroid.ttf").c_str(), 32, 512, 512));
    ASSERT_NE(sound, nullptr);
    // The index also holds for the changed font, because only this glyph's box is altered and not
    // the character map.
    int g = textGlyphIndex(sound, 'H');
    // The box follows the contour count as xMin, yMin, xMax, yMax at +2, +4, +6 and +8. The
    // outline itself is untouched and so sticks out of the new box.
    f.put16(f.glyph(g) + 6, f.u16(f.glyph(g) + 2) + 10);  // xMax just right of xMin
    f.put16(f.glyph(g) + 8, f.u16(f.glyph(g) + 4) + 10);  // yMax just above yMin
    std::string path = testsupport::tempDir() + "/small-box.ttf";
    testsupport::writeFile(path, f.bytes);
    TEXT_FONT *font = keep(textLoadFont(path.c_str(), 32, 512, 512));
    ASSERT_NE(font, nullptr);
    int w = 0, h = 0;
    unsigned char *bitmap = textGlyphBitmap(font, g, &w, &h);
    ASSERT_NE(bitmap, nullptr);
    // A box narrower than a pixel can still straddle a pixel border, so two columns are allowed,
    // and likewise two rows.
    EXPECT_LE(w, 2);
    EXPECT_LE(h, 2);
    std::vector<unsigned char> blank(static_cast<size_t>(w) * h, 0);
    EXPECT_EQ(std::memcmp(bitmap, blank.data(), blank.size()), 0);
    std::free(bitmap);
}

}  // namespace
