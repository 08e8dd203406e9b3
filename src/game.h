// game: the game's models and sounds, loaded once at start-up, and the handler and
// renderer of the play state: one play frame, run as whole steps of game time.
//
// The play modules stand in this order, and each includes and calls only those before it:
//   transform, shapeloader, shapesprite, particle, map (terrain and camera), bullet,
//   enemy, player, game, quorvane (the state machine; main.cpp holds the program entry).
// What a later module must learn from an earlier one comes back as a result: the damage a
// list of shots did to the player, the power-ups a check picked up, a death, the boss
// destroyed. What an earlier module must reach in a later one is handed down as an
// argument (the targets a list of shots may hit). Play ends in one place: the step that
// sees a death or the boss destroyed stops the frame's steps, and the play handler
// switches to game over once its frame is done; so no record goes while a list of them is
// walked. The play handler is the one play module that asks the state machine for a
// change, as every screen's handler does. quorvane.h declares what all of them share.
#pragma once

#include "rididoda.h"

void game_init();
void game_handle(KELVO_KEYS *keys, KELVO_MOUSE *mouse);
void game_render();

// A new game: builds the level, makes its enemies, spawns the player at pixel (64, 128),
// score 0, the clock reset. 1 when it can be played; 0, with a line on standard error,
// when there is no level or no player figure: then nothing of it is left.
int game_begin();
// Play has ended: the level's enemies and power-ups go.
void game_end();

// A long frame runs several steps of GAME_STEP ms (quorvane.h), a short one may run none
// and carry its time to the next. A frame never catches up on more than GAME_CATCH_UP_MAX
// ms; the rest of a stall is dropped.
constexpr int GAME_CATCH_UP_MAX = 250;

// A new game's level was just built: the next play frame runs exactly one step, since the
// frame that built it says nothing about the pace of play.
void game_clock_reset();
// The steps due for a frame of frame_ms real milliseconds; the remainder is carried.
int game_clock_advance(int frame_ms);
// One step of play in its fixed order; false when play has ended in it (the player died
// or the boss is destroyed), and then nothing after that point of the step ran. The play
// handler switches to game over after its frame.
bool game_step(KELVO_KEYS *keys);
