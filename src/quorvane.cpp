// quorvane: the game-state machine and the key maps it installs (the menu's, play's, the
// name entry's and the settings screen's), and the game-wide records of start-up. A
// transition into play starts a new game, one out of it ends the game. Every state change
// empties the raw key stack the screens read, so no key acts on two screens. A frame of the
// game is the current state's handler and renderer (and a step of a highscore save waiting
// for its lock); the program entry and its loop are main.cpp's. Start-up draws the menu
// first and loads the rest in the frames after it.
#include "quorvane.h"

#include "display.h"
#include "game.h"
#include "highscore.h"
#include "look.h"
#include "map.h"
#include "menu.h"
#include "settings.h"
#include "settings_screen.h"
#include "strokefont.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

KELVO_PLATFORM platform;
GAME_FONT font;

namespace {

GAMESTATE current_state = GAMESTATE_MENU;

// Handlers and renderers by state, in GAMESTATE order; quitting has none.
constexpr GAMESTATE_HANDLER handlers[GAMESTATES] = {
    menu_handle,  highscore_handle, instructions_handle,    game_handle,
    pause_handle, gameover_handle,  settings_screen_handle, nullptr,
};
constexpr GAMESTATE_RENDERER renderers[GAMESTATES] = {
    menu_render,  highscore_render, instructions_render,    game_render,
    pause_render, gameover_render,  settings_screen_render, nullptr,
};

// Key maps in button order: up, down, left, right, x, y, a, b, start, select, l, r.
constexpr KELVO_INPUT_MAP menu_keymap_desktop = {0,          0,          0, 0, HOV_KEY_F3, HOV_KEY_F4,
                                                 HOV_KEY_F1, HOV_KEY_F2, 0, 0, 0,          0};
constexpr KELVO_INPUT_MAP menu_keymap_handheld = {0, 0, 0, 0, HOV_KEY_3, HOV_KEY_4, HOV_KEY_1, HOV_KEY_2, 0, 0, 0, 0};
// Play's buttons that no action uses; the actions' keys come from the settings.
constexpr KELVO_INPUT_MAP game_keymap = {0, 0, 0, 0, HOV_KEY_LSHIFT, HOV_KEY_SPACE, 0, 0, 0, 0, 0, HOV_KEY_RSHIFT};
// While a name is typed every printable key must type: only the cursor keys and Escape
// (cancel, button a) are buttons. Return accepts as a typed key.
constexpr KELVO_INPUT_MAP name_keymap = {0, 0, HOV_KEY_LEFT, HOV_KEY_RIGHT, 0, 0, HOV_KEY_ESCAPE, 0, 0, 0, 0, 0};
// The settings screen's widgets: the arrows move and change, b (Return) accepts, a (Escape)
// cancels; more keys for them below.
constexpr KELVO_INPUT_MAP settings_keymap = {
    HOV_KEY_UP, HOV_KEY_DOWN, HOV_KEY_LEFT, HOV_KEY_RIGHT, 0, 0, HOV_KEY_ESCAPE, HOV_KEY_RETURN, 0, 0, 0, 0};

// Every held key reads as up until it is let go and pressed again. Only the buttons down now
// are marked: a mark on a button that is up would read as pressed until the next input poll,
// and the new screen's widgets read the buttons in this very frame.
void keys_release_all() {
    kl_keys_set(kl_keys_get());
}

void game_keymap_install() {
    kl_keymapping_set(game_keymap);
    settings_keys_bind();
}

void menu_keymap_install() {
    kl_keymapping_set(platform.platform & KELVO_PLATFORM_HANDHELD ? menu_keymap_handheld : menu_keymap_desktop);
}

// A key map installed while keys are held: buttons set under the old map would stay set for
// good, since their keys mean something else (or nothing) under the new one when let go.
void keymap_switch(const KELVO_INPUT_MAP &map) {
    kl_keymapping_reset();
    kl_keymapping_set(map);
}

void keymap_switch_to_game() {
    kl_keymapping_reset();
    game_keymap_install();
}

// The settings screen's map, and as on the other screens the pad's d-pad moves, A and Start
// accept, B and Back cancel; the keypad's Enter accepts too. The left stick moves as ever.
void settings_keymap_install() {
    keymap_switch(settings_keymap);
    const struct {
        KELVO_BUTTON button;
        int slot;
        unsigned int code;
    } more[] = {
        {KELVO_BUTTON_UP, 1, HOV_KEY_PAD_DPAD_UP},     {KELVO_BUTTON_DOWN, 1, HOV_KEY_PAD_DPAD_DOWN},
        {KELVO_BUTTON_LEFT, 1, HOV_KEY_PAD_DPAD_LEFT}, {KELVO_BUTTON_RIGHT, 1, HOV_KEY_PAD_DPAD_RIGHT},
        {KELVO_BUTTON_B, 1, HOV_KEY_KP_ENTER},         {KELVO_BUTTON_B, 2, HOV_KEY_PAD_A},
        {KELVO_BUTTON_B, 3, HOV_KEY_PAD_START},        {KELVO_BUTTON_A, 1, HOV_KEY_PAD_B},
        {KELVO_BUTTON_A, 2, HOV_KEY_PAD_BACK},
    };
    for (const auto &m : more)
        kl_keybinding_set(m.button, m.slot, m.code);
}

}  // namespace

namespace {

// The settings screen's smaller font and its texts: a screen only F5 shows.
void settings_screen_load() {
    font.rows = kl_font_load("vectroid.ttf", SETTINGS_ROWS_FONT_HEIGHT, 512, 256);
    settings_screen_init();
}

// What start-up leaves for the menu's first frames, one step at the start of each frame, so
// the first picture comes as soon as the menu can be drawn: the models, sounds and music,
// the level, the settings screen, and the drawing warm-up (in the frame's time before its own
// drawing, which the warm-up's clear would otherwise erase). Play and the settings screen run
// whatever is left before they begin.
void (*const loading_steps[])() = {game_init, map_init, settings_screen_load, look_warm_up};
constexpr size_t LOADING_STEPS = std::size(loading_steps);
size_t loading_next = LOADING_STEPS;  // nothing pending until game_start leaves it some
// The first frame is the menu alone: the start-up the player waits through ends with its
// picture, and the loading begins in the frame after it.
bool first_frame_drawn = false;

void loading_step() {
    if (loading_next < LOADING_STEPS)
        loading_steps[loading_next++]();
}

void loading_finish() {
    while (loading_next < LOADING_STEPS)
        loading_step();
}

}  // namespace

void gamestate(GAMESTATE state) {
    GAMESTATE old = current_state;
    if (old == GAMESTATE_GAME && state != GAMESTATE_PAUSE)
        game_end();  // play has ended: the level drops its enemies and power-ups
    if (old == GAMESTATE_MENU || old == GAMESTATE_GAMEOVER || old == GAMESTATE_SETTINGS)
        keymap_switch_to_game();  // the menu's map, the name entry's or the settings screen's is left
    else if (old == GAMESTATE_GAME)
        game_keymap_install();
    // Nothing typed on this screen, nor the key that ends it, acts on the next one.
    kl_key_raw_clear();
    switch (state) {
    case GAMESTATE_MENU:
        menu_keymap_install();
        menu_begin();
        break;
    case GAMESTATE_GAME:
        loading_finish();
        keys_release_all();
        if (old != GAMESTATE_PAUSE) {
            // A new game: the state is play already while the level is built.
            current_state = GAMESTATE_GAME;
            if (!game_begin()) {
                // Nothing to play (game_begin has said why): stay where we were.
                current_state = old;
                if (old == GAMESTATE_MENU)
                    menu_keymap_install();
                return;
            }
        }
        break;
    case GAMESTATE_GAMEOVER:
        if (gameover_begin())
            keymap_switch(name_keymap);
        keys_release_all();
        break;
    case GAMESTATE_INSTRUCTIONS:
        instructions_begin();
        keys_release_all();
        break;
    case GAMESTATE_SETTINGS:
        loading_finish();
        settings_keymap_install();
        settings_screen_begin();
        keys_release_all();
        break;
    case GAMESTATE_HIGHSCORE:
    case GAMESTATE_PAUSE:
        keys_release_all();
        break;
    default:
        break;
    }
    current_state = state;
}

GAMESTATE gamestate_current() {
    return current_state;
}

// The renderer is the state's after the handler: a state left in the handler is not drawn.
// A highscore save waiting for its lock takes a step in every frame, whatever the state.
void gamestate_frame() {
    if (first_frame_drawn)
        loading_step();
    highscore_frame();
    display_keys_take();
    KELVO_KEYS keys = kl_keys_get();
    KELVO_MOUSE mouse = kl_mouse_get();
    if (GAMESTATE_HANDLER h = handlers[gamestate_current()])
        h(&keys, &mouse);
    kl_render_begin();
    if (GAMESTATE_RENDERER r = renderers[gamestate_current()])
        r();
    kl_render_end();
    first_frame_drawn = true;
}

void *memdup(const void *src, size_t bytes) {
    void *copy = std::malloc(bytes);
    if (copy)
        std::memcpy(copy, src, bytes);
    return copy;
}

bool game_start(const DISPLAY_OPTIONS &given) {
    DISPLAY_OPTIONS options = given;
    if (!kl_init_partial("quorvane"))
        return false;
    settings_load();
    if (!options.window_w && !options.scale)
        options.scale = settings.scale;
    options.fullscreen |= settings.fullscreen;
    look_classic = options.classic || settings.classic;
    if (display_open(options) < 0)
        return false;
    settings_volumes_apply();
    // The one-file build carries its data appended to the executable; a plain build has
    // none, and then the data directory serves. Loose files still come before the image.
    kl_fs_mount_self();
    platform = kl_platform_get();
    font.univox = kl_font_load("univox.ttf", 32, 512, 512);
    font.vectroid = kl_font_load("vectroid.ttf", 32, 512, 512);
    stroke_font_init("strokefont.stz");  // says itself when the font is missing
    highscore_init();
    menu_init();
    kl_render_blend_enable();
    loading_next = 0;
    first_frame_drawn = false;
    return true;
}
