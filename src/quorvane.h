// quorvane: the game's shared declarations: the game states, the game-wide globals that
// its modules share (each owned by the module named beside it) and the state machine.
#pragma once

#include "rididoda.h"

#include <cstddef>

enum GAMESTATE {
    GAMESTATE_MENU = 0,
    GAMESTATE_HIGHSCORE = 1,
    GAMESTATE_INSTRUCTIONS = 2,
    GAMESTATE_GAME = 3,
    GAMESTATE_PAUSE = 4,
    GAMESTATE_GAMEOVER = 5,
    GAMESTATE_QUIT = 6,
    GAMESTATES = 7,
};

using GAMESTATE_HANDLER = void (*)(KELVO_KEYS *keys, KELVO_MOUSE *mouse);
using GAMESTATE_RENDERER = void (*)();

extern KELVO_PLATFORM platform;  // quorvane: the library's platform description

void gamestate(GAMESTATE state);
GAMESTATE gamestate_current();
void *memdup(const void *src, size_t bytes);

extern void *shape_table;  // shapeloader: the open model table, null when none
extern int camera_x;       // map: the level x at the view's left edge, thousandths of a pixel
