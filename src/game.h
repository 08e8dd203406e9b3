// game: the game's models and sounds, loaded once at start-up, and the handler and
// renderer of the play state: one play frame, run as whole steps of game time.
#pragma once

#include "rididoda.h"

void game_init();
void game_handle(KELVO_KEYS *keys, KELVO_MOUSE *mouse);
void game_render();

// Play moves in steps of GAME_STEP ms of game time, whatever the frame rate: a long frame
// runs several steps, a short one may run none and carry its time to the next. Every
// per-update rule and timer of play was tuned for this step. A frame never catches up on
// more than GAME_CATCH_UP_MAX ms; the rest of a stall is dropped.
constexpr int GAME_STEP = 16;
constexpr int GAME_CATCH_UP_MAX = 250;

// A new game's level was just built: the next play frame runs exactly one step, since the
// frame that built it says nothing about the pace of play.
void game_clock_reset();
// The steps due for a frame of frame_ms real milliseconds; the remainder is carried.
int game_clock_advance(int frame_ms);
// One step of play in its fixed order; false when it ended play.
bool game_step(KELVO_KEYS *keys);
