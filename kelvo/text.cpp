// text: fonts, the glyph cache and text surfaces. A font owns its file bytes, its pages and
// its glyph entries for the life of the program. A page is an alpha tilesheet packed like
// shelves with fixed gaps; a glyph's fit is judged on the bitmap it will really get, by the
// same row rule the packer uses, so a glyph that is given a page always lies inside it. A
// character the font lacks shows its missing glyph, or a box when that glyph is empty.
// Surfaces own their vertex buffer and their runs; runs released by a reset are kept for the
// refill, so rebuilding a surface from cached glyphs allocates nothing.
#include "text.h"

#include "bitwise.h"
#include "filesystem.h"
#include "hov.h"
#include "kelvo.h"
#include "utf8.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

float swgran() {
    return kelvo->video.swgran;
}

float shgran() {
    return kelvo->video.shgran;
}

// The bitmap stb_truetype makes for a glyph at the font's scale.
void textGlyphBitmapSize(const TEXT_FONT *font, int glyph_index, int *w, int *h) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&font->face, glyph_index, font->scale, font->scale, &x0, &y0, &x1, &y1);
    *w = x1 - x0;
    *h = y1 - y0;
}

void textPageAppendGlyph(TEXT_FONT_CACHE *page, TEXT_FONT_GLYPH *entry) {
    entry->next = nullptr;
    if (page->glyph_last)
        page->glyph_last->next = entry;
    else
        page->glyph = entry;
    page->glyph_last = entry;
}

// ---- checking a font before stb_truetype reads it -------------------------------------------
// stb_truetype trusts every offset and count in a font and reads wherever they point. A font
// is handed to it only when each table and glyph it will read, at start-up, at glyph look-up,
// outline extraction and kerning, lies inside the file, read the way it reads them. CFF
// outlines are refused: stb reads them with no end at all.

// A window on the font file. A read outside the window answers 0 and marks the whole check
// failed, so a check can follow stb's reads step by step and look at the verdict once.
struct TextBytes {
    const unsigned char *p;
    size_t len;
    bool *bad;

    bool has(size_t at, size_t bytes) const {
        if (at <= len && bytes <= len - at)
            return true;
        *bad = true;
        return false;
    }
    unsigned int u8(size_t at) const { return has(at, 1) ? p[at] : 0u; }
    unsigned int u16(size_t at) const { return has(at, 2) ? (p[at] << 8u) | p[at + 1] : 0u; }
    int s16(size_t at) const { return static_cast<int16_t>(u16(at)); }
    unsigned long long u32(size_t at) const {
        return has(at, 4) ? (static_cast<unsigned long long>(u16(at)) << 16) | u16(at + 2) : 0u;
    }
    // The bytes [at, at + bytes); an empty window when they are not all there.
    TextBytes view(size_t at, size_t bytes) const {
        if (!has(at, bytes))
            return TextBytes{p, 0, bad};
        return TextBytes{p + at, bytes, bad};
    }
    // Everything from `at` to the end.
    TextBytes from(size_t at) const { return view(at, at <= len ? len - at : 1); }
};

// Glyphs stb_truetype expands: the vertices it allocates for one outline, the components it
// visits and how deep composites nest. Real fonts stay far below these; a damaged one could
// otherwise make it recurse forever or copy vertex arrays for minutes.
constexpr unsigned long long TEXT_GLYPH_VERTEX_MAX = 1u << 17;
constexpr unsigned long long TEXT_GLYPH_PART_MAX = 256;
constexpr int TEXT_GLYPH_DEPTH_MAX = 16;
// A glyph's outline coordinates are 16-bit; this keeps every pixel measure well inside int.
constexpr float TEXT_SCALE_MAX = 16384.0f;

struct TextTables {
    TextBytes cmap, head, hhea, hmtx, maxp, loca, glyf, kern, gpos;
    bool has_kern, has_gpos;
};

// The first directory entry with the tag, as stb finds it; offset 0 reads as "no table" there.
bool textFindTable(const TextBytes &file, unsigned int tables, const char *tag, TextBytes *out) {
    for (unsigned int i = 0; i < tables; i++) {
        size_t entry = 12 + 16 * static_cast<size_t>(i);
        if (std::memcmp(file.p + entry, tag, 4) != 0)
            continue;
        unsigned long long offset = file.u32(entry + 8);
        if (offset == 0)
            return false;
        *out = file.view(offset, file.u32(entry + 12));
        return true;
    }
    return false;
}

bool textReadDirectory(const TextBytes &file, TextTables *t) {
    unsigned long long version = file.u32(0);
    if (version != 0x00010000u && version != 0x74727565u /* true */)
        return false;
    unsigned int tables = file.u16(4);
    if (!file.has(12, 16 * static_cast<size_t>(tables)))
        return false;
    for (unsigned int i = 0; i < tables; i++)
        file.view(file.u32(12 + 16 * i + 8), file.u32(12 + 16 * i + 12));
    bool required = textFindTable(file, tables, "cmap", &t->cmap) && textFindTable(file, tables, "head", &t->head) &&
                    textFindTable(file, tables, "hhea", &t->hhea) && textFindTable(file, tables, "hmtx", &t->hmtx) &&
                    textFindTable(file, tables, "maxp", &t->maxp) && textFindTable(file, tables, "loca", &t->loca) &&
                    textFindTable(file, tables, "glyf", &t->glyf);
    t->has_kern = textFindTable(file, tables, "kern", &t->kern);
    t->has_gpos = textFindTable(file, tables, "GPOS", &t->gpos);
    return required && !*file.bad;
}

// Format 4: stb's binary search starts from the stored search parameters, not from the segment
// count, so the furthest segment it can land on is worked out from them.
bool textCmapSegmentsAreSound(const TextBytes &sub) {
    size_t segs = sub.u16(6) >> 1;
    unsigned int range = sub.u16(8) >> 1, selector = sub.u16(10);
    size_t furthest = sub.u16(12) >> 1;
    for (unsigned int k = 1; k <= selector && (range >> k) != 0; k++)
        furthest += range >> k;
    if (segs == 0 || furthest >= segs || !sub.has(0, 16 + 8 * segs))
        return false;
    for (size_t i = 0; i < segs; i++) {
        unsigned int last = sub.u16(14 + 2 * i), first = sub.u16(16 + 2 * segs + 2 * i);
        size_t range_offset = 16 + 6 * segs + 2 * i;
        unsigned int to_ids = sub.u16(range_offset);
        if (to_ids != 0 && first <= last && !sub.has(range_offset + to_ids, 2 * (last - first) + 2))
            return false;
    }
    return true;
}

bool textCmapSubtableIsSound(const TextBytes &sub) {
    switch (sub.u16(0)) {
    case 0:
        return sub.has(0, sub.u16(2));
    case 6:
        return sub.has(10, 2 * static_cast<size_t>(sub.u16(8)));
    case 4:
        return textCmapSegmentsAreSound(sub);
    case 12:
    case 13:
        return sub.has(16, 12 * sub.u32(12));
    default:
        return false;  // formats stb does not know stop it on an assertion
    }
}

// stb keeps the last encoding record it understands (Unicode platform, or Microsoft with a
// Unicode encoding) and reads only that subtable.
bool textCmapIsSound(const TextBytes &cmap) {
    unsigned int records = cmap.u16(2);
    if (!cmap.has(4, 8 * static_cast<size_t>(records)))
        return false;
    unsigned long long chosen = 0;
    bool found = false;
    for (unsigned int i = 0; i < records; i++) {
        size_t record = 4 + 8 * static_cast<size_t>(i);
        unsigned int platform = cmap.u16(record), encoding = cmap.u16(record + 2);
        if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) {
            chosen = cmap.u32(record + 4);
            found = true;
        }
    }
    if (!found || chosen == 0)
        return false;
    TextBytes sub = cmap.from(chosen);
    return textCmapSubtableIsSound(sub) && !*cmap.bad;
}

struct TextGlyphCost {
    unsigned long long vertices = 0, parts = 0;
    int depth = 0;
    int state = 0;                       // 0 not yet costed, 1 being costed, 2 done
    std::vector<unsigned int> parts_of;  // component glyphs of a composite
};

struct TextGlyphs {
    TextBytes glyf, loca;
    unsigned int count;
    bool long_offsets;
    std::vector<TextGlyphCost> cost;
};

size_t textGlyphStart(const TextGlyphs &g, unsigned int i) {
    return g.long_offsets ? g.loca.u32(4 * static_cast<size_t>(i)) : 2 * static_cast<size_t>(g.loca.u16(2 * i));
}

// A simple outline: contour ends, instructions, then the flag run and the two coordinate runs,
// all inside the glyph's own bytes. stb starts a contour that opens off the curve by looking
// at the point after it, so the last point may not open a contour off the curve.
bool textSimpleGlyphIsSound(const TextBytes &glyph, int contours, TextGlyphCost *cost) {
    unsigned int previous = 0;
    for (int c = 0; c < contours; c++) {
        unsigned int end = glyph.u16(10 + 2 * static_cast<size_t>(c));
        if (c > 0 && end <= previous)
            return false;
        previous = end;
    }
    const size_t points = static_cast<size_t>(previous) + 1;
    const size_t last_opens = contours == 1 ? 0 : glyph.u16(10 + 2 * static_cast<size_t>(contours - 2)) + 1u;
    size_t at = 10 + 2 * static_cast<size_t>(contours);
    at += 2 + glyph.u16(at);
    std::vector<unsigned char> flags(points);
    unsigned int flag = 0, repeat = 0;
    for (size_t i = 0; i < points && !*glyph.bad; i++) {
        if (repeat == 0) {
            flag = glyph.u8(at++);
            if (flag & 8)
                repeat = glyph.u8(at++);
        } else {
            repeat--;
        }
        flags[i] = static_cast<unsigned char>(flag);
    }
    for (unsigned char f : flags)
        at += (f & 2) ? 1 : (f & 16) ? 0 : 2;
    for (unsigned char f : flags)
        at += (f & 4) ? 1 : (f & 32) ? 0 : 2;
    if (*glyph.bad || !glyph.has(0, at) || (last_opens == points - 1 && !(flags[points - 1] & 1)))
        return false;
    cost->vertices = points + 2 * static_cast<size_t>(contours);
    return true;
}

// A composite: its component records, each placed by x/y offsets (stb cannot match points).
bool textCompositeGlyphIsSound(const TextBytes &glyph, TextGlyphCost *cost) {
    size_t at = 10;
    unsigned int flags = 0;
    do {
        flags = glyph.u16(at);
        cost->parts_of.push_back(glyph.u16(at + 2));
        if (!(flags & 2))
            return false;
        at += 4 + ((flags & 1) ? 4 : 2);
        at += (flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0;
        if (!glyph.has(0, at))
            return false;
    } while (flags & 0x20);
    return true;
}

bool textGlyphIsSound(TextGlyphs &g, unsigned int i) {
    size_t start = textGlyphStart(g, i), end = textGlyphStart(g, i + 1);
    if (end < start || end > g.glyf.len)
        return false;
    if (start == end)
        return true;  // no outline: stb reads nothing of it
    TextBytes glyph = g.glyf.view(start, end - start);
    int contours = glyph.s16(0);
    glyph.has(0, 10);
    if (contours > 0)
        return textSimpleGlyphIsSound(glyph, contours, &g.cost[i]);
    if (contours < 0)
        return textCompositeGlyphIsSound(glyph, &g.cost[i]);
    return !*glyph.bad;
}

// What stb does to expand glyph i: the vertices it gathers, the components it visits, how
// deep it recurses. A composite that contains itself is refused.
bool textGlyphCostIsBounded(TextGlyphs &g, unsigned int i, int depth) {
    TextGlyphCost &c = g.cost[i];
    if (c.state == 2)
        return true;
    if (c.state == 1 || depth > TEXT_GLYPH_DEPTH_MAX)
        return false;
    c.state = 1;
    c.parts = 1;
    for (unsigned int part : c.parts_of) {
        if (part >= g.count)
            continue;  // stb gives such a component no outline
        if (!textGlyphCostIsBounded(g, part, depth + 1))
            return false;
        const TextGlyphCost &p = g.cost[part];
        c.vertices += p.vertices;
        c.parts += p.parts;
        if (p.depth + 1 > c.depth)
            c.depth = p.depth + 1;
    }
    c.state = 2;
    return c.vertices <= TEXT_GLYPH_VERTEX_MAX && c.parts <= TEXT_GLYPH_PART_MAX && c.depth <= TEXT_GLYPH_DEPTH_MAX;
}

bool textGlyphsAreSound(const TextTables &t, unsigned int count) {
    unsigned int format = t.head.u16(50);
    if (format > 1)
        return false;
    TextGlyphs g{t.glyf, t.loca, count, format == 1, std::vector<TextGlyphCost>(count)};
    if (!t.loca.has(0, (static_cast<size_t>(count) + 1) * (format == 1 ? 4 : 2)))
        return false;
    for (unsigned int i = 0; i < count; i++)
        if (!textGlyphIsSound(g, i))
            return false;
    for (unsigned int i = 0; i < count; i++)
        if (!textGlyphCostIsBounded(g, i, 0))
            return false;
    return true;
}

bool textMetricsAreSound(const TextTables &t, unsigned int count) {
    unsigned int long_metrics = t.hhea.u16(34);
    if (long_metrics == 0 || t.hhea.s16(4) - t.hhea.s16(6) <= 0)
        return false;
    size_t longs = long_metrics < count ? long_metrics : count;
    return t.hmtx.has(0, 4 * longs + 2 * (count - longs)) && t.head.has(0, 54);
}

// ---- kerning: the old kern table, or GPOS pair adjustments, exactly as far as stb reads ----

bool textKernIsSound(const TextBytes &kern) {
    if (kern.u16(2) < 1 || kern.u16(8) != 1)
        return !*kern.bad;
    return kern.has(18, 6 * static_cast<size_t>(kern.u16(10)));
}

// The highest index a coverage table can give, or -1 when it gives none.
long long textCoverageLast(const TextBytes &coverage) {
    long long last = -1;
    switch (coverage.u16(0)) {
    case 1:
        coverage.has(4, 2 * static_cast<size_t>(coverage.u16(2)));
        return static_cast<long long>(coverage.u16(2)) - 1;
    case 2:
        for (unsigned int r = 0, ranges = coverage.u16(2); r < ranges && !*coverage.bad; r++) {
            size_t record = 4 + 6 * static_cast<size_t>(r);
            unsigned int first = coverage.u16(record), end = coverage.u16(record + 2);
            long long index = static_cast<long long>(coverage.u16(record + 4)) + end - first;
            if (first <= end && index > last)
                last = index;
        }
        return last;
    default:
        return -1;
    }
}

bool textClassDefIsSound(const TextBytes &classes) {
    switch (classes.u16(0)) {
    case 1:
        return classes.has(6, 2 * static_cast<size_t>(classes.u16(4)));
    case 2:
        return classes.has(4, 6 * static_cast<size_t>(classes.u16(2)));
    default:
        return !*classes.bad;
    }
}

// One pair-adjustment subtable. stb reads the pair set offset for any covered index before it
// compares that index with the pair set count, so every covered index must have one.
bool textPairSubtableIsSound(const TextBytes &sub) {
    unsigned int format = sub.u16(0);
    long long last = textCoverageLast(sub.from(sub.u16(2)));
    if (last < 0 || sub.u16(4) != 4 || sub.u16(6) != 0)
        return !*sub.bad;
    if (format == 1) {
        unsigned int sets = sub.u16(8);
        for (long long i = 0; i <= last && !*sub.bad; i++) {
            TextBytes pairs = sub.from(sub.u16(10 + 2 * static_cast<size_t>(i)));
            unsigned int count = pairs.u16(0);
            if (i < sets)
                pairs.has(2, 4 * static_cast<size_t>(count));
        }
    } else if (format == 2) {
        textClassDefIsSound(sub.from(sub.u16(8)));
        textClassDefIsSound(sub.from(sub.u16(10)));
        sub.has(16, 2 * static_cast<size_t>(sub.u16(12)) * sub.u16(14));
    }
    return !*sub.bad;
}

bool textGposIsSound(const TextBytes &gpos) {
    if (gpos.u16(0) != 1 || gpos.u16(2) != 0)
        return !*gpos.bad;
    TextBytes list = gpos.from(gpos.u16(8));
    unsigned int lookups = list.u16(0);
    for (unsigned int i = 0; i < lookups && !*gpos.bad; i++) {
        TextBytes lookup = list.from(list.u16(2 + 2 * static_cast<size_t>(i)));
        unsigned int type = lookup.u16(0), subtables = lookup.u16(4);
        if (type != 2)
            continue;
        for (unsigned int s = 0; s < subtables && !*gpos.bad; s++)
            textPairSubtableIsSound(lookup.from(lookup.u16(6 + 2 * static_cast<size_t>(s))));
    }
    return !*gpos.bad;
}

// stb kerns with GPOS when a font has it and with kern only otherwise.
bool textKerningIsSound(const TextTables &t) {
    if (t.has_gpos)
        return textGposIsSound(t.gpos);
    return !t.has_kern || textKernIsSound(t.kern);
}

bool textFontIsSound(const unsigned char *data, int len) {
    bool bad = false;
    const TextBytes file{data, len > 0 ? static_cast<size_t>(len) : 0, &bad};
    TextTables t{};
    if (!textReadDirectory(file, &t))
        return false;
    unsigned int count = t.maxp.u16(4);
    return count > 0 && textMetricsAreSound(t, count) && textCmapIsSound(t.cmap) && textGlyphsAreSound(t, count) &&
           textKerningIsSound(t) && !bad;
}

bool textIsWordEnd(char c) {
    return c == '\0' || c == ' ' || c == '\n';
}

}  // namespace

// ---- loading --------------------------------------------------------------------------------

TEXT_FONT *textLoadFontMemory(unsigned char *data, int len, int size, int tex_w, int tex_h) {
    auto *font = static_cast<TEXT_FONT *>(std::malloc(sizeof(TEXT_FONT)));
    if (!font || size <= 0 || !data || !textFontIsSound(data, len) || !stbtt_InitFont(&font->face, data, 0) ||
        !(stbtt_ScaleForPixelHeight(&font->face, static_cast<float>(size)) <= TEXT_SCALE_MAX)) {
        std::free(data);
        std::free(font);
        return nullptr;
    }
    font->font_data = data;
    font->font_data_len = len;
    font->cache = nullptr;
    font->font_height = size;
    font->tex_w = static_cast<int>(bitwiseRoundUpToPow2(static_cast<unsigned int>(tex_w)));
    font->tex_h = static_cast<int>(bitwiseRoundUpToPow2(static_cast<unsigned int>(tex_h)));
    font->scale = stbtt_ScaleForPixelHeight(&font->face, static_cast<float>(size));
    int ascent = 0, descent = 0, line_gap = 0;
    stbtt_GetFontVMetrics(&font->face, &ascent, &descent, &line_gap);
    font->ascent = static_cast<int>(static_cast<float>(ascent) * font->scale);
    font->descent = static_cast<int>(static_cast<float>(descent) * font->scale);
    font->line_gap = static_cast<int>(static_cast<float>(line_gap) * font->scale);
    for (TEXT_FONT_GLYPH *&slot : font->ascii)
        slot = nullptr;
    return font;
}

TEXT_FONT *textLoadFont(const char *fname, int size, int tex_w, int tex_h) {
    FILESYSTEM_FILE *f = fsFileOpen(fname, "rb");
    if (!f) {
        hov_report("Unable to open file %s\n", fname ? fname : "(null)");
        return nullptr;
    }
    size_t len = 0;
    auto *data = static_cast<unsigned char *>(fsFileReadRest(f, INT_MAX, &len));
    fsFileClose(f);
    TEXT_FONT *font = data ? textLoadFontMemory(data, static_cast<int>(len), size, tex_w, tex_h) : nullptr;
    if (!font)
        hov_report("Unable to load font %s\n", fname);
    return font;
}

TEXT_FONT *textFontFree(TEXT_FONT *font) {
    if (!font)
        return nullptr;
    for (TEXT_FONT_CACHE *page = font->cache; page;) {
        for (TEXT_FONT_GLYPH *entry = page->glyph; entry;) {
            TEXT_FONT_GLYPH *next = entry->next;
            std::free(entry);
            entry = next;
        }
        renderTilesheetFree(page->ts);
        TEXT_FONT_CACHE *next = page->next;
        std::free(page);
        page = next;
    }
    std::free(font->font_data);
    std::free(font);
    return nullptr;
}

// ---- the glyph cache ------------------------------------------------------------------------

TEXT_FONT_GLYPH *textGetGlyphEntry(TEXT_FONT *font, unsigned int glyph) {
    if (!font)
        return nullptr;
    if (glyph < 128) {
        if (font->ascii[glyph])
            return font->ascii[glyph];
    } else {
        for (TEXT_FONT_CACHE *page = font->cache; page; page = page->next)
            for (TEXT_FONT_GLYPH *entry = page->glyph; entry; entry = entry->next)
                if (entry->glyph == glyph)
                    return entry;
    }
    TEXT_FONT_GLYPH *entry = textRenderGlyphToCache(font, glyph);
    if (entry && glyph < 128)
        font->ascii[glyph] = entry;
    return entry;
}

int textGlyphIndex(const TEXT_FONT *font, unsigned int glyph) {
    // stb would index a byte table with a negative code point; and a character map may name
    // glyphs the font does not have, whose metrics lie past the end of their table.
    if (!font || glyph > 0x10FFFFu)
        return 0;
    int index = stbtt_FindGlyphIndex(&font->face, static_cast<int>(glyph));
    return index >= 0 && index < font->face.numGlyphs ? index : 0;
}

namespace {

bool textPointInside(int x, int y, float scale, int x0, int y0, int x1, int y1) {
    // One pixel of slack: a composite's components are placed with float offsets and truncated.
    float px = static_cast<float>(x) * scale, py = -static_cast<float>(y) * scale;
    return px >= static_cast<float>(x0 - 1) && px <= static_cast<float>(x1 + 1) && py >= static_cast<float>(y0 - 1) &&
           py <= static_cast<float>(y1 + 1);
}

// The outline must stay in the box the glyph declares: the bitmap is sized by that box, and
// points far outside it would have the rasteriser flatten curves into millions of segments.
bool textOutlineInside(const stbtt_vertex *v, int n, float scale, int x0, int y0, int x1, int y1) {
    for (int i = 0; i < n; i++)
        if (!textPointInside(v[i].x, v[i].y, scale, x0, y0, x1, y1) ||
            (v[i].type == STBTT_vcurve && !textPointInside(v[i].cx, v[i].cy, scale, x0, y0, x1, y1)) ||
            (v[i].type == STBTT_vcubic && (!textPointInside(v[i].cx, v[i].cy, scale, x0, y0, x1, y1) ||
                                           !textPointInside(v[i].cx1, v[i].cy1, scale, x0, y0, x1, y1))))
            return false;
    return true;
}

}  // namespace

unsigned char *textGlyphBitmap(const TEXT_FONT *font, int glyph_index, int *w, int *h) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&font->face, glyph_index, font->scale, font->scale, &x0, &y0, &x1, &y1);
    *w = x1 - x0;
    *h = y1 - y0;
    if (*w <= 0 || *h <= 0)
        return nullptr;
    stbtt_vertex *outline = nullptr;
    int n = stbtt_GetGlyphShape(&font->face, glyph_index, &outline);
    auto *pixels = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(*w) * static_cast<size_t>(*h), 1));
    if (pixels && n > 0 && textOutlineInside(outline, n, font->scale, x0, y0, x1, y1)) {
        stbtt__bitmap target{*w, *h, *w, pixels};
        stbtt_Rasterize(&target, 0.35f, outline, n, font->scale, font->scale, 0.0f, 0.0f, x0, y0, 1, nullptr);
    }
    stbtt_FreeShape(&font->face, outline);
    return pixels;
}

namespace {

// A character the font lacks is drawn as the font's missing glyph; when that glyph is empty
// (many fonts leave it so), as an outlined box of a glyph's size, so the character still
// shows. Code point 0 stands for the cursor's width and keeps the missing glyph as it is.
bool textDrawsBox(const TEXT_FONT *font, unsigned int glyph, int glyph_index) {
    return glyph_index == 0 && glyph >= 32 && stbtt_IsGlyphEmpty(&font->face, 0);
}

// The box: half the font's height wide, with a pixel of room each side, as tall as three
// quarters of the ascent, standing on the baseline.
struct TextBox {
    int w, h, adv, stroke;
};

TextBox textBoxOf(const TEXT_FONT *font) {
    TextBox b{};
    b.adv = std::max(4, font->font_height / 2);
    b.w = b.adv - 2;
    b.h = std::max(3, font->ascent * 3 / 4);
    b.stroke = std::max(1, font->font_height / 16);
    return b;
}

unsigned char *textBoxBitmap(const TextBox &b) {
    auto *pixels = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(b.w) * static_cast<size_t>(b.h), 1));
    if (!pixels)
        return nullptr;
    for (int y = 0; y < b.h; y++)
        for (int x = 0; x < b.w; x++)
            if (x < b.stroke || y < b.stroke || x >= b.w - b.stroke || y >= b.h - b.stroke)
                pixels[static_cast<size_t>(y) * static_cast<size_t>(b.w) + static_cast<size_t>(x)] = 255;
    return pixels;
}

// The entry of a box glyph at (pos_x, pos_y) of its page.
void textBoxEntry(TEXT_FONT_GLYPH *entry, const TEXT_FONT_CACHE *page, const TextBox &b, int pos_x, int pos_y) {
    const float pwf = page->sheet_pwf, phf = page->sheet_phf;
    entry->u1 = pwf * static_cast<float>(pos_x);
    entry->v1 = phf * static_cast<float>(pos_y);
    entry->u2 = entry->u1 + pwf * static_cast<float>(b.w);
    entry->v2 = entry->v1 + phf * static_cast<float>(b.h);
    entry->wf = pwf * static_cast<float>(b.w);
    entry->hf = phf * static_cast<float>(b.h);
    entry->risei = b.h;
    entry->rise = shgran() * static_cast<float>(b.h);
    entry->cw = b.w;
    entry->ch = b.h;
    entry->adv = b.adv;
    entry->advf = swgran() * static_cast<float>(b.adv);
    entry->skip = 1;
    entry->skipf = swgran();
}

TEXT_FONT_GLYPH *textRenderBox(TEXT_FONT_CACHE *page, unsigned int glyph, TEXT_FONT *font) {
    auto *entry = static_cast<TEXT_FONT_GLYPH *>(std::malloc(sizeof(TEXT_FONT_GLYPH)));
    if (!entry)
        return nullptr;
    const TextBox b = textBoxOf(font);
    int pos_x = 0, pos_y = 0;
    textCacheGetCoordinates(page, b.w, b.h, &pos_x, &pos_y);
    textBoxEntry(entry, page, b, pos_x, pos_y);
    entry->glyph = glyph;
    entry->index = 0;
    entry->tex_cache = page;
    textPageAppendGlyph(page, entry);
    unsigned char *bitmap = pos_x + b.w <= page->sheet_w && pos_y + b.h <= page->sheet_h ? textBoxBitmap(b) : nullptr;
    if (bitmap) {
        renderUpdateTilesheet(page->ts, static_cast<unsigned int>(pos_x), static_cast<unsigned int>(pos_y), bitmap,
                              static_cast<unsigned int>(b.w), static_cast<unsigned int>(b.h));
        std::free(bitmap);
    }
    return entry;
}

}  // namespace

TEXT_FONT_GLYPH *textRenderGlyphToCache(TEXT_FONT *font, unsigned int glyph) {
    int glyph_index = textGlyphIndex(font, glyph);
    const bool box = textDrawsBox(font, glyph, glyph_index);
    int w = 0, h = 0;
    if (box) {
        const TextBox b = textBoxOf(font);
        w = b.w;
        h = b.h;
    } else {
        textGlyphBitmapSize(font, glyph_index, &w, &h);
    }
    TEXT_FONT_CACHE *page = font->cache;
    while (page && textWillGlyphFit(page, w, h) != 0)
        page = page->next;
    if (!page) {
        page = textAppendCache(font, font->cache, font->tex_w, font->tex_h);
        if (!page)
            return nullptr;
        if (!font->cache)
            font->cache = page;
    }
    return box ? textRenderBox(page, glyph, font) : textRenderGlyph(page, glyph, glyph_index, font);
}

int textWillGlyphFit(const TEXT_FONT_CACHE *cache, int w, int h) {
    // The same row rule as textCacheGetCoordinates: a glyph stays in the row only when its
    // last column, three past the cursor, is still on the page.
    bool same_row = cache->line_pos_x + w + 2 < cache->sheet_w;
    int row = same_row ? cache->line_pos_y : cache->line_pos_y + cache->line_height;
    if (w <= cache->sheet_w && row + h < cache->sheet_h)
        return 0;
    hov_report("No, it will not fit\n");
    return -1;
}

TEXT_FONT_CACHE *textFindLastTexture(TEXT_FONT_CACHE *cache) {
    if (!cache)
        return nullptr;
    while (cache->next)
        cache = cache->next;
    return cache;
}

TEXT_FONT_CACHE *textAppendCache(TEXT_FONT *, TEXT_FONT_CACHE *index, int tex_w, int tex_h) {
    auto *page = static_cast<TEXT_FONT_CACHE *>(std::malloc(sizeof(TEXT_FONT_CACHE)));
    if (!page)
        return nullptr;
    page->ts = tex_w > 0 && tex_h > 0 ? renderNewTilesheet(1, 1, static_cast<unsigned int>(tex_w),
                                                           static_cast<unsigned int>(tex_h), KELVO_PFORMAT_ALPHA)
                                      : nullptr;
    if (!page->ts) {
        std::free(page);
        return nullptr;
    }
    page->next = nullptr;
    page->glyph = page->glyph_last = nullptr;
    page->line_height = page->line_pos_x = page->line_pos_y = 0;
    page->sheet_w = tex_w;
    page->sheet_h = tex_h;
    page->sheet_pwf = 1.0f / static_cast<float>(tex_w);
    page->sheet_phf = 1.0f / static_cast<float>(tex_h);
    if (TEXT_FONT_CACHE *last = textFindLastTexture(index))
        last->next = page;
    return page;
}

void textCacheGetCoordinates(TEXT_FONT_CACHE *index, int w, int h, int *x, int *y) {
    int pos_x, pos_y;
    if (index->line_pos_x + w + 2 < index->sheet_w) {
        pos_x = index->line_pos_x + 3;
        pos_y = index->line_pos_y;
    } else {
        pos_x = 0;
        pos_y = index->line_pos_y + index->line_height;
        index->line_pos_y = pos_y;
        index->line_height = 0;
    }
    if (h > index->line_height)
        index->line_height = h;
    index->line_pos_x = pos_x + w + 1;
    index->line_pos_y = pos_y;
    *x = pos_x;
    *y = pos_y;
}

TEXT_FONT_GLYPH *textRenderGlyph(TEXT_FONT_CACHE *index, unsigned int glyph, int glyph_index, TEXT_FONT *font) {
    auto *entry = static_cast<TEXT_FONT_GLYPH *>(std::malloc(sizeof(TEXT_FONT_GLYPH)));
    if (!entry)
        return nullptr;
    if (glyph_index < 0 || glyph_index >= font->face.numGlyphs)
        glyph_index = 0;
    int w = 0, h = 0;
    textGlyphBitmapSize(font, glyph_index, &w, &h);
    int pos_x = 0, pos_y = 0;
    textCacheGetCoordinates(index, w, h, &pos_x, &pos_y);
    // A bitmap that cannot lie inside its page is never uploaded, so it is not made either.
    bool inside = pos_x + w <= index->sheet_w && pos_y + h <= index->sheet_h;
    unsigned char *bitmap = nullptr;
    if (inside && w > 0 && h > 0)
        bitmap = textGlyphBitmap(font, glyph_index, &w, &h);

    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!stbtt_GetGlyphBox(&font->face, glyph_index, &x0, &y0, &x1, &y1))
        x0 = y0 = x1 = y1 = 0;
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&font->face, glyph_index, &advance, &bearing);

    const float pwf = index->sheet_pwf, phf = index->sheet_phf;
    entry->u1 = pwf * static_cast<float>(pos_x);
    entry->v1 = phf * static_cast<float>(pos_y);
    entry->u2 = entry->u1 + pwf * static_cast<float>(w);
    entry->v2 = entry->v1 + phf * static_cast<float>(h);
    entry->wf = pwf * static_cast<float>(w);
    entry->hf = phf * static_cast<float>(h);
    entry->risei = static_cast<int>(static_cast<float>(y1) * font->scale);
    entry->rise = shgran() * static_cast<float>(entry->risei);
    entry->cw = w;
    entry->ch = h;
    entry->adv = static_cast<int>(std::lround(static_cast<float>(advance) * font->scale));
    entry->advf = swgran() * static_cast<float>(entry->adv);
    float skip = static_cast<float>(bearing) * font->scale;
    entry->skip = static_cast<int>(skip);
    entry->skipf = swgran() * skip;
    entry->glyph = glyph;
    entry->index = glyph_index;
    entry->tex_cache = index;
    textPageAppendGlyph(index, entry);

    if (bitmap) {
        renderUpdateTilesheet(index->ts, static_cast<unsigned int>(pos_x), static_cast<unsigned int>(pos_y), bitmap,
                              static_cast<unsigned int>(w), static_cast<unsigned int>(h));
        std::free(bitmap);
    }
    return entry;
}

extern "C" void kl_font_glyph_coords(void *font_handle, const char *ch, int *x, int *y, int *w, int *h, void **ts) {
    auto *font = static_cast<TEXT_FONT *>(font_handle);
    if (!font || !ch)
        return;
    const TEXT_FONT_GLYPH *entry = textGetGlyphEntry(font, utf8GetChar(ch));
    if (!entry)
        return;
    const TEXT_FONT_CACHE *page = entry->tex_cache;
    if (x)
        *x = static_cast<int>(entry->u1 / page->sheet_pwf + 0.4f);
    if (y)
        *y = static_cast<int>(entry->v1 / page->sheet_phf + 0.4f);
    if (w)
        *w = static_cast<int>((entry->u2 - entry->u1) / page->sheet_pwf + 0.4f);
    if (h)
        *h = static_cast<int>((entry->v2 - entry->v1) / page->sheet_phf + 0.4f);
    if (ts)
        *ts = page->ts;
}

// The name before 0.2, for programs built against it. The library is built without the
// header's old names, so this definition says itself that it is exported.
extern "C" [[gnu::visibility("default")]] void textGlyphCoords(void *font_handle, const char *ch, int *x, int *y,
                                                               int *w, int *h, void **ts) {
    kl_font_glyph_coords(font_handle, ch, x, y, w, h, ts);
}

// ---- measures -------------------------------------------------------------------------------

int textGetGlyphWidth(TEXT_FONT *font, unsigned int glyph) {
    const TEXT_FONT_GLYPH *entry = textGetGlyphEntry(font, glyph);
    return entry ? entry->adv : 0;
}

float textGetGlyphWidthf(TEXT_FONT *font, unsigned int glyph) {
    const TEXT_FONT_GLYPH *entry = textGetGlyphEntry(font, glyph);
    return entry ? entry->advf : 0.0f;
}

float textGetGlyphHeightf(TEXT_FONT *font, unsigned int glyph) {
    const TEXT_FONT_GLYPH *entry = textGetGlyphEntry(font, glyph);
    return entry ? static_cast<float>(entry->ch) * shgran() : 0.0f;
}

int textGetStringWidth(TEXT_FONT *font, const char *string) {
    if (!font || !string)
        return 0;
    int w = 0;
    for (const char *p = string; *p; p += utf8GetValidatedCharLength(p))
        w += textGetGlyphWidth(font, utf8GetChar(p));
    return w;
}

int textStringWordLength(TEXT_FONT *font, const char *string, int *bytes) {
    if (!font)
        return 0;
    int w = 0;
    const char *start = string ? string : "";
    const char *p = start;
    for (; !textIsWordEnd(*p); p += utf8GetValidatedCharLength(p))
        w += textGetGlyphWidth(font, utf8GetChar(p));
    if (bytes)
        *bytes = static_cast<int>(p - start);
    return w;
}

int textStringBytesOnLine(TEXT_FONT *font, const char *string, int linelen, int *w_m) {
    if (w_m)
        *w_m = 0;
    if (!font || !string)
        return 0;
    long long w = 0;
    const char *p = string;
    while (*p) {
        int adv = textGetGlyphWidth(font, utf8GetChar(p));
        if (w + adv > linelen)
            break;
        w += adv;
        p += utf8GetValidatedCharLength(p);
    }
    if (w_m)
        *w_m = static_cast<int>(w);
    return static_cast<int>(p - string);
}

namespace {

// Lays out one line from *p, leaving *p at its end (a newline, the terminator, or the first
// word of the next line). Returns the line's width.
int textGeometricsLine(TEXT_FONT *font, const char **p, int linelen) {
    const char *s = *p;
    int w = 0;
    while (*s && *s != '\n') {
        int b = 0;
        int t = textStringWordLength(font, s, &b);
        if (w + t >= linelen) {
            if (w > 0)
                break;
            b = textStringBytesOnLine(font, s, linelen, &t);
            if (b == 0)
                break;  // not even one character fits
        }
        s += b;
        w += t;
        if (*s == ' ') {
            s++;
            int space = textGetGlyphWidth(font, ' ');
            if (w + space >= linelen)
                break;
            w += space;
        }
    }
    *p = s;
    return w;
}

}  // namespace

int textStringGeometrics(TEXT_FONT *font, const char *string, int linelen, int *w_set) {
    if (!font || !string) {
        if (w_set)
            *w_set = 0;
        return 0;
    }
    int lines = 0, w_max = 0;
    const char *p = string;
    while (*p) {
        int w = textGeometricsLine(font, &p, linelen);
        if (w == 0 && *p != '\n') {
            if (w_set)
                *w_set = 0;
            return 0;
        }
        lines++;
        if (w > w_max)
            w_max = w;
        if (*p == '\n')
            p++;
    }
    if (w_set)
        *w_set = w_max;
    return lines * textFontGetHS(font);
}

int textFontGetH(const TEXT_FONT *font) {
    return font ? font->font_height : -1;
}

int textFontGetHS(const TEXT_FONT *font) {
    return font ? font->font_height + font->line_gap : -1;
}

// ---- text surfaces --------------------------------------------------------------------------

void *textMakeRenderSurface(int chars, TEXT_FONT *font, unsigned int linelen, int x, int y, FONT_TYPE type) {
    if (chars < 0)
        return nullptr;
    size_t element = type == COLOR ? sizeof(TILE_COLOR_TEX_CACHE) : sizeof(TILE_CACHE);
    auto *srf = static_cast<TEXT_SURFACE *>(std::malloc(sizeof(TEXT_SURFACE)));
    void *buffer = std::calloc(chars > 0 ? static_cast<size_t>(chars) : 1, element);
    if (!srf || !buffer) {
        hov_report("Unable to malloc, probably out of RAM\n");
        std::free(srf);
        std::free(buffer);
        return nullptr;
    }
    srf->g_cache = srf->l_cache = srf->spare = nullptr;
    if (type == COLOR)
        srf->cache_c = static_cast<TILE_COLOR_TEX_CACHE *>(buffer);
    else
        srf->cache = static_cast<TILE_CACHE *>(buffer);
    srf->type = type;
    srf->font = font;
    srf->pos = srf->index = 0;
    srf->color[0] = srf->color[1] = srf->color[2] = srf->color[3] = 255;
    srf->len = chars;
    srf->linelen = linelen;

    const int height = font ? font->font_height : 0;
    const int gap = font ? font->line_gap : 0;
    const int middle = font ? (font->ascent + font->descent) >> 1 : 0;
    const unsigned int half = (linelen == TEXT_NO_LINE_LIMIT ? 0u : linelen) / 2u;
    srf->cur_xf = srf->orig_xf = -swgran() * static_cast<float>(half);
    srf->cur_yf = srf->orig_yf = -(shgran() * static_cast<float>(height >> 1));
    srf->yf_skip = -(shgran() * static_cast<float>(height + gap));
    srf->x = static_cast<float>(static_cast<double>(swgran()) * (static_cast<double>(x) + half) - 1.0);
    srf->y = static_cast<float>(1.0 - static_cast<double>(shgran()) * (static_cast<double>(y) + middle));
    srf->last = 0;
    srf->prim = KELVO_TEXT_O_LEFT_TO_RIGHT;
    srf->sec = KELVO_TEXT_O_TOP_TO_BOTTOM;
    return srf;
}

void textResetSurface(TEXT_SURFACE *srf) {
    if (!srf)
        return;
    // Elements past index were never counted; only the one at index may have been written.
    size_t used = static_cast<size_t>(srf->index < srf->len ? srf->index + 1 : srf->len);
    if (srf->type == COLOR)
        std::memset(static_cast<void *>(srf->cache_c), 0, used * sizeof(TILE_COLOR_TEX_CACHE));
    else
        std::memset(static_cast<void *>(srf->cache), 0, used * sizeof(TILE_CACHE));
    if (srf->g_cache) {
        srf->l_cache->next = srf->spare;
        srf->spare = srf->g_cache;
    }
    srf->g_cache = srf->l_cache = nullptr;
    srf->pos = srf->index = 0;
    srf->last = 0;
    srf->cur_xf = srf->orig_xf;
    srf->cur_yf = srf->orig_yf;
}

void *textSurfaceDestroy(TEXT_SURFACE *surface) {
    if (!surface)
        return nullptr;
    textSurfaceGlyphCacheFree(surface->g_cache);
    textSurfaceGlyphCacheFree(surface->spare);
    std::free(surface->type == COLOR ? static_cast<void *>(surface->cache_c) : static_cast<void *>(surface->cache));
    std::free(surface);
    return nullptr;
}

TEXT_GLYPH_CACHE *textGlyphCacheNew(TEXT_GLYPH_CACHE *start) {
    auto *run = static_cast<TEXT_GLYPH_CACHE *>(std::malloc(sizeof(TEXT_GLYPH_CACHE)));
    if (!run)
        return nullptr;
    run->next = nullptr;
    run->f_cache = nullptr;
    run->t_cache = nullptr;
    run->glyphs = 0;
    if (start) {
        while (start->next)
            start = start->next;
        start->next = run;
    }
    return run;
}

TEXT_GLYPH_CACHE *textSurfaceGlyphCacheFree(TEXT_GLYPH_CACHE *cache) {
    while (cache) {
        TEXT_GLYPH_CACHE *next = cache->next;
        std::free(cache);
        cache = next;
    }
    return nullptr;
}

namespace {

// A run at the end of the surface's list: a spare one from an earlier fill, else a new one.
TEXT_GLYPH_CACHE *textSurfaceRunNew(TEXT_SURFACE *srf) {
    TEXT_GLYPH_CACHE *run = srf->spare;
    if (run) {
        srf->spare = run->next;
        run->next = nullptr;
        if (srf->l_cache)
            srf->l_cache->next = run;
    } else {
        run = textGlyphCacheNew(srf->l_cache);
        if (!run)
            return nullptr;
    }
    if (!srf->g_cache)
        srf->g_cache = run;
    srf->l_cache = run;
    return run;
}

void textSurfaceNewLine(TEXT_SURFACE *srf) {
    const int height = srf->font ? srf->font->font_height : 0;
    switch (srf->sec) {
    case KELVO_TEXT_O_TOP_TO_BOTTOM:
        srf->cur_xf = srf->orig_xf;
        srf->cur_yf += srf->yf_skip;
        break;
    case KELVO_TEXT_O_LEFT_TO_RIGHT:
        srf->cur_yf = srf->orig_yf;
        srf->cur_xf += swgran() * static_cast<float>(height);
        break;
    case KELVO_TEXT_O_RIGHT_TO_LEFT:
        srf->cur_yf = srf->orig_yf;
        srf->cur_xf -= swgran() * static_cast<float>(height);
        break;
    }
    srf->pos = 0;
}

struct TEXT_QUAD {
    float left, right, top, bottom;
};

// Moves the pen past the glyph and gives the quad it occupies.
TEXT_QUAD textSurfacePlace(TEXT_SURFACE *srf, const TEXT_FONT_GLYPH *g) {
    const float px = srf->cur_xf, py = srf->cur_yf;
    const float gw = swgran() * static_cast<float>(g->cw), gh = shgran() * static_cast<float>(g->ch);
    TEXT_QUAD q{};
    switch (srf->prim) {
    case KELVO_TEXT_O_LEFT_TO_RIGHT:
        srf->cur_xf = px + g->advf;
        q.left = px + g->skipf;
        q.right = q.left + gw;
        q.top = py + g->rise;
        q.bottom = q.top - gh;
        break;
    case KELVO_TEXT_O_RIGHT_TO_LEFT:
        srf->cur_xf = px - g->advf;
        q.right = px - g->skipf;
        q.left = q.right - gw;
        q.top = py + g->rise;
        q.bottom = q.top - gh;
        break;
    case KELVO_TEXT_O_TOP_TO_BOTTOM:
        q.right = px;
        q.left = px - gw;
        q.top = py;
        q.bottom = py - gh;
        srf->cur_yf = py - shgran() * static_cast<float>(srf->font->font_height);
        break;
    }
    return q;
}

void textSurfaceWriteQuad(TEXT_SURFACE *srf, const TEXT_FONT_GLYPH *g, const TEXT_QUAD &q) {
    if (srf->type == COLOR)
        renderSetTileCoordinatesColor(&srf->cache_c[srf->index], q.left, q.bottom, q.right, q.top, g->u1, g->v1, g->u2,
                                      g->v2, srf->color);
    else
        renderSetTileCoordinates(&srf->cache[srf->index], q.left, q.bottom, q.right, q.top, g->u1, g->v1, g->u2, g->v2);
}

void *textSurfaceElement(TEXT_SURFACE *srf, int i) {
    if (srf->type == COLOR)
        return &srf->cache_c[i];
    return &srf->cache[i];
}

}  // namespace

int textSurfaceAppendCodepoint(TEXT_SURFACE *surface, unsigned int cp) {
    if (!surface || surface->index >= surface->len)
        return 1;
    if (cp == '\n') {
        textSurfaceNewLine(surface);
        return 1;
    }
    const TEXT_FONT_GLYPH *g = textGetGlyphEntry(surface->font, cp);
    if (!g)
        return 1;
    if (surface->prim == KELVO_TEXT_O_LEFT_TO_RIGHT)
        surface->cur_xf += textGetKern(surface, cp);

    const int step = surface->prim == KELVO_TEXT_O_TOP_TO_BOTTOM ? surface->font->font_height : g->adv;
    if (static_cast<unsigned int>(surface->pos) + static_cast<unsigned int>(step) < surface->linelen) {
        surface->pos += step;
    } else {
        textSurfaceAppendCodepoint(surface, '\n');
        if (cp == ' ')
            return 1;
        surface->pos = step;
    }

    TEXT_QUAD q = textSurfacePlace(surface, g);
    if (cp != ' ') {
        textSurfaceWriteQuad(surface, g, q);
        TEXT_GLYPH_CACHE *run = surface->l_cache;
        if (!run || run->f_cache != g->tex_cache) {
            run = textSurfaceRunNew(surface);
            if (!run)
                return 1;
            run->f_cache = g->tex_cache;
            run->t_cache = textSurfaceElement(surface, surface->index);
            run->glyphs = 0;
        }
        run->glyphs++;
        surface->index++;
    }
    surface->last = cp;
    return 1;
}

float textGetKern(TEXT_SURFACE *surface, unsigned int cp) {
    if (!surface || !surface->font)
        return 0.0f;
    const TEXT_FONT *font = surface->font;
    // Without a kerning table every pair advances by 0; skip the two cmap look-ups.
    if (!font->face.kern && !font->face.gpos)
        return 0.0f;
    int a = textGlyphIndex(font, surface->last);
    int b = textGlyphIndex(font, cp);
    int kern = stbtt_GetGlyphKernAdvance(&font->face, a, b);
    return static_cast<float>(kern) * font->scale * swgran();
}

int textSurfaceAppendChar(TEXT_SURFACE *surface, const char *ch) {
    if (!surface)
        return 1;
    // The terminator is no character: nothing is appended and nothing is taken.
    if (!ch || !*ch)
        return 0;
    textSurfaceAppendCodepoint(surface, utf8GetChar(ch));
    return utf8GetValidatedCharLength(ch);
}

void textSurfaceAppendString(TEXT_SURFACE *surface, const char *str) {
    if (!surface || !str)
        return;
    bool next_word = true;
    const char *p = str;
    while (*p && surface->index < surface->len) {
        if (*p == ' ' || *p == '\n') {
            p += textSurfaceAppendChar(surface, p);
            next_word = true;
            continue;
        }
        if (next_word && surface->pos > 0) {
            long long word = textStringWordLength(surface->font, p, nullptr);
            if (surface->pos + word > static_cast<long long>(surface->linelen)) {
                textSurfaceAppendCodepoint(surface, '\n');
                next_word = false;
                continue;
            }
        }
        p += textSurfaceAppendChar(surface, p);
        next_word = false;
    }
}

void textSurfaceColorNextSet(TEXT_SURFACE *surface, unsigned char r, unsigned char g, unsigned char b,
                             unsigned char a) {
    if (!surface)
        return;
    surface->color[0] = r;
    surface->color[1] = g;
    surface->color[2] = b;
    surface->color[3] = a;
}

void textSurfaceSkip(TEXT_SURFACE *surface, int pixels) {
    if (surface)
        surface->cur_xf += swgran() * static_cast<float>(pixels);
}

void textSurfaceSetPos(TEXT_SURFACE *surface, int x_pos) {
    if (!surface)
        return;
    switch (surface->prim) {
    case KELVO_TEXT_O_LEFT_TO_RIGHT:
        surface->cur_xf = surface->orig_xf + swgran() * static_cast<float>(x_pos);
        break;
    case KELVO_TEXT_O_RIGHT_TO_LEFT:
        surface->cur_xf = surface->orig_xf - swgran() * static_cast<float>(x_pos);
        break;
    case KELVO_TEXT_O_TOP_TO_BOTTOM:
        // Down the column, the way the pen moves in this orientation.
        surface->cur_yf = surface->orig_yf - shgran() * static_cast<float>(x_pos);
        break;
    }
}

void textSurfaceSetOrientation(TEXT_SURFACE *surface, KELVO_FONT_ORIENTATION prim, KELVO_FONT_ORIENTATION sec) {
    if (!surface)
        return;
    surface->prim = prim;
    surface->sec = sec;
}

void textRender(TEXT_SURFACE *surface) {
    if (!surface || !surface->g_cache)
        return;
    renderModelViewTranslate(surface->x, surface->y);
    for (const TEXT_GLYPH_CACHE *run = surface->g_cache; run; run = run->next) {
        if (run->glyphs <= 0)
            continue;
        const TILESHEET *ts = run->f_cache->ts;
        unsigned int count = static_cast<unsigned int>(run->glyphs);
        if (surface->type == COLOR)
            renderColCache(static_cast<const TILE_COLOR_TEX_CACHE *>(run->t_cache), ts, count);
        else
            renderCache(static_cast<const TILE_CACHE *>(run->t_cache), ts, count);
    }
    renderModelViewTranslate(-surface->x, -surface->y);
}
