// game: the game's models and sounds, loaded once at start-up, and the handler and
// renderer of the play state: one play frame in its fixed order.
#pragma once

#include "rididoda.h"

void game_init();
void game_handle(KELVO_KEYS *keys, KELVO_MOUSE *mouse);
void game_render();

// The frame time that moves bodies against the terrain: a frame that took longer than
// GAME_FRAME_TIME_MAX ms (the level build, a stall of the machine) moves them as if it had
// taken that long, so nothing falls through a ground line in one step.
constexpr int GAME_FRAME_TIME_MAX = 32;
int game_frame_time();
