// menu: owns the texts of the main menu and of the pause, game-over and instructions
// screens, built once at start-up and never released, and the main menu's highlight. Every
// text is a surface of its own; where a line holds two, the second starts at its column or
// one blank after the first, whichever is further right, so no font makes them overlap.
// The handlers read the keys pressed this frame from the raw key stack, not the buttons.
#include "menu.h"

#include "effects.h"
#include "game.h"
#include "highscore.h"
#include "letter_picker.h"
#include "look.h"
#include "settings.h"
#include "settings_screen.h"
#include "title.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

namespace {

constexpr int SURFACE_GLYPHS = 64;
constexpr unsigned int SURFACE_LINE = 800;
constexpr int MENU_ENTRIES = 5;
constexpr int MENU_QUIT = 4;
constexpr int MENU_X = 192;
constexpr int MENU_Y = 128;
constexpr int MENU_ROW = 32;
constexpr int MENU_HIGHLIGHT_MARGIN = 8;
constexpr unsigned char MENU_HIGHLIGHT_RGB[3] = {102, 0, 0};  // dark: the white text stays readable
constexpr int INSTRUCTION_LINES = 5;
constexpr int TITLE_HEIGHT = 24;  // a stroke title's capitals, inside the TrueType title's line
constexpr int SCREEN_TEXTS_MAX = 2 * HIGHSCORE_ENTRIES + 2 + 2 * INSTRUCTION_LINES;

struct {
    void *title;
    void *key[MENU_ENTRIES];
    void *label[MENU_ENTRIES];
    KELVO_RECT *highlight;
    int highlight_right;  // one edge for every entry, past the longest
    int selected;
} menu;

struct {
    void *title;
    void *subtitle;
    void *score;
    void *hint;       // without a name entry: how to go on
    void *not_saved;  // while the last save of the table failed
    bool entry;       // a new highscore: the name entry runs
    unsigned int began;  // kl_time_get when the screen appeared
} gameover;

struct {
    void *title;
    void *hint;
} pause;

struct {
    void *title;
    void *key[INSTRUCTION_LINES];
    void *text[INSTRUCTION_LINES];
} instructions;

// One screen line: a first text and, when given, a second one at a column of its own
// (pixels from the line's start).
struct LINE {
    void **first_text;
    void **second_text;
    void **font;
    int x, y;
    const char *first;
    int column;
    const char *second;
};

void *text_make(void *font, int x, int y, const char *text) {
    void *surface = kl_text_surface_new(font, SURFACE_GLYPHS, SURFACE_LINE, x, y);
    kl_text_surface_string_append(surface, text);
    return surface;
}

int second_x(void *font, const LINE &line) {
    int after_first = kl_font_string_w(font, line.first) + kl_font_string_w(font, " ");
    return line.x + std::max(line.column, after_first);
}

void line_make(const LINE &line) {
    void *font = *line.font;
    *line.first_text = text_make(font, line.x, line.y, line.first);
    if (line.second)
        *line.second_text = text_make(font, second_x(font, line), line.y, line.second);
}

// ---- main menu ------------------------------------------------------------------------------

constexpr GAMESTATE menu_choices[MENU_ENTRIES] = {
    GAMESTATE_GAME, GAMESTATE_HIGHSCORE, GAMESTATE_INSTRUCTIONS, GAMESTATE_SETTINGS, GAMESTATE_QUIT,
};

enum MENU_ACTION { MENU_PICK, MENU_CHOOSE, MENU_UP, MENU_DOWN, MENU_BACK };

struct MENU_KEY {
    int keysym;
    MENU_ACTION action;
    int entry;  // for MENU_PICK
};

// Function keys and digits pick an entry at once, whatever the platform; the arrows move
// the highlight, Return chooses it and Escape moves it to quit. Quit keeps F4, which it had
// before the settings came; they took F5.
constexpr MENU_KEY menu_keys[] = {
    {HOV_KEY_F1, MENU_PICK, 0},         {HOV_KEY_1, MENU_PICK, 0},          {HOV_KEY_F2, MENU_PICK, 1},
    {HOV_KEY_2, MENU_PICK, 1},          {HOV_KEY_F3, MENU_PICK, 2},         {HOV_KEY_3, MENU_PICK, 2},
    {HOV_KEY_F4, MENU_PICK, MENU_QUIT}, {HOV_KEY_4, MENU_PICK, MENU_QUIT},  {HOV_KEY_F5, MENU_PICK, 3},
    {HOV_KEY_5, MENU_PICK, 3},          {HOV_KEY_UP, MENU_UP, 0},           {HOV_KEY_DOWN, MENU_DOWN, 0},
    {HOV_KEY_RETURN, MENU_CHOOSE, 0},   {HOV_KEY_KP_ENTER, MENU_CHOOSE, 0}, {HOV_KEY_ESCAPE, MENU_BACK, 0},
};

void menu_choose(int entry) {
    menu.selected = entry;
    gamestate(menu_choices[entry]);
}

// True when the key left the menu (or tried to): later keys of the frame are then dropped.
bool menu_act(const MENU_KEY &key) {
    switch (key.action) {
    case MENU_PICK:
        menu_choose(key.entry);
        return true;
    case MENU_CHOOSE:
        menu_choose(menu.selected);
        return true;
    case MENU_UP:
        menu.selected = (menu.selected + MENU_ENTRIES - 1) % MENU_ENTRIES;
        return false;
    case MENU_DOWN:
        menu.selected = (menu.selected + 1) % MENU_ENTRIES;
        return false;
    case MENU_BACK:
        menu.selected = MENU_QUIT;
        return false;
    }
    return false;
}

bool menu_key(int keysym) {
    for (const MENU_KEY &key : menu_keys)
        if (key.keysym == keysym)
            return menu_act(key);
    return false;
}

// The highlight's right edge, the same for every entry: past the longest line.
int menu_highlight_right(const LINE *entries) {
    int right = 0;
    for (int i = 0; i < MENU_ENTRIES; i++) {
        int end = second_x(font.vectroid, entries[i]) + kl_font_string_w(font.vectroid, entries[i].second);
        right = std::max(right, end);
    }
    return right + MENU_HIGHLIGHT_MARGIN;
}

void menu_highlight_draw() {
    int y = MENU_Y + MENU_ROW * menu.selected;
    kl_render_rect_move(menu.highlight, 0, MENU_X - MENU_HIGHLIGHT_MARGIN, y, menu.highlight_right, y + MENU_ROW);
    unsigned char r = 255, g = 255, b = 255, a = 255;
    kl_render_tint_get(&r, &g, &b, &a);
    kl_render_tint(MENU_HIGHLIGHT_RGB[0], MENU_HIGHLIGHT_RGB[1], MENU_HIGHLIGHT_RGB[2], 255);
    kl_render_rect_draw(menu.highlight, 1);
    kl_render_tint(r, g, b, a);
}

// ---- the other screens ----------------------------------------------------------------------

bool gameover_picker_shown() {
    return gameover.entry && letter_picker_shown();
}

void gameover_score_fill() {
    char scoretext[64];
    std::snprintf(scoretext, sizeof scoretext, "Score %i", score);
    kl_text_surface_reset(gameover.score);
    kl_text_surface_string_append(gameover.score, scoretext);
}

// Until the screen takes keys, every press and typed character is forgotten, and every held
// button reads as let go until pressed anew, so a key held from play does nothing here.
bool gameover_keys_held_back() {
    if (gameover_takes_keys())
        return false;
    kl_key_raw_clear();
    kl_keys_set(kl_keys_get());
    return true;
}

// The letter picker hands the text input what the pad picks before the entry's frame takes it.
void gameover_entry_frame(const SCREEN_PRESSES &presses) {
    if (letter_picker_handle(presses, highscore.name) == LETTER_PICKER_CANCEL)
        highscore_entry_cancel();
    // The name entry draws itself while it runs.
    kl_render_begin();
    bool done = highscore_entry_loop(score) != 0;
    kl_render_end();
    if (done)
        gamestate(GAMESTATE_HIGHSCORE);
}

// Collects texts up to the room of the list.
struct TEXT_LIST {
    void **texts;
    int max;
    int count;
    void add(void *text) {
        if (count < max)
            texts[count++] = text;
    }
};

// ---- instructions ---------------------------------------------------------------------------

// Each line names the keys of its actions as they are bound, in the names the keyboard's
// layout gives them.
struct INSTRUCTION_ROW {
    int y;
    const char *what;
    PLAY_ACTION actions[4];
    int action_count;
};
constexpr int INSTRUCTION_X = 192, INSTRUCTION_COLUMN = 128;
constexpr INSTRUCTION_ROW instruction_rows[INSTRUCTION_LINES] = {
    {128, "move and aim", {PLAY_LEFT, PLAY_RIGHT, PLAY_AIM_UP, PLAY_AIM_DOWN}, 4},
    {160, "jump", {PLAY_JUMP}, 1},
    {192, "shoot", {PLAY_FIRE}, 1},
    {224, "throw grenade", {PLAY_GRENADE}, 1},
    {256, "pause; again: menu", {PLAY_LEAVE}, 1},
};

bool is_pad_code(unsigned int code) {
    return code >= HOV_KEY_PAD_A && code < HOV_KEY_SCANCODE_BASE;
}

// Lower case, as every text of the screens is.
std::string key_name(unsigned int code) {
    std::string name = kl_key_name_get(static_cast<int>(code));
    for (char &c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The keyboard's keys only (a pad's names would not fit beside them): the first key of each
// action for the movement line ("arrow keys" while they are the arrows), every keyboard key
// of the action otherwise.
std::string instruction_keys(const INSTRUCTION_ROW &row) {
    std::string text;
    if (row.action_count > 1) {
        const unsigned int arrows[] = {HOV_KEY_LEFT, HOV_KEY_RIGHT, HOV_KEY_UP, HOV_KEY_DOWN};
        bool are_arrows = true;
        for (int i = 0; i < row.action_count; i++) {
            const unsigned int code = settings.keys[row.actions[i]][0];
            are_arrows = are_arrows && code == arrows[i];
            text += i ? " " : "";
            text += key_name(code);
        }
        return are_arrows ? "arrow keys" : text;
    }
    for (unsigned int code : settings.keys[row.actions[0]]) {
        if (!code || is_pad_code(code))
            continue;
        text += text.empty() ? "" : ", ";
        text += key_name(code);
    }
    return text;
}

void menu_texts(TEXT_LIST &list) {
    list.add(menu.title);
    for (int i = 0; i < MENU_ENTRIES; i++) {
        list.add(menu.key[i]);
        list.add(menu.label[i]);
    }
}

void instructions_texts(TEXT_LIST &list) {
    list.add(instructions.title);
    for (int i = 0; i < INSTRUCTION_LINES; i++) {
        list.add(instructions.key[i]);
        list.add(instructions.text[i]);
    }
}

void gameover_texts(TEXT_LIST &list) {
    gameover_score_fill();
    list.add(gameover.title);
    list.add(gameover.subtitle);
    list.add(gameover.score);
    list.add(gameover.entry ? highscore.enter_name : gameover.hint);
    if (highscore.save_failed)
        list.add(gameover.not_saved);
    if (gameover_picker_shown()) {
        void *rows[LETTER_PICKER_ROWS];
        const int n = letter_picker_texts(rows, LETTER_PICKER_ROWS);
        for (int i = 0; i < n; i++)
            list.add(rows[i]);
    }
}

void screen_draw(GAMESTATE state) {
    void *texts[SCREEN_TEXTS_MAX];
    int n = screen_texts(state, texts, SCREEN_TEXTS_MAX);
    for (int i = 0; i < n; i++)
        title_or_text_draw(texts[i]);
}

}  // namespace

void menu_init() {
    const LINE entries[MENU_ENTRIES] = {
        {&menu.key[0], &menu.label[0], &font.vectroid, MENU_X, MENU_Y, "F1", 64, "start game"},
        {&menu.key[1], &menu.label[1], &font.vectroid, MENU_X, MENU_Y + MENU_ROW, "F2", 64, "highscores"},
        {&menu.key[2], &menu.label[2], &font.vectroid, MENU_X, MENU_Y + 2 * MENU_ROW, "F3", 64, "instructions"},
        {&menu.key[3], &menu.label[3], &font.vectroid, MENU_X, MENU_Y + 3 * MENU_ROW, "F5", 64, "settings"},
        {&menu.key[4], &menu.label[4], &font.vectroid, MENU_X, MENU_Y + 4 * MENU_ROW, "F4", 64, "quit"},
    };
    const LINE lines[] = {
        {&menu.title, nullptr, &font.univox, 64, 16, "quorvane", 0, nullptr},
        {&gameover.title, nullptr, &font.univox, 16, 16, "game over,", 0, nullptr},
        {&gameover.subtitle, nullptr, &font.univox, 96, 64, "n00b", 0, nullptr},
        {&gameover.score, nullptr, &font.vectroid, 128, 128, "", 0, nullptr},
        {&gameover.hint, nullptr, &font.vectroid, 128, 160, "return: continue", 0, nullptr},
        {&gameover.not_saved, nullptr, &font.vectroid, 128, 400, "highscore not saved", 0, nullptr},
        {&pause.title, nullptr, &font.univox, 8, 16, "game paused", 0, nullptr},
        {&pause.hint, nullptr, &font.vectroid, 8, 64, "return: resume   esc: menu", 0, nullptr},
        {&instructions.title, nullptr, &font.univox, 8, 16, "instruction", 0, nullptr},
    };
    for (const LINE &line : entries)
        line_make(line);
    for (const LINE &line : lines)
        line_make(line);
    // The vector look's stroke titles: the main title larger, every one on its line's caps.
    title_register(menu.title, "quorvane", 64, 16, 44);
    title_register(gameover.title, "game over,", 16, 20, TITLE_HEIGHT);
    title_register(gameover.subtitle, "n00b", 96, 68, TITLE_HEIGHT);
    title_register(pause.title, "game paused", 8, 20, TITLE_HEIGHT);
    title_register(instructions.title, "instruction", 8, 20, TITLE_HEIGHT);
    instructions_begin();
    letter_picker_init();
    menu.highlight_right = menu_highlight_right(entries);
    menu.highlight = kl_render_rect_new(1);
    menu.selected = 0;
    gameover.entry = false;
}

void menu_begin() {
    menu.selected = 0;
}

bool gameover_begin() {
    gameover.began = kl_time_get();
    gameover.entry = highscore_is_new(score) != 0;
    if (gameover.entry) {
        highscore_entry_begin();
        letter_picker_begin();
    }
    return gameover.entry;
}

bool gameover_takes_keys() {
    return kl_time_get() - gameover.began >= GAMEOVER_KEYS_AFTER_MS;
}

void menu_handle(KELVO_KEYS *, KELVO_MOUSE *) {
    SCREEN_PRESSES presses = screen_presses_take();
    for (int i = 0; i < presses.count; i++)
        if (menu_key(presses.keysym[i]))
            return;
}

void menu_render() {
    menu_highlight_draw();
    screen_draw(GAMESTATE_MENU);
}

void gameover_handle(KELVO_KEYS *, KELVO_MOUSE *) {
    // Taken either way: the name entry reads its typed keys and buttons on its own, the
    // letter picker the pad's buttons as pressed.
    SCREEN_PRESSES presses = screen_presses_take_untranslated();
    if (gameover_keys_held_back())
        presses.count = 0;
    if (gameover.entry)
        gameover_entry_frame(presses);
    else if (screen_press_first(screen_presses_translate(presses), screen_key_leaves))
        gamestate(GAMESTATE_MENU);
}

void gameover_render() {
    // What is left of the last hits, the boss's burst above all, fades behind the texts.
    if (!look_classic) {
        look_play_style_begin();
        effects_render();
        look_play_style_end();
    }
    if (gameover_picker_shown())
        letter_picker_highlight_draw();
    if (gameover.entry)
        highscore_entry_field_draw();
    screen_draw(GAMESTATE_GAMEOVER);
}

// Only the first of Return and Escape acts: the state it leaves for clears the rest.
void pause_handle(KELVO_KEYS *, KELVO_MOUSE *) {
    int key = screen_press_first(screen_presses_take(), screen_key_leaves);
    if (key == HOV_KEY_ESCAPE)
        gamestate(GAMESTATE_MENU);
    else if (key != 0)
        gamestate(GAMESTATE_GAME);
}

void pause_render() {
    game_render();
    // The level is drawn at the camera's offset; the screen's texts stand on the window.
    kl_render_offset(0, 0);
    screen_draw(GAMESTATE_PAUSE);
}

std::string instructions_keys(int line) {
    return line >= 0 && line < INSTRUCTION_LINES ? instruction_keys(instruction_rows[line]) : std::string();
}

void instructions_begin() {
    for (int i = 0; i < INSTRUCTION_LINES; i++) {
        const INSTRUCTION_ROW &row = instruction_rows[i];
        instructions.key[i] = kl_text_surface_free(instructions.key[i]);
        instructions.text[i] = kl_text_surface_free(instructions.text[i]);
        const std::string keys = instruction_keys(row) + ":";
        line_make(LINE{&instructions.key[i], &instructions.text[i], &font.vectroid, INSTRUCTION_X, row.y, keys.c_str(),
                       INSTRUCTION_COLUMN, row.what});
    }
}

void instructions_handle(KELVO_KEYS *, KELVO_MOUSE *) {
    if (screen_press_first(screen_presses_take(), screen_key_leaves))
        gamestate(GAMESTATE_MENU);
}

void instructions_render() {
    screen_draw(GAMESTATE_INSTRUCTIONS);
}

int screen_texts(GAMESTATE state, void **texts, int max) {
    if (state == GAMESTATE_HIGHSCORE)
        return highscore_texts(texts, max);
    if (state == GAMESTATE_SETTINGS)
        return settings_screen_texts(texts, max);
    TEXT_LIST list{texts, max, 0};
    switch (state) {
    case GAMESTATE_MENU:
        menu_texts(list);
        break;
    case GAMESTATE_INSTRUCTIONS:
        instructions_texts(list);
        break;
    case GAMESTATE_PAUSE:
        list.add(pause.title);
        list.add(pause.hint);
        break;
    case GAMESTATE_GAMEOVER:
        gameover_texts(list);
        break;
    default:
        break;
    }
    return list.count;
}
