// highscore: the table of the five best scores, its file and its screen, and the name entry
// the game-over screen runs for a new highscore.
#pragma once

#include "quorvane.h"

int highscore_init();
void highscore_save();
int highscore_is_new(int highscore_nn);
void highscore_add(int highscore_nn, const char *name);
void highscore_render();
void highscore_handle(KELVO_KEYS *keys, KELVO_MOUSE *mouse);

// One line of the file into an entry: a score (decimal, 0x hexadecimal or 0 octal), blanks,
// a name up to the next blank. What does not parse stays as it was; false when no score did.
bool highscore_parse_line(const char *line, HIGHSCORE *entry);
