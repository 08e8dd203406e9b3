// menu: the main menu, the pause, game-over and instructions screens: their text surfaces,
// built once, and their handlers and renderers in the state machine's tables.
#pragma once

#include "quorvane.h"

void menu_init();
void menu_handle(KELVO_KEYS *keys, KELVO_MOUSE *mouse);
void menu_render();
void gameover_handle(KELVO_KEYS *keys, KELVO_MOUSE *mouse);
void gameover_render();
void pause_handle(KELVO_KEYS *keys, KELVO_MOUSE *mouse);
void pause_render();
void instructions_handle(KELVO_KEYS *keys, KELVO_MOUSE *mouse);
void instructions_render();
