// menu: the main menu, the pause, game-over and instructions screens: their texts, built
// once, and their handlers and renderers in the state machine's tables.
#pragma once

#include "quorvane.h"

#include <string>

// The game-over screen takes no key at first: the keys of the last moments of play (fire
// hammered while dying, Return meant as pause) would type into the name or leave at once.
constexpr unsigned int GAMEOVER_KEYS_AFTER_MS = 600;

void menu_init();
// Entering the main menu: the highlight on its first entry.
void menu_begin();
// Entering the game-over screen: a new highscore starts the name entry. True when it runs.
// For its first GAMEOVER_KEYS_AFTER_MS the screen takes no key: presses and typed
// characters are forgotten, and keys held from play count only once pressed anew.
bool gameover_begin();
// Whether the game-over screen takes keys yet.
bool gameover_takes_keys();
void menu_handle(KELVO_KEYS *keys, KELVO_MOUSE *mouse);
void menu_render();
void gameover_handle(KELVO_KEYS *keys, KELVO_MOUSE *mouse);
void gameover_render();
void pause_handle(KELVO_KEYS *keys, KELVO_MOUSE *mouse);
void pause_render();
// The instructions' key names, from the keys bound now.
void instructions_begin();
// The keyboard keys a line of the instructions names (0: move and aim, 1 jump, 2 shoot, 3 grenade,
// 4 leave), in the names the keyboard's layout gives them; empty past the lines.
std::string instructions_keys(int line);
void instructions_handle(KELVO_KEYS *keys, KELVO_MOUSE *mouse);
void instructions_render();

// The texts the screen of `state` shows now, each a surface of its own, in drawing order;
// at most `max`. The result is how many. The name entry's field is no text of these: it is
// the highscore module's widget, drawn while it runs. The letter picker's rows are, while
// it shows; its highlight is drawn under them.
int screen_texts(GAMESTATE state, void **texts, int max);
