// settings_screen: the screen where the player sets the volumes, full screen, the window's
// scale, the look and the keys of every play action; its handler and renderer in the state machine's
// tables. The renderer drives the screen's menu widgets, so the screen answers only frames
// that run both, as the game's loop does. Every change applies at once and is saved.
#pragma once

#include "quorvane.h"

// The pixel height of font.rows: a row of the screen is this and the 4 pixels more that a
// toggle's box takes.
constexpr int SETTINGS_ROWS_FONT_HEIGHT = 26;

// Once, while the game loads, after the fonts (font.rows among them) are loaded.
void settings_screen_init();
// Entering the screen: the highlight on its first row, the values as they stand.
void settings_screen_begin();
void settings_screen_handle(KELVO_KEYS *keys, KELVO_MOUSE *mouse);
void settings_screen_render();
// The texts the screen shows now, in drawing order; at most `max`. The result is how many.
// The values of the first five rows are drawn by their widgets, not by texts.
int settings_screen_texts(void **texts, int max);
// The widgets showing the first five rows' values (music, effects, full screen, scale,
// look); at most `max`. The result is how many. Outside an edit they take no input, so kl_menu_loop
// only draws them.
int settings_screen_widgets(void **widgets, int max);
