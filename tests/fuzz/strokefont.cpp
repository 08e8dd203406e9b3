// Fuzz target: the game's stroke font as the game reads it (strokefont). An input that starts
// with the table magic is the table file itself; any other input is a font source in stzc's
// syntax, compiled here with the compiler's own code, so the fuzzer reaches the glyph entries
// (WIDTH, STROKES) behind valid zlib streams. Its first line is also read as a glyph's WIDTH
// and the rest as its STROKES. Every glyph loaded must lie inside its cell; every character
// is measured and laid into a text object at several heights; nothing is drawn.
#include "compiler_support.h"
#include "kelvo.h"
#include "strokefont.h"
#include "stz_source.h"
#include "test_support.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// The table's bytes: the input as it is, or compiled from source; empty when it does not
// compile.
std::string tableBytes(const std::string &input) {
    if (input.compare(0, 4, std::string("\x34\x11\xBF\x00", 4)) == 0)
        return input;
    try {
        std::istringstream in(input);
        return stzsource::compile(stzsource::parse(in, "strokefont.txt"));
    } catch (const compiler::SourceError &) {
        return "";
    }
}

// A glyph the parser accepted with a point outside its cell or too many segments is a finding.
void checkGlyph(const STROKE_GLYPH *g) {
    if (!g || g->width < 0 || g->width > STROKE_WIDTH_MAX || g->lines < 0 || g->lines > STROKE_GLYPH_LINES_MAX)
        std::abort();
    for (int i = 0; i < g->lines; i++)
        if (g->line[i][0] > g->width || g->line[i][2] > g->width || g->line[i][1] > STROKE_GRID_Y_MAX ||
            g->line[i][3] > STROKE_GRID_Y_MAX)
            std::abort();
}

void parseDirectly(const std::string &input) {
    const size_t eol = input.find('\n');
    const std::string width = input.substr(0, eol);
    const std::string strokes = eol == std::string::npos ? "" : input.substr(eol + 1);
    STROKE_GLYPH g;
    if (stroke_glyph_parse(width.c_str(), strokes.c_str(), &g))
        checkGlyph(&g);
}

// Lays a text at a few heights; it must fit the text's buffer, and a text shorter than the
// cut must measure as stroke_text_width says.
void layText(STROKE_TEXT *t, const std::string &text, bool whole) {
    for (int height : {1, 12, 48, STROKE_HEIGHT_MAX}) {
        stroke_text_set(t, text.c_str(), -5, 7, height);
        if (t->lines < 0 || t->lines > static_cast<int>(t->max_chars) * STROKE_GLYPH_LINES_MAX || t->width < 0)
            std::abort();
        const int width = stroke_text_width(text.c_str(), height);
        if (whole && width != t->width)
            std::abort();
    }
}

// Every byte value as a character (up to the line break at 10), then the input's own bytes.
void layTexts(STROKE_TEXT *t, const std::string &input) {
    std::string every;
    for (int c = 1; c < 256; c++)
        every += static_cast<char>(c);
    layText(t, every, true);
    layText(t, input.substr(0, 600), false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static STROKE_TEXT *text = nullptr;
    static const std::string path = [] {
        if (!kl_init_partial("fuzz-strokefont"))
            std::abort();
        text = stroke_text_new(STROKE_TEXT_CHARS_MAX);
        if (!text)
            std::abort();
        return testsupport::tempDir() + "/strokefont.stz";
    }();
    const std::string input(reinterpret_cast<const char *>(data), size);
    parseDirectly(input);
    const std::string bytes = tableBytes(input);
    if (bytes.empty())
        return 0;
    testsupport::writeFile(path, bytes);
    if (!stroke_font_init(path.c_str()))
        return 0;
    for (unsigned int c = 0; c < 0x100; c++)
        checkGlyph(stroke_font_glyph(c));
    layTexts(text, input);
    stroke_font_cleanup();
    return 0;
}
