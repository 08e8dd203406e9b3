// game: the game's models and sounds, loaded once at start-up, and the handler and
// renderer of the play state: one play frame in its fixed order.
#pragma once

#include "rididoda.h"

void game_init();
void game_handle(KELVO_KEYS *keys, KELVO_MOUSE *mouse);
void game_render();
