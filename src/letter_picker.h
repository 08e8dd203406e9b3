// letter_picker: the grid of characters under the name field of the game-over screen, with
// which a player holding only a pad enters a highscore name. It hands what is picked to the
// name entry's text input as typed keys; the highscore module still owns the entry.
#pragma once

#include "quorvane.h"

constexpr int LETTER_PICKER_ROWS = 4;
constexpr int LETTER_PICKER_COLUMNS = 13;

// A place on the grid. A cell wider than one column answers for every column it spans, so a
// move up or down keeps the column it came from.
struct LETTER_PICKER_SPOT {
    int row;
    int column;
};

// One cell: what it shows, the key picking it hands the text input (a character, or
// HOV_KEY_BACKSPACE or HOV_KEY_RETURN), and the columns it spans.
struct LETTER_PICKER_CELL {
    char label[4];
    unsigned int key;
    int column;
    int span;
};

enum LETTER_PICKER_MOVE { LETTER_PICKER_UP, LETTER_PICKER_DOWN, LETTER_PICKER_LEFT, LETTER_PICKER_RIGHT };

// What a frame of pad presses asks of the entry beyond the keys it typed.
enum LETTER_PICKER_RESULT { LETTER_PICKER_GOES_ON, LETTER_PICKER_CANCEL };

// The cell at a spot; a spot off the grid is taken round into it.
LETTER_PICKER_CELL letter_picker_cell(LETTER_PICKER_SPOT spot);
// One step over the grid, wrapping at its edges.
LETTER_PICKER_SPOT letter_picker_step(LETTER_PICKER_SPOT spot, LETTER_PICKER_MOVE move);

// Once at start-up, after the fonts are loaded; started again, it gives back what the last
// start made.
void letter_picker_init();
// A new name entry: the highlight on the first letter, hidden until a pad is there.
void letter_picker_begin();
// Shown while a pad is connected or once a pad's button was pressed in this entry.
bool letter_picker_shown();
// The highlighted cell.
LETTER_PICKER_CELL letter_picker_selected();
// One frame of the entry: the frame's presses as pressed (pad buttons not translated),
// oldest first, and the left stick's pushes; what they pick is handed to `textinput`.
LETTER_PICKER_RESULT letter_picker_handle(const SCREEN_PRESSES &presses, void *textinput);
// The highlight, drawn under the texts.
void letter_picker_highlight_draw();
// The grid's texts, one per row, in drawing order; at most `max`. The result is how many.
int letter_picker_texts(void **texts, int max);
