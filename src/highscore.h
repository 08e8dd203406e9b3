// highscore: the table of the five best scores, its file and its screen, and the name entry
// the game-over screen runs for a new highscore.
#pragma once

#include "quorvane.h"

// Reads the table; 1 when it was read. Also removes what killed saves left behind, and has
// the entries not saved yet tried once more when the program ends.
int highscore_init();
// Saves the entries not on disk yet now, waiting at most wait_ms for the lock (0: one try).
// 1 when the table was written; 0 when not, and highscore.save_failed then says so until a
// later save succeeds.
int highscore_save(int wait_ms);
int highscore_is_new(int highscore_nn);
// Enters the score under the name when it qualifies and saves it: at once while the lock is
// free, otherwise in the frames after (highscore_frame), and it fails as any save can when
// the lock stays held for 2 s. The entry is in the table meanwhile and after.
void highscore_add(int highscore_nn, const char *name);
// One step of a save waiting for the lock; every frame of the game runs it.
void highscore_frame();
// 1 while a save waits for the lock.
int highscore_save_pending();
void highscore_render();
void highscore_handle(KELVO_KEYS *keys, KELVO_MOUSE *mouse);

// The texts the highscore screen shows now, rows rebuilt from the table, in drawing order;
// at most `max` of them. The result is how many.
int highscore_texts(void **texts, int max);

// Starts the name entry afresh: a new text input, so no key typed before it, nor the key
// that ended the last entry, lands in it. It shows the last name entered in this run, all
// of it selected: Return keeps it, typing replaces it. Keys type the characters the
// keyboard's layout gives them (character translation is on until the entry finishes).
void highscore_entry_begin();
// The name field's box and cursor while an entry runs, in the current tint; nothing once it
// has finished.
void highscore_entry_field_draw();
// Ends the running entry at its next frame as Escape does: the name it started with stays.
void highscore_entry_cancel();
// One frame of the name entry, drawn where it stands. 1 once it has finished and the score
// is entered: under the typed name, or after a cancel under the name it started with.
int highscore_entry_loop(int new_score);

// One line of the file into an entry: a decimal score, blanks, and the rest of the line as
// the name (blanks at its end dropped). A score must end at a blank or the line's end, so
// "0x10" is none. What does not parse stays as it was; false when no score did.
bool highscore_parse_line(const char *line, HIGHSCORE *entry);
