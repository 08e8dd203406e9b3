// missing_screen: the screen shown instead of the menu when a file the game cannot run
// without is missing: which files, and every place the search order looked, in the stroke
// font (built in, so it draws with no data file at all), until the player quits with Escape,
// F4 or the window's close box. And the short line the menu shows while only sounds are
// missing. Its handler and renderer belong to the state machine (quorvane.cpp).
#pragma once

#include "data_files.h"
#include "rididoda.h"

constexpr int MISSING_LINES_MAX = 32;
constexpr int MISSING_TEXT_CHARS = 256;
constexpr int MISSING_X = 24, MISSING_INDENT = 24, MISSING_RIGHT = 8;
constexpr int MISSING_TITLE_Y = 24, MISSING_TITLE_H = 20;
constexpr int MISSING_FIRST_Y = 64, MISSING_STEP = 22, MISSING_TEXT_H = 12, MISSING_TEXT_H_MIN = 6;
// The menu's line about missing sounds, along its bottom edge.
constexpr int MISSING_NOTICE_X = 8, MISSING_NOTICE_Y = 460, MISSING_NOTICE_H = 10;

// One line of the screen as laid: its text and where, capitals `height` pixels tall.
struct MISSING_LINE {
    char text[MISSING_TEXT_CHARS];
    int x, y, height;
};

// The screen's lines for the missing files and the places searched, each fitted into the
// 800-pixel picture (smaller, then cut at its start, when it is too wide). Gives the count.
// Needs the stroke font loaded, to measure.
int missing_screen_layout(const DATA_MISSING &missing, const char *const *places, int place_count, MISSING_LINE *out,
                          int max);

// Lays the screen for these files and the library's search places.
void missing_screen_init(const DATA_MISSING &missing);
// The same on `err` in one line: the files, then the places searched.
void missing_screen_say(const DATA_MISSING &missing, FILE *err);
void missing_screen_handle(KELVO_KEYS *keys, KELVO_MOUSE *mouse);
void missing_screen_render();

// The menu's line for missing sounds, laid once; none when none are missing.
void missing_notice_init(const DATA_MISSING &sounds);
void missing_notice_draw();
