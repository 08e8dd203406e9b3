// missing_screen: owns the stroke texts of the missing-data screen and of the menu's line
// about missing sounds; the places searched come from the library (kl_fs_search_place_get).
#include "missing_screen.h"

#include "quorvane.h"
#include "strokefont.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int PICTURE_W = 800;
constexpr int PLACES_MAX = 16;
constexpr int PLACE_BYTES = 2048;

struct {
    STROKE_TEXT *line[MISSING_LINES_MAX];
    int lines;
    STROKE_TEXT *notice;
} screen;

// A text longer than a line holds keeps its end, as line_fit does.
void line_set(MISSING_LINE *l, const char *text, int x, int y, int height) {
    const size_t length = std::strlen(text), room = sizeof l->text - 1;
    if (length > room)
        std::snprintf(l->text, sizeof l->text, "...%s", text + (length - (room - 3)));
    else
        std::snprintf(l->text, sizeof l->text, "%s", text);
    l->x = x;
    l->y = y;
    l->height = height;
}

// A line too wide for the picture is drawn smaller, down to the smallest height that reads,
// and past that loses its start (a path's end names the place best) behind "...".
void line_fit(MISSING_LINE *l) {
    const int room = PICTURE_W - MISSING_RIGHT - l->x;
    const int width = stroke_text_width(l->text, l->height);
    if (width > room)
        l->height = std::max(MISSING_TEXT_H_MIN, l->height * room / width);
    const char *rest = std::strncmp(l->text, "...", 3) == 0 ? l->text + 3 : l->text;  // cut once already
    const size_t length = std::strlen(rest);
    size_t cut = 0;
    char shown[MISSING_TEXT_CHARS];
    std::snprintf(shown, sizeof shown, "%s", l->text);
    while (stroke_text_width(shown, l->height) > room && cut + 1 < length)
        std::snprintf(shown, sizeof shown, "...%s", rest + ++cut);
    std::snprintf(l->text, sizeof l->text, "%s", shown);
}

// Appends a text line unless the list is full; gives the next line's top.
int add(MISSING_LINE *out, int *n, int max, const char *text, int x, int y) {
    if (*n < max) {
        line_set(&out[*n], text, x, y, MISSING_TEXT_H);
        line_fit(&out[(*n)++]);
    }
    return y + MISSING_STEP;
}

// The library's search places, in order, into `places` (pointing into a buffer of this
// module's, kept until the next call); gives their count.
int search_places(const char *places[PLACES_MAX]) {
    static char place[PLACES_MAX][PLACE_BYTES];
    int count = 0;
    while (count < PLACES_MAX && kl_fs_search_place_get(count, place[count], PLACE_BYTES) >= 0) {
        places[count] = place[count];
        count++;
    }
    return count;
}

STROKE_TEXT *text_made(const MISSING_LINE &l) {
    STROKE_TEXT *t = stroke_text_new(MISSING_TEXT_CHARS);
    stroke_text_set(t, l.text, l.x, l.y, l.height);
    return t;
}

}  // namespace

int missing_screen_layout(const DATA_MISSING &missing, const char *const *places, int place_count, MISSING_LINE *out,
                          int max) {
    int n = 0;
    if (max <= 0)
        return 0;
    line_set(&out[n++], "quorvane cannot start", MISSING_X, MISSING_TITLE_Y, MISSING_TITLE_H);
    int y = add(out, &n, max, "these data files are missing:", MISSING_X, MISSING_FIRST_Y);
    for (int i = 0; i < missing.count; i++)
        y = add(out, &n, max, missing.name[i], MISSING_X + MISSING_INDENT, y);
    y = add(out, &n, max, "looked for them in, in this order:", MISSING_X, y + MISSING_STEP / 2);
    for (int i = 0; i < place_count; i++)
        y = add(out, &n, max, places[i], MISSING_X + MISSING_INDENT, y);
    add(out, &n, max, "esc: quit", MISSING_X, y + MISSING_STEP / 2);
    return n;
}

void missing_screen_init(const DATA_MISSING &missing) {
    const char *places[PLACES_MAX];
    const int count = search_places(places);
    static MISSING_LINE lines[MISSING_LINES_MAX];
    for (int i = 0; i < screen.lines; i++)
        screen.line[i] = stroke_text_free(screen.line[i]);
    screen.lines = missing_screen_layout(missing, places, count, lines, MISSING_LINES_MAX);
    for (int i = 0; i < screen.lines; i++)
        screen.line[i] = text_made(lines[i]);
}

void missing_screen_say(const DATA_MISSING &missing, FILE *err) {
    char list[512];
    data_missing_list(missing, list, sizeof list);
    const char *places[PLACES_MAX];
    const int count = search_places(places);
    std::fprintf(err, "quorvane: data files missing, the game cannot start: %s (looked in", list);
    for (int i = 0; i < count; i++)
        std::fprintf(err, "%s %s", i ? "," : "", places[i]);
    std::fprintf(err, ")\n");
}

void missing_screen_handle(KELVO_KEYS *keys, KELVO_MOUSE *) {
    if (keys->select || keys->y)
        gamestate(GAMESTATE_QUIT);
}

void missing_screen_render() {
    kl_render_tint(255, 255, 255, 255);
    for (int i = 0; i < screen.lines; i++)
        stroke_text_draw(screen.line[i]);
}

void missing_notice_init(const DATA_MISSING &sounds) {
    screen.notice = stroke_text_free(screen.notice);
    if (sounds.count == 0)
        return;
    MISSING_LINE l;
    char list[MISSING_TEXT_CHARS - 32];
    data_missing_list(sounds, list, sizeof list);
    char text[MISSING_TEXT_CHARS];
    std::snprintf(text, sizeof text, "no sound: %s missing", list);
    line_set(&l, text, MISSING_NOTICE_X, MISSING_NOTICE_Y, MISSING_NOTICE_H);
    line_fit(&l);
    screen.notice = text_made(l);
}

void missing_notice_draw() {
    if (!screen.notice)
        return;
    kl_render_tint(255, 200, 0, 255);
    stroke_text_draw(screen.notice);
    kl_render_tint(255, 255, 255, 255);
}
