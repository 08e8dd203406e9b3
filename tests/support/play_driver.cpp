// play_driver: a fixture level loaded, a game begun and play frames run as the game's loop
// runs them; see play_driver.h.
#include "play_driver.h"

#include "game.h"
#include "input.h"
#include "kelvo.h"
#include "map.h"
#include "menu.h"
#include "player.h"
#include "quorvane.h"
#include "settings_screen.h"
#include "temp_dir.h"
#include "test_support.h"

#include <unistd.h>

#include <cstdlib>

namespace testsupport {

bool enterPlayDir(const LevelGrid &grid, const std::string &build_dir, const std::string &models) {
    const std::string &dir = tempDir();
    // The directory is entered first, so if chdir fails nothing is written; on success the process
    // stays there.
    return chdir(dir.c_str()) == 0 && writeGameData(dir, build_dir, grid, models);
}

void loadGame() {
    platform = kl_platform_get();
    game_init();
    map_init();
}

bool loadGameFonts() {
    font.univox = kl_font_load((buildDir() + "/data/univox.ttf").c_str(), 32, 512, 512);
    font.vectroid = kl_font_load((buildDir() + "/data/vectroid.ttf").c_str(), 32, 512, 512);
    font.rows = kl_font_load((buildDir() + "/data/vectroid.ttf").c_str(), SETTINGS_ROWS_FONT_HEIGHT, 512, 256);
    return font.univox && font.vectroid && font.rows;
}

bool beginPlay(unsigned seed) {
    // Seeding comes before the state change, so random numbers drawn while the game is being
    // entered already follow the seed.
    std::srand(seed);
    gamestate(GAMESTATE_GAME);
    setFrameTime(16);
    return player != nullptr;
}

bool beginStandingPlay() {
    LevelGrid grid(160, 30, 2);
    grid.ground(20);
    if (!enterPlayDir(grid, buildDir()))
        return false;
    loadGame();
    if (!beginPlay(1))
        return false;
    // Standing shows as a vertical speed of exactly 0. The bound is 120 frames, 1920 ms at 16 ms
    // each, and player is tested again on each pass because a frame can end the play.
    for (int i = 0; i < 120 && player && player->vel_y != 0; i++)
        playFrame();
    return player != nullptr;
}

void setFrameTime(int ms) {
    kelvo->fps.time_at_last_frame = 1000;
    // Fixed times instead of clock readings: 16 gives 1000 and 1016, however long the frame really
    // took.
    kelvo->fps.time_at_flip = 1000 + ms;
}

void handlePlay() {
    // Polling first lets keys queued since the last frame count in this one.
    inputPoll();
    handlePlay(kl_keys_get());
}

void handlePlay(KELVO_KEYS keys) {
    KELVO_MOUSE mouse = kl_mouse_get();
    // Both are local copies, so changes made through these pointers never reach the caller.
    game_handle(&keys, &mouse);
}

void drawPlay() {
    kl_render_begin();
    // The handler runs before this and may have just left play.
    if (gamestate_current() == GAMESTATE_GAME)
        game_render();
    kl_render_end();
}

void playFrame() {
    handlePlay();
    drawPlay();
}

void playFrame(KELVO_KEYS keys) {
    handlePlay(keys);
    drawPlay();
}

void framesUntilGameOverTakesKeys(void (*frame)()) {
    const unsigned int start = kl_time_get();
    // The unsigned difference stays right when the counter wraps.
    while (!gameover_takes_keys() && kl_time_get() - start < 2000) {
        frame();
        usleep(5000);
    }
}

}  // namespace testsupport
