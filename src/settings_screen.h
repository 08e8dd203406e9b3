// settings_screen: the screen where the player sets the volumes, full screen, the window's
// scale and the keys of every play action; its handler and renderer in the state machine's
// tables. Every change applies at once and is saved.
#pragma once

#include "quorvane.h"

// Once at start-up, after the fonts are loaded.
void settings_screen_init();
// Entering the screen: the highlight on its first row, the values as they stand.
void settings_screen_begin();
void settings_screen_handle(KELVO_KEYS *keys, KELVO_MOUSE *mouse);
void settings_screen_render();
// The texts the screen shows now, in drawing order; at most `max`. The result is how many.
int settings_screen_texts(void **texts, int max);
