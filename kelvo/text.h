// text: TrueType fonts rasterised lazily into a glyph cache of 8-bit alpha pages (each page
// a one-tile tilesheet, filled shelf by shelf), the measures built on the cached metrics,
// and text surfaces: laid-out quads in a fixed vertex buffer, drawn one call per page run.
// Fonts live until the program ends; entries and pages never move once made.
#pragma once

#include "rididoda.h"

#include "render_buffers.h"
#include "tilesheet.h"

#include <stb_truetype.h>

struct TEXT_FONT_CACHE;

struct TEXT_FONT_GLYPH {
    float u1, v1, u2, v2;  // texture rectangle: top-left, bottom-right
    float wf, hf;          // bitmap size in texture coordinates
    float rise;            // risei * shgran
    int risei;             // pixels from the baseline up to the top of the outline box
    int ch, cw;            // bitmap height and width in pixels
    int adv;               // advance width in whole pixels
    int skip;              // left side bearing in whole pixels
    float advf;            // adv * swgran
    float skipf;           // unrounded left side bearing * swgran
    unsigned int glyph;    // the code point
    int index;             // the font's glyph index (0 for the missing glyph)
    TEXT_FONT_CACHE *tex_cache;
    TEXT_FONT_GLYPH *next;  // next glyph on the same page
};

struct TEXT_FONT_CACHE {
    TEXT_FONT_CACHE *next;
    TILESHEET *ts;    // one tile covering the whole page, alpha format
    int line_height;  // tallest glyph of the current row
    int line_pos_x;   // the column after the last glyph of the current row
    int line_pos_y;   // top of the current row
    int sheet_w, sheet_h;
    float sheet_pwf, sheet_phf;   // one pixel in texture coordinates
    TEXT_FONT_GLYPH *glyph;       // in the order they were added
    TEXT_FONT_GLYPH *glyph_last;  // tail of that list
};

struct TEXT_FONT {
    stbtt_fontinfo face;
    unsigned char *font_data;  // owned; the face reads it
    int font_data_len;
    TEXT_FONT_CACHE *cache;  // first page, null until a glyph is needed
    int font_height;
    int line_gap, ascent, descent;  // pixels, truncated; descent is negative
    float scale;
    int tex_w, tex_h;             // page size, powers of two
    TEXT_FONT_GLYPH *ascii[128];  // lookup shortcut for cached code points below 128
};

// ---- fonts and the glyph cache -------------------------------------------------------------

TEXT_FONT *textLoadFont(const char *fname, int size, int tex_w, int tex_h);
TEXT_FONT *textLoadFontMemory(unsigned char *data, int len, int size, int tex_w, int tex_h);
// Releases a font, its pages and entries; null. The exported interface offers no release
// (fonts live as long as the program); this is for tests and tools that load fonts by the
// dozen. No surface may still use the font.
TEXT_FONT *textFontFree(TEXT_FONT *font);
TEXT_FONT_GLYPH *textGetGlyphEntry(TEXT_FONT *font, unsigned int glyph);
TEXT_FONT_GLYPH *textRenderGlyphToCache(TEXT_FONT *font, unsigned int glyph);
int textWillGlyphFit(const TEXT_FONT_CACHE *cache, int w, int h);
TEXT_FONT_CACHE *textFindLastTexture(TEXT_FONT_CACHE *cache);
TEXT_FONT_CACHE *textAppendCache(TEXT_FONT *font, TEXT_FONT_CACHE *index, int tex_w, int tex_h);
void textCacheGetCoordinates(TEXT_FONT_CACHE *index, int w, int h, int *x, int *y);
TEXT_FONT_GLYPH *textRenderGlyph(TEXT_FONT_CACHE *index, unsigned int glyph, int glyph_index, TEXT_FONT *font);
// The font's glyph for a code point: 0 (the missing glyph) for one it lacks, for one beyond
// Unicode and for a glyph its character map names but the font does not hold.
int textGlyphIndex(const TEXT_FONT *font, unsigned int glyph);
// A glyph's coverage bitmap at the font's scale, *w x *h bytes (free()); null when it is
// empty. An outline that leaves the box its glyph declares is not drawn (the bitmap stays 0).
unsigned char *textGlyphBitmap(const TEXT_FONT *font, int glyph_index, int *w, int *h);

// ---- measures (pixels) ---------------------------------------------------------------------

int textGetGlyphWidth(TEXT_FONT *font, unsigned int glyph);
float textGetGlyphWidthf(TEXT_FONT *font, unsigned int glyph);
float textGetGlyphHeightf(TEXT_FONT *font, unsigned int glyph);
int textGetStringWidth(TEXT_FONT *font, const char *string);
int textStringWordLength(TEXT_FONT *font, const char *string, int *bytes);
int textStringBytesOnLine(TEXT_FONT *font, const char *string, int linelen, int *w_m);
int textStringGeometrics(TEXT_FONT *font, const char *string, int linelen, int *w_set);
int textFontGetH(const TEXT_FONT *font);
int textFontGetHS(const TEXT_FONT *font);
// kl_font_glyph_coords (and its old name textGlyphCoords) is exported with C linkage.

// ---- text surfaces -------------------------------------------------------------------------

enum FONT_TYPE { NORMAL = 0, COLOR = 1 };

struct TEXT_GLYPH_CACHE {
    TEXT_GLYPH_CACHE *next;
    TEXT_FONT_CACHE *f_cache;  // the page whose texture the run draws with
    void *t_cache;             // the run's first element in the vertex buffer
    int glyphs;
};

struct TEXT_SURFACE {
    TEXT_GLYPH_CACHE *g_cache;  // first run, null when nothing is placed
    TEXT_GLYPH_CACHE *l_cache;  // the run being extended
    TEXT_GLYPH_CACHE *spare;    // runs released by a reset, taken again before allocating
    union {
        TILE_CACHE *cache;
        TILE_COLOR_TEX_CACHE *cache_c;
    };
    FONT_TYPE type;
    unsigned char color[4];
    TEXT_FONT *font;       // not owned
    int pos;               // pixels used on the current line
    int index;             // quads placed
    float x, y;            // origin, a translation when drawing
    int len;               // capacity in quads
    unsigned int linelen;  // 0xFFFFFFFF: no limit
    unsigned int last;     // code point appended last, for kerning
    float cur_xf, cur_yf;
    float yf_skip;
    float orig_xf, orig_yf;
    KELVO_FONT_ORIENTATION prim, sec;
};

constexpr unsigned int TEXT_NO_LINE_LIMIT = 0xFFFFFFFFu;

void *textMakeRenderSurface(int chars, TEXT_FONT *font, unsigned int linelen, int x, int y, FONT_TYPE type);
void textResetSurface(TEXT_SURFACE *srf);
void *textSurfaceDestroy(TEXT_SURFACE *surface);
int textSurfaceAppendCodepoint(TEXT_SURFACE *surface, unsigned int cp);
int textSurfaceAppendChar(TEXT_SURFACE *surface, const char *ch);
void textSurfaceAppendString(TEXT_SURFACE *surface, const char *str);
void textSurfaceColorNextSet(TEXT_SURFACE *surface, unsigned char r, unsigned char g, unsigned char b, unsigned char a);
void textSurfaceSkip(TEXT_SURFACE *surface, int pixels);
void textSurfaceSetPos(TEXT_SURFACE *surface, int x_pos);
void textSurfaceSetOrientation(TEXT_SURFACE *surface, KELVO_FONT_ORIENTATION prim, KELVO_FONT_ORIENTATION sec);
void textRender(TEXT_SURFACE *surface);
float textGetKern(TEXT_SURFACE *surface, unsigned int cp);
TEXT_GLYPH_CACHE *textGlyphCacheNew(TEXT_GLYPH_CACHE *start);
TEXT_GLYPH_CACHE *textSurfaceGlyphCacheFree(TEXT_GLYPH_CACHE *cache);
