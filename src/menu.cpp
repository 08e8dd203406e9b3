// menu: owns the text surfaces of the main menu and of the pause, game-over and
// instructions screens, built once at start-up and never released. The handlers turn
// buttons into state changes; the game-over handler also drives the highscore name entry.
#include "menu.h"

#include "game.h"
#include "highscore.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int SURFACE_GLYPHS = 64;
constexpr unsigned int SURFACE_LINE = 800;

struct {
    void *title;
    void *menu[4];
} menu;

struct {
    void *title;
    void *subtitle;
    void *score;
} gameover;

struct {
    void *title;
} pause;

struct {
    void *title;
    void *keys[5];
} instructions;

// One screen line: a first text and, when given, a second one at a column of its own.
struct LINE {
    void **surface;
    void **font;
    int x, y;
    const char *first;
    int column;
    const char *second;
};

void *line_make(const LINE &line) {
    void *surface = kl_text_surface_new(*line.font, SURFACE_GLYPHS, SURFACE_LINE, line.x, line.y);
    kl_text_surface_string_append(surface, line.first);
    if (line.second) {
        kl_text_surface_offset_next_set(surface, line.column);
        kl_text_surface_string_append(surface, line.second);
    }
    return surface;
}

void draw_all(void *const *surfaces, int count) {
    for (int i = 0; i < count; i++)
        kl_text_surface_draw(surfaces[i]);
}

}  // namespace

void menu_init() {
    const LINE lines[] = {
        {&menu.title, &font.univox, 64, 16, "quorvane", 0, nullptr},
        {&menu.menu[0], &font.vectroid, 192, 128, "F1", 64, "start game"},
        {&menu.menu[1], &font.vectroid, 192, 160, "F2", 64, "highscores"},
        {&menu.menu[2], &font.vectroid, 192, 192, "F3", 64, "instructions"},
        {&menu.menu[3], &font.vectroid, 192, 224, "F4", 64, "quit"},
        {&gameover.title, &font.univox, 16, 16, "game over,", 0, nullptr},
        {&gameover.subtitle, &font.univox, 96, 64, "n00b", 0, nullptr},
        {&gameover.score, &font.vectroid, 128, 128, "", 0, nullptr},
        {&pause.title, &font.univox, 8, 16, "game paused", 0, nullptr},
        {&instructions.title, &font.univox, 8, 16, "instruction", 0, nullptr},
        {&instructions.keys[0], &font.vectroid, 192, 128, "arrow keys:", 128, "move and aim"},
        {&instructions.keys[1], &font.vectroid, 192, 160, "z:", 128, "jump"},
        {&instructions.keys[2], &font.vectroid, 192, 192, "x:", 128, "shoot"},
        {&instructions.keys[3], &font.vectroid, 192, 224, "c:", 128, "throw grenade"},
        {&instructions.keys[4], &font.vectroid, 192, 256, "esc:", 128, "quit to menu"},
    };
    for (const LINE &line : lines)
        *line.surface = line_make(line);
}

void menu_handle(KELVO_KEYS *keys, KELVO_MOUSE *) {
    if (keys->a)
        gamestate(GAMESTATE_GAME);
    else if (keys->b)
        gamestate(GAMESTATE_HIGHSCORE);
    else if (keys->x)
        gamestate(GAMESTATE_INSTRUCTIONS);
    else if (keys->y)
        gamestate(GAMESTATE_QUIT);
}

void menu_render() {
    kl_text_surface_draw(menu.title);
    draw_all(menu.menu, 4);
}

void gameover_handle(KELVO_KEYS *keys, KELVO_MOUSE *) {
    if (highscore_is_new(score)) {
        // The name entry draws itself while it runs.
        kl_render_begin();
        if (kl_menu_loop(highscore.name) != -1) {
            // An empty name, a control character or a byte of 128 or above first.
            if (static_cast<signed char>(highscore.name_buff[0]) < 32)
                std::memcpy(highscore.name_buff, "zibu.", 6);
            highscore_add(score, highscore.name_buff);
            gamestate(GAMESTATE_HIGHSCORE);
        }
        kl_render_end();
    } else if (keys->start) {
        gamestate(GAMESTATE_MENU);
    }
}

void gameover_render() {
    static char scoretext[64];
    kl_text_surface_draw(gameover.title);
    kl_text_surface_draw(gameover.subtitle);
    kl_text_surface_reset(gameover.score);
    std::snprintf(scoretext, sizeof scoretext, "Score %i", score);
    kl_text_surface_string_append(gameover.score, scoretext);
    if (highscore_is_new(score))
        kl_text_surface_draw(highscore.enter_name);
    kl_text_surface_draw(gameover.score);
}

void pause_handle(KELVO_KEYS *keys, KELVO_MOUSE *) {
    if (keys->select)
        gamestate(GAMESTATE_MENU);
    if (keys->start)
        gamestate(GAMESTATE_GAME);
}

void pause_render() {
    game_render();
    kl_text_surface_draw(pause.title);
}

void instructions_handle(KELVO_KEYS *keys, KELVO_MOUSE *) {
    if (keys->select || keys->start)
        gamestate(GAMESTATE_MENU);
}

void instructions_render() {
    kl_text_surface_draw(instructions.title);
    draw_all(instructions.keys, 5);
}
