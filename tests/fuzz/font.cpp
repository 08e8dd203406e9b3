// Fuzz target: the fuzz bytes as a font file, loaded the way the game loads one (the font
// check, then stb_truetype), then a string measured and laid out on a surface (kerning
// included) and glyphs rasterised by the glyph cache's own rasteriser: those of a few code
// points and a few glyph indices taken from the input. GL calls are no-ops (no window).
#include "fuzz_stb.h"  // first: see there

#include "kelvo.h"
#include "text.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

void fuzzStart() {
    static const bool started = [] {
        if (!kl_init_partial("rididoda-fuzz"))
            std::abort();
        kelvo->video.swgran = 2.0f / 800.0f;
        kelvo->video.shgran = 2.0f / 480.0f;
        return true;
    }();
    (void)started;
}

// Like the cache, only bitmaps that fit a page are made.
void drawGlyph(TEXT_FONT *font, int index) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&font->face, index, font->scale, font->scale, &x0, &y0, &x1, &y1);
    if (x1 - x0 > font->tex_w || y1 - y0 > font->tex_h)
        return;
    int w = 0, h = 0;
    unsigned char *bitmap = textGlyphBitmap(font, index, &w, &h);
    if (bitmap && (w != x1 - x0 || h != y1 - y0))
        std::abort();
    std::free(bitmap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzStart();
    if (size == 0 || size > (1u << 22))
        return 0;
    auto *bytes = static_cast<unsigned char *>(std::malloc(size));  // the font takes it over
    std::memcpy(bytes, data, size);
    TEXT_FONT *font = textLoadFontMemory(bytes, static_cast<int>(size), 32, 256, 256);
    if (!font)
        return 0;
    const char *text = "Quorvane AV To W\xC3\xA5 \xE2\x82\xAC\xF0\x9F\x98\x80";
    textGetStringWidth(font, text);
    int widest = 0;
    textStringGeometrics(font, text, 120, &widest);
    auto *srf = static_cast<TEXT_SURFACE *>(textMakeRenderSurface(64, font, 400, 0, 0, NORMAL));
    textSurfaceAppendString(srf, text);
    textSurfaceDestroy(srf);
    for (unsigned int cp : {0u, 65u, 103u, 0x20ACu, 0x10FFFFu, 0xFFFFFFFFu})
        if (textGlyphIndex(font, cp) < 0 || textGlyphIndex(font, cp) >= font->face.numGlyphs)
            std::abort();
    const size_t picks = size < 8 ? size : 8;
    for (size_t i = 0; i < picks; i++) {
        unsigned int pick = data[size - 1 - i] | (data[i] << 8);
        drawGlyph(font, static_cast<int>(pick % static_cast<unsigned int>(font->face.numGlyphs)));
    }
    textFontFree(font);
    return 0;
}
