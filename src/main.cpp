// main: the program entry, built into the executable alone: the command line, start-up,
// then the frame loop: one frame of the current game state, then kl_loop.
#include "quorvane.h"

#include "display.h"
#include "game.h"
#include "highscore.h"
#include "map.h"
#include "menu.h"
#include "settings.h"
#include "settings_screen.h"

#include <cstdlib>

namespace {

void init(DISPLAY_OPTIONS options) {
    if (!kl_init_partial("quorvane"))
        std::exit(1);
    // The command line speaks for this run; the settings for every run it says nothing of.
    settings_load();
    if (!options.window_w && !options.scale)
        options.scale = settings.scale;
    options.fullscreen |= settings.fullscreen;
    // Without a window there is nothing to play in; the library has said why.
    if (display_open(options) < 0)
        std::exit(1);
    settings_volumes_apply();
    // The one-file build carries its data appended to the executable; a plain build has
    // none, and then the data directory serves. Loose files still come before the image.
    kl_fs_mount_self();
    platform = kl_platform_get();
    font.univox = kl_font_load("univox.ttf", 32, 512, 512);
    font.vectroid = kl_font_load("vectroid.ttf", 32, 512, 512);
    highscore_init();
    menu_init();
    settings_screen_init();
    game_init();
    map_init();
    kl_render_blend_enable();
}

}  // namespace

int main(int argc, char **argv) {
    DISPLAY_OPTIONS options;
    switch (display_options_parse(argc, argv, &options, stdout, stderr)) {
    case DISPLAY_PARSE_DONE:
        return 0;
    case DISPLAY_PARSE_BAD:
        return 2;
    case DISPLAY_PARSE_RUN:
        break;
    }
    init(options);
    gamestate(GAMESTATE_MENU);
    while (gamestate_current() != GAMESTATE_QUIT) {
        gamestate_frame();
        kl_loop();
    }
    kl_quit();
}
