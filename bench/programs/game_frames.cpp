// game_frames: the game in a process of its own, started as its program entry starts it
// (the same calls in the same order, the game's own data), then driven through its screens
// by keys on the real road (event queue, input poll, the screens' key maps). It serves the
// benchmarks that need a fresh process each round, since the first game of a run is the
// one that costs: the frames at state changes, and peak memory after play. It prints one
// line of figures on standard output.
//   game_frames play       menu, F1 to play, steady play, the player falls off: game over
//   game_frames settings   menu, F5 to the settings screen
//   game_frames cpu N      menu, F1 to play, then the process CPU per frame over N paced
//                          play frames (the player kept in play as below)
//   game_frames memory N   menu, F1 to play, N unpaced play frames (each advancing play by
//                          16 ms; a game that ends is started again); then the peak memory
// Frame times are the intervals between the ends of kl_loop, paced as the game paces; with
// GAME_FRAMES_TRACE set, play mode lists every frame's interval and work on standard error.
#include "audio.h"
#include "display.h"
#include "game.h"
#include "highscore.h"
#include "input.h"
#include "input_support.h"
#include "kelvo.h"
#include "map.h"
#include "measure.h"
#include "menu.h"
#include "player.h"
#include "quorvane.h"
#include "render.h"
#include "settings.h"
#include "settings_screen.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int MENU_FRAMES = 60;   // the menu settles (fade, first glyphs) before a key
constexpr int AFTER_CHANGE = 10;  // frames after the new state still counted as the change
constexpr int STEADY_FRAMES = 120;
constexpr double LIMIT_MS = 20.0;

// The program entry's start-up, with no command line.
bool start() {
    setenv("RIDIDODA_DATA_DIR", QUORVANE_DATA_DIR, 1);
    if (!game_start(DISPLAY_OPTIONS{}))
        return false;
    gamestate(GAMESTATE_MENU);
    return true;
}

struct Frames {
    Clock::time_point last = Clock::now();
    std::vector<double> ms;    // every frame's interval, in order
    std::vector<double> work;  // the state's handler and renderer alone, which pacing hides below 16 ms
};

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// One frame of the game's loop, timed from the end of the previous one.
void frame(Frames &f) {
    Clock::time_point begin = Clock::now();
    gamestate_frame();
    f.work.push_back(msBetween(begin, Clock::now()));
    kl_loop();
    Clock::time_point now = Clock::now();
    f.ms.push_back(msBetween(f.last, now));
    f.last = now;
}

double worst(const std::vector<double> &ms, size_t from) {
    return from < ms.size() ? *std::max_element(ms.begin() + static_cast<long>(from), ms.end()) : 0.0;
}

int over(const Frames &f, size_t from, double limit) {
    return static_cast<int>(
        std::count_if(f.ms.begin() + static_cast<long>(from), f.ms.end(), [limit](double ms) { return ms > limit; }));
}

// The longest frame interval and the longest handler and renderer at one change, in ms (-1
// when the change never came), and how many of its frames passed the limit.
struct Change {
    double ms = -1.0, work_ms = -1.0;
    int over = 0;
};

// Frames until the state is reached and AFTER_CHANGE more.
Change frameUntil(Frames &f, GAMESTATE state, size_t from) {
    for (int i = 0; i < 120 && gamestate_current() != state; i++)
        frame(f);
    if (gamestate_current() != state)
        return {};
    for (int i = 0; i < AFTER_CHANGE; i++)
        frame(f);
    return {worst(f.ms, from), worst(f.work, from), over(f, from, LIMIT_MS)};
}

// A key pressed for one frame, then the frames of the change it makes.
Change changeBy(Frames &f, unsigned int key, GAMESTATE state) {
    size_t from = f.ms.size();
    testsupport::setKey(key, true);
    frame(f);
    testsupport::setKey(key, false);
    return frameUntil(f, state, from);
}

void menuFrames(Frames &f) {
    for (int i = 0; i < MENU_FRAMES; i++)
        frame(f);
}

int playMode() {
    Frames f;
    menuFrames(f);
    Change to_play = changeBy(f, HOV_KEY_F1, GAMESTATE_GAME);
    size_t steady_from = f.ms.size();
    for (int i = 0; i < STEADY_FRAMES && gamestate_current() == GAMESTATE_GAME; i++) {
        if (player)
            player->health = 100;  // the measure wants play, not the enemies' aim
        frame(f);
    }
    std::vector<double> steady(f.ms.begin() + static_cast<long>(steady_from), f.ms.end());
    Change to_gameover;
    if (player && gamestate_current() == GAMESTATE_GAME) {
        size_t from = f.ms.size();
        player->y = 1000 * 1000;  // far below the screen: the next step finds him fallen
        to_gameover = frameUntil(f, GAMESTATE_GAMEOVER, from);
    }
    if (std::getenv("GAME_FRAMES_TRACE"))
        for (size_t i = 0; i < f.ms.size(); i++)
            std::fprintf(stderr, "%zu %.2f %.2f\n", i, f.ms[i], f.work[i]);
    benchmeasure::printFigures({{"menu_to_play_ms", to_play.ms},
                                {"menu_to_play_work_ms", to_play.work_ms},
                                {"play_to_gameover_ms", to_gameover.ms},
                                {"play_to_gameover_work_ms", to_gameover.work_ms},
                                {"play_to_gameover_over", static_cast<double>(to_gameover.over)},
                                {"menu_to_play_over", static_cast<double>(to_play.over)},
                                {"steady_ms", benchmeasure::median(steady)},
                                {"frames", static_cast<double>(f.ms.size())}});
    return to_play.ms < 0 ? 1 : 0;
}

int settingsMode() {
    Frames f;
    menuFrames(f);
    std::vector<double> menu(f.ms.begin() + MENU_FRAMES / 2, f.ms.end());
    Change to_settings = changeBy(f, HOV_KEY_F5, GAMESTATE_SETTINGS);
    benchmeasure::printFigures({{"menu_to_settings_ms", to_settings.ms},
                                {"menu_to_settings_work_ms", to_settings.work_ms},
                                {"menu_to_settings_over", static_cast<double>(to_settings.over)},
                                {"menu_ms", benchmeasure::median(menu)}});
    return to_settings.ms < 0 ? 1 : 0;
}

// kl_loop without its pacing sleep, each frame advancing play by 16 ms.
void unpacedFrame() {
    gamestate_frame();
    renderFadeLoop();
    videoSwapBuffers();
    videoViewportUpdate();
    videoClearScreen();
    inputPoll();
    kelvo->fps.time_at_last_frame = 1000;
    kelvo->fps.time_at_flip = 1000 + 16;
    audioSlotsReap(&kelvo->audio);
}

// Health restored, and a game that ended (the player ran into an enemy) started again as the
// menu starts one: the measure wants play, not the enemies' aim. Returns 1 for a new game.
int keepPlaying() {
    if (player)
        player->health = 100;
    if (gamestate_current() == GAMESTATE_GAME)
        return 0;
    gamestate(GAMESTATE_GAME);
    return 1;
}

int cpuMode(int play_frames) {
    Frames f;
    menuFrames(f);
    if (changeBy(f, HOV_KEY_F1, GAMESTATE_GAME).ms < 0)
        return 1;
    int games = 1;
    double start = benchmeasure::processCpuSeconds();
    for (int i = 0; i < play_frames; i++) {
        games += keepPlaying();
        frame(f);
    }
    double cpu = benchmeasure::processCpuSeconds() - start;
    benchmeasure::printFigures({{"cpu_s_per_frame", cpu / play_frames}, {"games", static_cast<double>(games)}});
    return 0;
}

int memoryMode(int play_frames) {
    Frames f;
    menuFrames(f);
    if (changeBy(f, HOV_KEY_F1, GAMESTATE_GAME).ms < 0)
        return 1;
    int games = 1;
    for (int i = 0; i < play_frames; i++) {
        games += keepPlaying();
        unpacedFrame();
    }
    benchmeasure::printFigures({{"vmhwm_kib", static_cast<double>(benchmeasure::vmHwmKib())},
                                {"games", static_cast<double>(games)},
                                {"swaps", static_cast<double>(f.ms.size() + static_cast<size_t>(play_frames))}});
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const int frames = argc > 2 ? std::atoi(argv[2]) : 0;
    if (mode != "play" && mode != "settings" && !((mode == "memory" || mode == "cpu") && frames > 0)) {
        std::fprintf(stderr, "usage: game_frames play | settings | cpu <frames> | memory <frames>\n");
        return 2;
    }
    if (!start())
        return 1;
    int status = mode == "play"       ? playMode()
                 : mode == "settings" ? settingsMode()
                 : mode == "cpu"      ? cpuMode(frames)
                                      : memoryMode(frames);
    kl_quit();
    return status;
}
