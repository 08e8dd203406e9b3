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
    GAMESTATE_SETTINGS = 6,
    GAMESTATE_MISSING_DATA = 7,  // a file the game cannot run without is missing: shown until quit
    GAMESTATE_QUIT = 8,
    GAMESTATES = 9,
};

using GAMESTATE_HANDLER = void (*)(KELVO_KEYS *keys, KELVO_MOUSE *mouse);
using GAMESTATE_RENDERER = void (*)();

extern KELVO_PLATFORM platform;  // quorvane: the library's platform description

// The game's loaded fonts (quorvane): univox for titles, vectroid for the body text, and
// vectroid smaller for the settings screen's long list of rows.
struct GAME_FONT {
    void *univox;
    void *vectroid;
    void *rows;
};

extern GAME_FONT font;  // quorvane

constexpr int HIGHSCORE_ENTRIES = 5;
constexpr int HIGHSCORE_NAME_LEN = 32;

// One entry of the highscore table; score 0 marks an empty entry.
struct HIGHSCORE {
    char name[HIGHSCORE_NAME_LEN];  // at most 31 bytes and a terminating zero
    int score;
};

// The highscore screen's surfaces and the name entry (highscore).
struct HIGHSCORE_STORAGE {
    void *title;                         // "highscores"
    void *row_name[HIGHSCORE_ENTRIES];   // the table's names and scores, one text each,
    void *row_score[HIGHSCORE_ENTRIES];  // rebuilt at every drawing
    void *not_saved;                     // "highscore not saved"
    void *name;                          // the text input of a new name, made anew for each
    void *enter_name;                    // the prompt drawn by the game-over screen
    KELVO_RECT *field;                   // the name field's box and its cursor
    char name_buff[128];
    int save_failed;  // 1 while the last save of this run failed
};

extern HIGHSCORE_STORAGE highscore;                   // highscore
extern HIGHSCORE highscore_table[HIGHSCORE_ENTRIES];  // highscore: best first

struct DISPLAY_OPTIONS;
struct SHAPE;
struct SHAPE_COPY;
struct SHAPE_SPRITE;
struct PARTICLE;
struct PLAYER;

// Every vector model of the game, loaded once at start-up (game). The enemy and power-up
// lists are indexed by ENEMY_TYPE and POWERUP_TYPE.
struct GAME_MODEL {
    SHAPE_SPRITE *player;
    SHAPE *gun;
    SHAPE *bullet;
    SHAPE *grenade;
    SHAPE *enemy[16];
    SHAPE *enemy_right;
    SHAPE *explosion;
    SHAPE *flamethrower;
    SHAPE *powerup[16];
};

// Sound effects and the music, loaded once at start-up (game); null when not loaded.
struct GAME_SOUND {
    void *explosion;
    void *jump;
    void *shoot;
    void *enemy_kill;
    void *powerup;
    void *powerup_small;
    void *music;
};

// Play moves in steps of GAME_STEP ms of game time, whatever the frame rate (game); every
// per-step rule and timer of the play modules was tuned for this step.
constexpr int GAME_STEP = 16;

extern GAME_MODEL model;               // game
extern GAME_SOUND sound;               // game
extern int score;                      // game: the running score of the current game
extern SHAPE_COPY *flamethrower;       // game: copy made at start-up, not used in play
extern SHAPE_COPY *grenade_explosion;  // bullet: the outline a blast hits with
extern PLAYER *player;                 // player: null when there is none
extern int camera_x;                   // map: the view's left edge, thousandths of a pixel
extern int camera_scroll_speed;        // map: thousandths of a pixel per ms; 0: stopped for good
extern int boss_shooting;              // enemy: end time of the flame shower, 0 if none
extern PARTICLE *boss_emitter[2];      // enemy: the red and yellow half of the shower

void gamestate(GAMESTATE state);
GAMESTATE gamestate_current();
// One frame of the current state as the game's loop runs it, after the input poll and before
// kl_loop: a step of the loading start-up left, the full-screen keys taken, the state's
// handler, then its renderer.
void gamestate_frame();
// Start-up as the program runs it, before the first frame: the library, the settings (the
// command line's options speak for this run, the settings for what they leave out), the
// window, the fonts and the screens' texts. The models, sounds, music, level and drawing
// warm-up follow in the first frames, and all of it before play begins. False when the
// library or the window could not start; the library has said why. A missing file the game
// cannot run without leaves nothing to load: the first state is then the screen that names
// it (game_first_state).
bool game_start(const DISPLAY_OPTIONS &given);
// The state the program enters after game_start: the menu, or the missing-data screen.
GAMESTATE game_first_state();
void *memdup(const void *src, size_t bytes);

// The keys pressed since the last call, oldest first. The screens outside play read their
// keys here rather than from the button word, since a button has only one key and they
// answer several (F1 and 1, Return and the keypad's Enter, a pad's buttons). Takes everything
// off the library's raw key stack, which holds presses and releases, newest first.
constexpr int SCREEN_PRESSES_MAX = 64;
struct SCREEN_PRESSES {
    int count;
    int keysym[SCREEN_PRESSES_MAX];
};

// A pad's buttons on the screens outside play, as the keys they stand for: the d-pad moves
// the highlight, A and Start choose, B and Back go back.
inline int screen_key_of(int keysym) {
    switch (keysym) {
    case HOV_KEY_PAD_DPAD_UP:
        return HOV_KEY_UP;
    case HOV_KEY_PAD_DPAD_DOWN:
        return HOV_KEY_DOWN;
    case HOV_KEY_PAD_DPAD_LEFT:
        return HOV_KEY_LEFT;
    case HOV_KEY_PAD_DPAD_RIGHT:
        return HOV_KEY_RIGHT;
    case HOV_KEY_PAD_A:
    case HOV_KEY_PAD_START:
        return HOV_KEY_RETURN;
    case HOV_KEY_PAD_B:
    case HOV_KEY_PAD_BACK:
        return HOV_KEY_ESCAPE;
    default:
        return keysym;
    }
}

// The presses as pressed: a pad's buttons keep their own codes, for a screen that gives them
// meanings of its own (the name entry's letter picker).
inline SCREEN_PRESSES screen_presses_take_untranslated() {
    int popped[SCREEN_PRESSES_MAX];
    int n = 0;
    // At most the stack's size; an empty stack pops all zeros.
    for (int i = 0; i < 4096; i++) {
        KELVO_RAW_KEY k = kl_key_raw_pop();
        if (k.action == 0 && k.keysym == 0)
            break;
        if (k.action == 1)
            popped[n++ % SCREEN_PRESSES_MAX] = k.keysym;
    }
    // Newest first; beyond the room the oldest presses are kept, the last ones popped.
    SCREEN_PRESSES presses{};
    presses.count = n < SCREEN_PRESSES_MAX ? n : SCREEN_PRESSES_MAX;
    for (int i = 0; i < presses.count; i++)
        presses.keysym[i] = popped[(n - 1 - i) % SCREEN_PRESSES_MAX];
    return presses;
}

inline SCREEN_PRESSES screen_presses_translate(SCREEN_PRESSES presses) {
    for (int i = 0; i < presses.count; i++)
        presses.keysym[i] = screen_key_of(presses.keysym[i]);
    return presses;
}

inline SCREEN_PRESSES screen_presses_take() {
    return screen_presses_translate(screen_presses_take_untranslated());
}

// Return (or the keypad's Enter) or Escape: what every screen but the main menu answers.
inline bool screen_key_leaves(int keysym) {
    return keysym == HOV_KEY_RETURN || keysym == HOV_KEY_KP_ENTER || keysym == HOV_KEY_ESCAPE;
}

// The first of the presses that `wanted` answers; 0 when none.
inline int screen_press_first(const SCREEN_PRESSES &presses, bool (*wanted)(int)) {
    for (int i = 0; i < presses.count; i++)
        if (wanted(presses.keysym[i]))
            return presses.keysym[i];
    return 0;
}

extern void *shape_table;  // shapeloader: the open model table, null when none
