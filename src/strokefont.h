// strokefont: the game's stroke font, single-line glyphs on a small grid read once from the
// compiled table, and text objects that lay one line of it into a line buffer, so titles
// and the HUD are drawn like the line art: in the current tint and line style.
#pragma once

#include "rididoda.h"

// The glyph grid: x from 0 at a glyph's left edge to its width, y from 0 at the top of a
// capital to STROKE_GRID_HEIGHT on the baseline, and one unit more for tails below it. A
// text's height in pixels is the height of its capitals; every unit scales with it.
constexpr int STROKE_GRID_HEIGHT = 6;
constexpr int STROKE_GRID_Y_MAX = 7;
constexpr int STROKE_WIDTH_MAX = 8;  // the widest glyph, in grid units
constexpr int STROKE_GAP = 2;        // grid units from one glyph's ink to the next glyph
constexpr int STROKE_GLYPH_LINES_MAX = 16;
// The most characters a text object holds, and the tallest and farthest it is laid: larger
// numbers are held to these, so every pixel coordinate stays well inside an int.
constexpr unsigned int STROKE_TEXT_CHARS_MAX = 256;
constexpr int STROKE_HEIGHT_MAX = 1024;
constexpr int STROKE_POS_MAX = 1 << 20;

// One glyph as loaded: segment i joins (line[i][0], line[i][1]) to (line[i][2], line[i][3]).
struct STROKE_GLYPH {
    int width;  // grid units of ink; the next glyph starts STROKE_GAP further on
    int lines;  // 0 for a glyph without ink
    unsigned char line[STROKE_GLYPH_LINES_MAX][4];
};

// One line of text laid out once, drawn every frame.
struct STROKE_TEXT {
    unsigned int max_chars;  // characters past these are cut
    int lines;               // segments laid by the last stroke_text_set
    int width;               // pixels from the laid text's left edge to its right
    KELVO_LINE *line;        // owned: room for max_chars glyphs of the most segments
};

// Reads a glyph's WIDTH and STROKES values (syntax in data/strokefont.txt); false, with the
// glyph left unusable, for anything out of range or malformed.
bool stroke_glyph_parse(const char *width, const char *strokes, STROKE_GLYPH *glyph);

int stroke_font_init(const char *table);  // 1 read (damaged glyphs left out), 0 no table
// The font from its source as built into the game, the same glyphs without any file.
void stroke_font_init_builtin();  // never fails
// The built-in source text (data/strokefont.txt as it was built).
extern const char STROKE_FONT_BUILTIN[];
void stroke_font_cleanup();               // back to no font: texts laid afterwards are empty
// The glyph a character is drawn with: its own, its capital's, else the fallback box.
const STROKE_GLYPH *stroke_font_glyph(unsigned int c);  // null when no font is loaded

STROKE_TEXT *stroke_text_new(unsigned int max_chars);  // new text, or null (0 or too many chars)
// Lays the text's first line (up to a line break) with its top-left corner at (x, y) and
// capitals `height` pixels tall; a UTF-8 sequence is one character, drawn as the fallback.
void stroke_text_set(STROKE_TEXT *t, const char *text, int x, int y, int height);  // null t: nothing
void stroke_text_draw(STROKE_TEXT *t);                                             // null t: nothing
// What stroke_text_set would make the text's width, uncut; 0 without a font.
int stroke_text_width(const char *text, int height);
STROKE_TEXT *stroke_text_free(STROKE_TEXT *t);  // always null
