// main: the program entry, built into the executable alone: the command line, start-up,
// then the frame loop: one frame of the current game state, then kl_loop.
#include "quorvane.h"

#include "display.h"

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
    if (!game_start(options))
        return 1;
    gamestate(game_first_state());
    while (gamestate_current() != GAMESTATE_QUIT) {
        gamestate_frame();
        kl_loop();
    }
    kl_quit();
}
