// letter_picker: owns the grid's texts, its highlight and where the highlight stands. Pad
// buttons reach no logical button under the name entry's key map, so they are read as
// pressed from the frame's raw presses; the left stick sets the direction buttons whatever
// the map, and those left and right buttons move the text input's cursor: a push that no
// key pressed in the frame explains is the stick's, and is taken (consumed) here first.
#include "letter_picker.h"

#include <algorithm>
#include <iterator>

namespace {

// Only characters a name keeps in the table's lines ("score name", the name ending at a
// blank) and the body font draws: lower-case letters, digits, three marks.
constexpr int CHARACTER_ROWS = 3;
constexpr const char *character_rows[CHARACTER_ROWS] = {"abcdefghijklm", "nopqrstuvwxyz", "0123456789-._"};
constexpr LETTER_PICKER_CELL command_cells[] = {
    {"del", HOV_KEY_BACKSPACE, 0, 7},
    {"ok", HOV_KEY_RETURN, 7, LETTER_PICKER_COLUMNS - 7},
};
constexpr int COMMAND_CELLS = static_cast<int>(std::size(command_cells));
static_assert(CHARACTER_ROWS + 1 == LETTER_PICKER_ROWS);

constexpr bool character_rows_full() {
    for (const char *row : character_rows) {
        int n = 0;
        while (row[n])
            n++;
        if (n != LETTER_PICKER_COLUMNS)
            return false;
    }
    return true;
}
static_assert(character_rows_full(), "every character row fills the grid's columns");

// Under the name field (y 200) and clear of "highscore not saved" (y 400); the field's left
// edge.
constexpr int GRID_X = 100;
constexpr int GRID_Y = 244;
constexpr int CELL_W = 48;
constexpr int ROW_H = 36;
constexpr int SURFACE_GLYPHS = 32;
constexpr unsigned int SURFACE_LINE = LETTER_PICKER_COLUMNS * CELL_W + CELL_W;
constexpr int HIGHLIGHT_MARGIN = 6;
constexpr int HIGHLIGHT_GAP = 2;                         // between neighbouring letters' highlights
constexpr unsigned char HIGHLIGHT_RGB[3] = {102, 0, 0};  // the main menu's: the white text stays readable

enum PAD_ACTION { PAD_MOVE, PAD_PICK, PAD_ERASE, PAD_ACCEPT, PAD_CANCEL };

struct PAD_BUTTON {
    int keysym;
    PAD_ACTION action;
    LETTER_PICKER_MOVE move;  // for PAD_MOVE
};

// B erases as X does: a player backing out of a mistake reaches for it, and Back, not B,
// cancels the entry.
constexpr PAD_BUTTON pad_buttons[] = {
    {HOV_KEY_PAD_DPAD_UP, PAD_MOVE, LETTER_PICKER_UP},     {HOV_KEY_PAD_DPAD_DOWN, PAD_MOVE, LETTER_PICKER_DOWN},
    {HOV_KEY_PAD_DPAD_LEFT, PAD_MOVE, LETTER_PICKER_LEFT}, {HOV_KEY_PAD_DPAD_RIGHT, PAD_MOVE, LETTER_PICKER_RIGHT},
    {HOV_KEY_PAD_A, PAD_PICK, LETTER_PICKER_UP},           {HOV_KEY_PAD_X, PAD_ERASE, LETTER_PICKER_UP},
    {HOV_KEY_PAD_B, PAD_ERASE, LETTER_PICKER_UP},          {HOV_KEY_PAD_START, PAD_ACCEPT, LETTER_PICKER_UP},
    {HOV_KEY_PAD_BACK, PAD_CANCEL, LETTER_PICKER_UP},
};

// The stick's directions as the logical buttons they set.
constexpr struct {
    LETTER_PICKER_MOVE move;
    KELVO_BUTTON button;
} stick_directions[] = {
    {LETTER_PICKER_UP, KELVO_BUTTON_UP},
    {LETTER_PICKER_DOWN, KELVO_BUTTON_DOWN},
    {LETTER_PICKER_LEFT, KELVO_BUTTON_LEFT},
    {LETTER_PICKER_RIGHT, KELVO_BUTTON_RIGHT},
};

struct {
    void *row_text[LETTER_PICKER_ROWS];
    KELVO_RECT *highlight;
    LETTER_PICKER_SPOT spot;
    bool pad_pressed;  // in this entry
} picker;

int wrap(int value, int count) {
    return (value % count + count) % count;
}

int row_cell_count(int row) {
    return row < CHARACTER_ROWS ? LETTER_PICKER_COLUMNS : COMMAND_CELLS;
}

LETTER_PICKER_CELL row_cell(int row, int index) {
    if (row >= CHARACTER_ROWS)
        return command_cells[index];
    const char c = character_rows[row][index];
    return LETTER_PICKER_CELL{{c, '\0'}, static_cast<unsigned char>(c), index, 1};
}

// The index in its row of the cell that spans the spot's column.
int cell_index(LETTER_PICKER_SPOT spot) {
    for (int i = 0; i < row_cell_count(spot.row); i++) {
        const LETTER_PICKER_CELL cell = row_cell(spot.row, i);
        if (spot.column >= cell.column && spot.column < cell.column + cell.span)
            return i;
    }
    return 0;
}

LETTER_PICKER_SPOT spot_wrapped(LETTER_PICKER_SPOT spot) {
    return LETTER_PICKER_SPOT{wrap(spot.row, LETTER_PICKER_ROWS), wrap(spot.column, LETTER_PICKER_COLUMNS)};
}

bool is_pad_button(int keysym) {
    return keysym >= HOV_KEY_PAD_A && keysym < HOV_KEY_PAD_ADDED;
}

bool button_down(KELVO_KEYS keys, KELVO_BUTTON button) {
    switch (button) {
    case KELVO_BUTTON_UP:
        return keys.up;
    case KELVO_BUTTON_DOWN:
        return keys.down;
    case KELVO_BUTTON_LEFT:
        return keys.left;
    case KELVO_BUTTON_RIGHT:
        return keys.right;
    default:
        return false;
    }
}

void button_consume(KELVO_BUTTON button) {
    KELVO_KEYS keys = kl_keys_zero();
    keys.up = button == KELVO_BUTTON_UP;
    keys.down = button == KELVO_BUTTON_DOWN;
    keys.left = button == KELVO_BUTTON_LEFT;
    keys.right = button == KELVO_BUTTON_RIGHT;
    kl_keys_set(keys);
}

// Whether a key bound to the button was pressed in this frame (bindings by key symbol, as
// the name entry's map makes them).
bool button_key_pressed(KELVO_BUTTON button, const SCREEN_PRESSES &presses) {
    for (int slot = 0; slot < KELVO_KEYBINDING_SLOTS; slot++) {
        const unsigned int code = kl_keybinding_get(button, slot);
        for (int i = 0; code && i < presses.count; i++)
            if (static_cast<unsigned int>(presses.keysym[i]) == code)
                return true;
    }
    return false;
}

// A direction button that is down and not yet taken, with none of its keys pressed now, is
// the stick pushed: one step per push, for a taken button reads as up until let go.
void stick_moves_take(const SCREEN_PRESSES &presses) {
    const KELVO_KEYS keys = kl_keys_get();
    for (const auto &d : stick_directions) {
        if (!button_down(keys, d.button) || button_key_pressed(d.button, presses))
            continue;
        button_consume(d.button);
        picker.spot = letter_picker_step(picker.spot, d.move);
    }
}

// False when the press cancels the entry.
bool pad_press_act(int keysym, void *textinput) {
    for (const PAD_BUTTON &b : pad_buttons) {
        if (b.keysym != keysym)
            continue;
        switch (b.action) {
        case PAD_MOVE:
            picker.spot = letter_picker_step(picker.spot, b.move);
            break;
        case PAD_PICK:
            kl_menu_textinput_type(textinput, letter_picker_selected().key);
            break;
        case PAD_ERASE:
            kl_menu_textinput_type(textinput, HOV_KEY_BACKSPACE);
            break;
        case PAD_ACCEPT:
            kl_menu_textinput_type(textinput, HOV_KEY_RETURN);
            break;
        case PAD_CANCEL:
            return false;
        }
    }
    return true;
}

int row_y(int row) {
    return GRID_Y + row * ROW_H;
}

// The label's x from the grid's left edge: in the middle of the columns it spans.
int label_x(const LETTER_PICKER_CELL &cell) {
    return cell.column * CELL_W + (cell.span * CELL_W - kl_font_string_w(font.vectroid, cell.label)) / 2;
}

void row_text_fill(int row) {
    void *text = picker.row_text[row];
    kl_text_surface_reset(text);
    for (int i = 0; i < row_cell_count(row); i++) {
        const LETTER_PICKER_CELL cell = row_cell(row, i);
        kl_text_surface_offset_next_set(text, label_x(cell));
        kl_text_surface_string_append(text, cell.label);
    }
}

}  // namespace

LETTER_PICKER_CELL letter_picker_cell(LETTER_PICKER_SPOT spot) {
    spot = spot_wrapped(spot);
    return row_cell(spot.row, cell_index(spot));
}

LETTER_PICKER_SPOT letter_picker_step(LETTER_PICKER_SPOT spot, LETTER_PICKER_MOVE move) {
    spot = spot_wrapped(spot);
    switch (move) {
    case LETTER_PICKER_UP:
        spot.row = wrap(spot.row - 1, LETTER_PICKER_ROWS);
        break;
    case LETTER_PICKER_DOWN:
        spot.row = wrap(spot.row + 1, LETTER_PICKER_ROWS);
        break;
    case LETTER_PICKER_LEFT:
    case LETTER_PICKER_RIGHT: {
        const int n = row_cell_count(spot.row);
        const int next = wrap(cell_index(spot) + (move == LETTER_PICKER_RIGHT ? 1 : -1), n);
        spot.column = row_cell(spot.row, next).column;
        break;
    }
    }
    return spot;
}

void letter_picker_init() {
    picker.highlight = kl_render_rect_free(picker.highlight);
    for (int row = 0; row < LETTER_PICKER_ROWS; row++) {
        kl_text_surface_free(picker.row_text[row]);
        picker.row_text[row] = kl_text_surface_new(font.vectroid, SURFACE_GLYPHS, SURFACE_LINE, GRID_X, row_y(row));
        row_text_fill(row);
    }
    picker.highlight = kl_render_rect_new(1);
    letter_picker_begin();
}

void letter_picker_begin() {
    picker.spot = LETTER_PICKER_SPOT{0, 0};
    picker.pad_pressed = false;
}

bool letter_picker_shown() {
    return picker.pad_pressed || kl_pad_count() > 0;
}

LETTER_PICKER_CELL letter_picker_selected() {
    return letter_picker_cell(picker.spot);
}

LETTER_PICKER_RESULT letter_picker_handle(const SCREEN_PRESSES &presses, void *textinput) {
    for (int i = 0; i < presses.count; i++)
        picker.pad_pressed = picker.pad_pressed || is_pad_button(presses.keysym[i]);
    if (!letter_picker_shown())
        return LETTER_PICKER_GOES_ON;
    stick_moves_take(presses);
    for (int i = 0; i < presses.count; i++)
        if (!pad_press_act(presses.keysym[i], textinput))
            return LETTER_PICKER_CANCEL;
    return LETTER_PICKER_GOES_ON;
}

void letter_picker_highlight_draw() {
    const LETTER_PICKER_CELL cell = letter_picker_selected();
    const int middle = GRID_X + cell.column * CELL_W + cell.span * CELL_W / 2;
    const int half =
        std::max(CELL_W - HIGHLIGHT_GAP, kl_font_string_w(font.vectroid, cell.label) + 2 * HIGHLIGHT_MARGIN) / 2;
    const int y = row_y(picker.spot.row);
    kl_render_rect_move(picker.highlight, 0, middle - half, y - HIGHLIGHT_GAP, middle + half,
                        y + ROW_H - HIGHLIGHT_GAP);
    unsigned char r = 255, g = 255, b = 255, a = 255;
    kl_render_tint_get(&r, &g, &b, &a);
    kl_render_tint(HIGHLIGHT_RGB[0], HIGHLIGHT_RGB[1], HIGHLIGHT_RGB[2], 255);
    kl_render_rect_draw(picker.highlight, 1);
    kl_render_tint(r, g, b, a);
}

int letter_picker_texts(void **texts, int max) {
    int n = 0;
    for (int row = 0; row < LETTER_PICKER_ROWS && n < max; row++)
        texts[n++] = picker.row_text[row];
    return n;
}
