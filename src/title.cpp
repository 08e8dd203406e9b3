// title: a small table of the titles registered, each with its stroke text, laid when first
// drawn after the stroke font has loaded (start-up loads the font after the screens' texts
// are made, in the tests not at all).
#include "title.h"

#include "look.h"
#include "strokefont.h"

#include "rididoda.h"

#include <cstring>

namespace {

constexpr int TITLES = 8;
constexpr unsigned int TITLE_CHARS = 32;

struct TITLE {
    void *surface;
    const char *text;  // a literal of the screen's: lives for the run
    int x, y, height;
    STROKE_TEXT *stroke;  // null until first drawn
};

TITLE titles[TITLES];
int title_count;

TITLE *title_of(const void *surface) {
    for (int i = 0; i < title_count; i++)
        if (titles[i].surface == surface)
            return &titles[i];
    return nullptr;
}

// The title's stroke text, laid once; null when there is no font to lay it in.
STROKE_TEXT *title_stroke(TITLE &t) {
    if (!stroke_font_glyph('a'))
        return nullptr;
    if (!t.stroke && (t.stroke = stroke_text_new(TITLE_CHARS)))
        stroke_text_set(t.stroke, t.text, t.x, t.y, t.height);
    return t.stroke;
}

}  // namespace

void title_register(void *surface, const char *text, int x, int y, int height) {
    for (int i = 0; i < title_count; i++) {
        if (std::strcmp(titles[i].text, text) == 0) {
            titles[i].surface = surface;
            return;
        }
    }
    if (title_count < TITLES)
        titles[title_count++] = TITLE{surface, text, x, y, height, nullptr};
}

void title_or_text_draw(void *surface) {
    TITLE *t = look_classic ? nullptr : title_of(surface);
    STROKE_TEXT *stroke = t ? title_stroke(*t) : nullptr;
    if (!stroke) {
        kl_text_surface_draw(surface);
        return;
    }
    look_play_style_begin();
    stroke_text_draw(stroke);
    look_play_style_end();
}
