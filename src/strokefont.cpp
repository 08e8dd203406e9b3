// strokefont: owns the loaded font, held in fixed arrays (the table is closed once read, so
// nothing is allocated for it), and lays text into its objects' line buffers. A glyph section
// that does not read is named on standard error and left out, and its character draws the
// fallback box; when the table's own fallback does not read, a crossed box kept here stands in.
// The font's source is also built in, for a game that has no data files to read.
#include "strokefont.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The characters a table holds glyphs for; lower-case letters are drawn with their capitals.
constexpr unsigned int FIRST = 32, LAST = 126;
// What a character past ASCII counts as: above LAST, so it draws the fallback.
constexpr unsigned int NON_ASCII = 0x80;
constexpr int NOT_A_GLYPH = -1, FALLBACK_SECTION = 0;

constexpr STROKE_GLYPH CROSSED_BOX = {
    4, 6, {{0, 0, 4, 0}, {4, 0, 4, 6}, {4, 6, 0, 6}, {0, 6, 0, 0}, {0, 0, 4, 6}, {4, 0, 0, 6}}};

struct FONT {
    bool loaded = false;
    bool have[LAST + 1] = {};
    STROKE_GLYPH glyph[LAST + 1] = {};
    STROKE_GLYPH fallback = CROSSED_BOX;
};

FONT the_font;

// ---- reading glyphs ----------------------------------------------------------------------

const char *skip_blanks(const char *p) {
    while (*p == ' ' || *p == '\t')
        p++;
    return p;
}

// Reads the decimal number at p and moves past it; -1 when there is none or it passes max,
// which a hostile row of digits does within a few of them.
int read_number(const char *&p, int max) {
    if (*p < '0' || *p > '9')
        return -1;
    int n = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        n = n * 10 + (*p - '0');
        if (n > max)
            return -1;
    }
    return n;
}

bool read_width(const char *text, STROKE_GLYPH *g) {
    const char *p = skip_blanks(text);
    g->width = read_number(p, STROKE_WIDTH_MAX);
    return g->width >= 0 && *skip_blanks(p) == '\0';
}

// Reads one point of the glyph's cell: x up to its width, y down to the tails.
bool read_point(const char *&p, const STROKE_GLYPH *g, int point[2]) {
    point[0] = read_number(p, g->width);
    if (point[0] < 0)
        return false;
    p = skip_blanks(p);
    point[1] = read_number(p, STROKE_GRID_Y_MAX);
    return point[1] >= 0;
}

bool add_segment(STROKE_GLYPH *g, const int from[2], const int to[2]) {
    if (g->lines == STROKE_GLYPH_LINES_MAX)
        return false;
    unsigned char *s = g->line[g->lines++];
    s[0] = static_cast<unsigned char>(from[0]);
    s[1] = static_cast<unsigned char>(from[1]);
    s[2] = static_cast<unsigned char>(to[0]);
    s[3] = static_cast<unsigned char>(to[1]);
    return true;
}

// Polylines separated by '/'; each has two points at least, so no '/' stands at either end
// or beside another.
bool read_strokes(const char *p, STROKE_GLYPH *g) {
    g->lines = 0;
    int points = 0;  // so far in the current polyline
    int last[2] = {0, 0};
    for (p = skip_blanks(p); *p; p = skip_blanks(p)) {
        if (*p == '/') {
            if (points < 2)
                return false;
            points = 0;
            p++;
            continue;
        }
        int point[2];
        if (!read_point(p, g, point) || (points > 0 && !add_segment(g, last, point)))
            return false;
        last[0] = point[0];
        last[1] = point[1];
        points++;
    }
    return points >= 2 || (points == 0 && g->lines == 0);
}

// ---- reading the table -------------------------------------------------------------------

// The character a section holds: its code for "glyph_<code>", spelt without leading zeros
// and drawn with a glyph of its own; FALLBACK_SECTION for "fallback"; NOT_A_GLYPH otherwise.
int section_code(const char *name) {
    if (std::strcmp(name, "fallback") == 0)
        return FALLBACK_SECTION;
    if (std::strncmp(name, "glyph_", 6) != 0 || name[6] == '0')
        return NOT_A_GLYPH;
    const char *p = name + 6;
    const int code = read_number(p, LAST);
    if (*p != '\0' || code < static_cast<int>(FIRST) || (code >= 'a' && code <= 'z'))
        return NOT_A_GLYPH;
    return code;
}

// Reads one glyph section; false when it does not load or does not read.
bool read_glyph(void *table, const char *name, STROKE_GLYPH *g) {
    if (kl_stringtable_section_load(table, name) != 0)
        return false;
    const bool ok = stroke_glyph_parse(kl_stringtable_entry(table, "WIDTH"), kl_stringtable_entry(table, "STROKES"), g);
    kl_stringtable_section_unload(table, name);
    return ok;
}

void glyph_store(int code, const STROKE_GLYPH &g) {
    if (code == FALLBACK_SECTION) {
        the_font.fallback = g;
        return;
    }
    the_font.glyph[code] = g;
    the_font.have[code] = true;
}

// Every glyph section in the table, the first of a name only: a table naming one glyph
// many times is read, and complained about, once per character.
void read_font(void *table) {
    const KELVO_STRINGTABLE_SEC_LIST *list = kl_stringtable_section_list(table);
    bool seen[LAST + 1] = {};
    for (unsigned int i = 0; list && i < list->names; i++) {
        const int code = section_code(list->name[i]);
        if (code == NOT_A_GLYPH || seen[code])
            continue;
        seen[code] = true;
        STROKE_GLYPH g;
        if (!read_glyph(table, list->name[i], &g)) {
            std::fprintf(stderr, "Stroke font glyph %s damaged, left out\n", list->name[i]);
            continue;
        }
        glyph_store(code, g);
    }
}

// ---- reading the built-in source ---------------------------------------------------------

// One section of the built-in source as it is read: its name, width and strokes.
struct SOURCE_SECTION {
    std::string name, width, strokes;
    bool open = false;
};

std::string trimmed(const std::string &text) {
    const size_t from = text.find_first_not_of(" \t\r");
    if (from == std::string::npos)
        return {};
    return text.substr(from, text.find_last_not_of(" \t\r") - from + 1);
}

void source_section_end(SOURCE_SECTION &s) {
    const int code = s.open ? section_code(s.name.c_str()) : NOT_A_GLYPH;
    STROKE_GLYPH g;
    if (code != NOT_A_GLYPH && stroke_glyph_parse(s.width.c_str(), s.strokes.c_str(), &g))
        glyph_store(code, g);
    s = SOURCE_SECTION{};
}

// One line of the source: a comment, a section's start or a key = value entry.
void source_line(const std::string &raw, SOURCE_SECTION &s) {
    const std::string line = trimmed(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';')
        return;
    if (line[0] == '[') {
        source_section_end(s);
        s.name = line.substr(1, line.find(']') - 1);
        s.open = true;
        return;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
        return;
    const std::string key = trimmed(line.substr(0, eq)), value = trimmed(line.substr(eq + 1));
    if (key == "WIDTH")
        s.width = value;
    else if (key == "STROKES")
        s.strokes = value;
}

// ---- laying out text ---------------------------------------------------------------------

// The next character of a line, moving p past it: an ASCII code, NON_ASCII for a byte past
// ASCII together with the UTF-8 continuation bytes after it, 0 at a line break or the end.
unsigned int next_char(const char *&p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '\0' || c == '\n' || c == '\r')
        return 0;
    p++;
    if (c < 0x80)
        return c;
    while ((static_cast<unsigned char>(*p) & 0xC0) == 0x80)
        p++;
    return NON_ASCII;
}

// Grid units as pixels at a height, rounded to the nearest.
int64_t scaled(int64_t units, int height) {
    return (units * height + STROKE_GRID_HEIGHT / 2) / STROKE_GRID_HEIGHT;
}

int held_height(int height) {
    return std::clamp(height, 0, STROKE_HEIGHT_MAX);
}

// The width in grid units of the text's first `chars` characters.
int64_t text_units(const char *text, uint64_t chars) {
    int64_t units = 0;
    const char *p = text ? text : "";
    for (uint64_t n = 0; n < chars; n++) {
        const unsigned int c = next_char(p);
        if (!c)
            break;
        units += stroke_font_glyph(c)->width + (n ? STROKE_GAP : 0);
    }
    return units;
}

// The pixel `units` grid units on from `origin`, at a height.
int place(int origin, int64_t units, int height) {
    return origin + static_cast<int>(scaled(units, height));
}

// Lays a glyph's segments after the text's, its cell's left edge `pen` units from (x, y).
void lay_glyph(STROKE_TEXT *t, const STROKE_GLYPH *g, int pen, int x, int y, int height) {
    for (int i = 0; i < g->lines; i++) {
        const unsigned char *s = g->line[i];
        kl_render_line_move(t->line, static_cast<unsigned int>(t->lines++), place(x, pen + s[0], height),
                            place(y, s[1], height), place(x, pen + s[2], height), place(y, s[3], height));
    }
}

}  // namespace

bool stroke_glyph_parse(const char *width, const char *strokes, STROKE_GLYPH *glyph) {
    if (!width || !strokes || !glyph)
        return false;
    glyph->lines = 0;
    return read_width(width, glyph) && read_strokes(strokes, glyph);
}

int stroke_font_init(const char *table) {
    stroke_font_cleanup();
    void *t = table ? kl_stringtable_open(table) : nullptr;
    if (!t) {
        std::fprintf(stderr, "Unable to open the stroke font %s\n", table ? table : "(NULL)");
        return 0;
    }
    read_font(t);
    kl_stringtable_close(t);
    the_font.loaded = true;
    return 1;
}

void stroke_font_init_builtin() {
    stroke_font_cleanup();
    SOURCE_SECTION section;
    const std::string text = STROKE_FONT_BUILTIN;
    size_t from = 0;
    for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        source_line(text.substr(from, end - from), section);
    source_line(text.substr(from), section);
    source_section_end(section);
    the_font.loaded = true;
}

void stroke_font_cleanup() {
    the_font = FONT{};
}

const STROKE_GLYPH *stroke_font_glyph(unsigned int c) {
    if (!the_font.loaded)
        return nullptr;
    if (c >= 'a' && c <= 'z')
        c -= 'a' - 'A';
    return c <= LAST && the_font.have[c] ? &the_font.glyph[c] : &the_font.fallback;
}

STROKE_TEXT *stroke_text_new(unsigned int max_chars) {
    if (max_chars == 0 || max_chars > STROKE_TEXT_CHARS_MAX)
        return nullptr;
    auto *t = static_cast<STROKE_TEXT *>(std::malloc(sizeof(STROKE_TEXT)));
    if (!t)
        return nullptr;
    *t = STROKE_TEXT{max_chars, 0, 0, kl_render_line_new(max_chars * STROKE_GLYPH_LINES_MAX, 1)};
    if (!t->line)
        return stroke_text_free(t);
    return t;
}

void stroke_text_set(STROKE_TEXT *t, const char *text, int x, int y, int height) {
    if (!t)
        return;
    t->lines = 0;
    t->width = 0;
    height = held_height(height);
    if (!the_font.loaded || height == 0)
        return;
    x = std::clamp(x, -STROKE_POS_MAX, STROKE_POS_MAX);
    y = std::clamp(y, -STROKE_POS_MAX, STROKE_POS_MAX);
    const char *p = text ? text : "";
    int pen = 0;  // grid units from x to the next glyph's cell
    for (unsigned int n = 0; n < t->max_chars; n++) {
        const unsigned int c = next_char(p);
        if (!c)
            break;
        pen += n ? STROKE_GAP : 0;
        const STROKE_GLYPH *g = stroke_font_glyph(c);
        lay_glyph(t, g, pen, x, y, height);
        pen += g->width;
    }
    t->width = static_cast<int>(scaled(pen, height));
}

void stroke_text_draw(STROKE_TEXT *t) {
    if (t && t->lines > 0)
        kl_render_line_draw(t->line, t->lines);
}

int stroke_text_width(const char *text, int height) {
    if (!the_font.loaded)
        return 0;
    const int64_t width = scaled(text_units(text, std::numeric_limits<uint64_t>::max()), held_height(height));
    return static_cast<int>(std::min<int64_t>(width, std::numeric_limits<int>::max()));
}

STROKE_TEXT *stroke_text_free(STROKE_TEXT *t) {
    if (t) {
        kl_render_line_free(t->line);
        std::free(t);
    }
    return nullptr;
}
