// One play frame: the play handler (camera, enemies, player, shower expiry) and the play
// renderer (terrain, enemies with their shots and grenades, the player with his shots, the
// particles) with the boss's flame shower running, 50 enemies in view and 100 of the
// player's shots in flight, finished by kl_loop as the game's loop finishes it: the real
// swap and the game's pacing (16 ms, the display's sync asked for as the game asks). The
// level and models are compiled from small sources by the data tools, as the GL tests do;
// fonts, sounds and music are the game's own, so the music plays while the frames run.
// Measured: the CPU of the whole process (every thread: the game's, Mesa's llvmpipe
// threads, the audio thread) per frame, against the bare paced GL window (anchor_window
// clear) in interleaved rounds of the same run, in the classic look. The same frame in the
// vector look (glowing lines, colours by role, the effects of hits) is measured against the
// classic frame, in rounds interleaved with it. A last benchmark measures
// the game's own first level the same way, in fresh processes of the game started as it
// starts (game_frames cpu), from F1 on the menu.
#include "anchored.h"
#include "bullet.h"
#include "enemy.h"
#include "game_fixture.h"
#include "input_support.h"
#include "look.h"
#include "map.h"
#include "measure.h"
#include "particle.h"
#include "play_driver.h"
#include "player.h"
#include "quorvane.h"
#include "shapeloader.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int SHOTS = 100;
constexpr int ROUNDS = 5, ROUND_FRAMES = 120;
// The glow's cost is a small difference between two noisy figures: more rounds of each.
constexpr int GLOW_ROUNDS = 9;
constexpr double GOAL = 1.25;
// The glowing frame's CPU against the plain one's.
constexpr double GLOW_GOAL = 4.0 / 3.0;

// 50 enemies in the first 800 pixels, away from the player's start: walkers between
// markers, gunmen and grenadiers on three rows, and the boss on the ground.
testsupport::LevelGrid benchLevel() {
    testsupport::LevelGrid grid(240, 30, 3);
    grid.ground(20);
    grid.wall(60, 19, 15, 2);
    int placed = 0;
    for (int i = 0; i < 16; i++, placed++)
        grid.set(0, 24 + 4 * i, 5, 0x31);  // gunmen
    for (int i = 0; i < 16; i++, placed++)
        grid.set(0, 24 + 4 * i, 10, 0x32);  // grenadiers
    grid.set(0, 22, 14, 0x40);
    grid.set(0, 92, 14, 0x40);
    for (int i = 0; i < 17; i++, placed++)
        grid.set(0, 26 + 4 * i, 14, 0x30);  // walkers
    grid.set(0, 95, 19, 0x33);              // the boss, placed 50th
    return grid;
}

bool setUp() {
    static bool ready = [] {
        // What the level's directory lacks (fonts, sounds, music) comes from the game's data.
        setenv("RIDIDODA_DATA_DIR", RIDIDODA_BUILD_DIR "/data", 1);
        if (!kl_init_custom("quorvane bench", 800, 480, 0, "rididoda-bench", nullptr) ||
            !testsupport::enterPlayDir(benchLevel(), RIDIDODA_BUILD_DIR))
            return false;
        // The window as the game sets it up.
        kl_video_logical_size_set(800, 480);
        kl_video_vsync_set(1);
        font.univox = kl_font_load("univox.ttf", 32, 512, 512);
        font.vectroid = kl_font_load("vectroid.ttf", 32, 512, 512);
        testsupport::loadGame();
        kl_render_blend_enable();
        return true;
    }();
    return ready;
}

void startShower() {
    boss_shooting = static_cast<int>(kl_time_get()) + 1000000000;
    boss_emitter[0] = particle_emitter_new(700, 300, 1, 20000, 255, 0, 0, PARTICLE_TYPE_RADIAL_SHOWER, 760 - 128,
                                           152 - 30, 0, 1700, 1900);
    boss_emitter[1] = particle_emitter_new(700, 300, 1, 20000, 255, 255, 0, PARTICLE_TYPE_RADIAL_SHOWER, 760 - 128,
                                           152 - 30, 0, 1700, 1900);
}

// The enemies as placed, found by a shot laid across each one's left edge.
std::vector<ENEMY *> findEnemies() {
    std::vector<ENEMY *> found;
    SHAPE_COPY *probe = shape_copy_copy(model.bullet);
    testsupport::LevelGrid grid = benchLevel();
    for (int cx = 0; cx < grid.w; cx++)
        for (int cy = 0; cy < grid.h; cy++)
            if (unsigned code = grid.layers[0][static_cast<size_t>(cy) * grid.w + cx]; (code & 0xF0) == 0x30) {
                int left = code == 0x33 ? -64 : 0;  // the tank reaches 64 pixels left of its origin
                if (ENEMY *e = enemy_collide(probe, 1000 * (8 * cx + left - 2), 1000 * (8 * cy - 12)))
                    found.push_back(e);
            }
    shape_copy_free(probe);
    return found;
}

// Blasts and shots wear the enemies and the player down; the frame measured has them all.
void restoreHealth(const std::vector<ENEMY *> &enemies) {
    for (ENEMY *e : enemies)
        e->health = e->type == ENEMY_TYPE_BOSS ? 600 : 100;
    player->health = 10000;
}

// The player's shots, standing still in rows above the enemies, young again each frame.
void refreshShots() {
    int n = 0;
    for (BULLET_LIST *b = player->bullet; b; b = b->next, n++)
        b->life = 0;
    for (; n < SHOTS; n++) {
        player->bullet = bullet_add(player->bullet, 120 + 6 * n, 2 + (n % 3) * 2, 0, model.bullet, BULLET_OWNER_PLAYER);
        player->bullet->vel_x = 0;
    }
}

// A frame with every enemy, shot and the player as the measure wants them, and no key held,
// ended as the game's loop ends it.
void fullFrame(const std::vector<ENEMY *> &enemies) {
    restoreHealth(enemies);
    refreshShots();
    testsupport::playFrame(kl_keys_zero());
    kl_loop();
}

bool playing() {
    return player && gamestate_current() == GAMESTATE_GAME;
}

// Two frames of the loop alone, so the frame time is the loop's again: the first play frame
// after set-up or after the anchor's round would otherwise count that time as one long frame
// of play, in which the enemies would overrun the player. The anchor's window took the
// focus, and a window without it pauses play: it is given back, as the window manager
// would when the other window closes.
void clockRebase() {
    kl_loop();
    testsupport::pushActive(HOV_ACTIVE_FOCUS, 1);
    kl_loop();
}

// Process CPU per frame over one round of play frames; negative when play ended.
double playRound(const std::vector<ENEMY *> &enemies) {
    clockRebase();
    double start = benchmeasure::processCpuSeconds();
    for (int i = 0; i < ROUND_FRAMES; i++) {
        if (!playing())
            return -1.0;
        fullFrame(enemies);
    }
    return (benchmeasure::processCpuSeconds() - start) / ROUND_FRAMES;
}

// Process CPU per frame of the bare paced window over the same number of frames.
double anchorRound() {
    benchmeasure::Figures f = benchmeasure::runFigures({ANCHOR_WINDOW, "clear", std::to_string(ROUND_FRAMES), "paced"});
    return f.count("cpu_s_per_frame") ? f["cpu_s_per_frame"] : -1.0;
}

// Play begun in the bench level with the shower running and the enemies found; an empty list
// (and the benchmark skipped with why) when that failed.
std::vector<ENEMY *> playBegin(benchmark::State &state) {
    if (!setUp()) {
        state.SkipWithError("no window, or the level could not be built");
        return {};
    }
    if (!testsupport::beginPlay(11)) {
        state.SkipWithError("the game has no player");
        return {};
    }
    clockRebase();
    camera_scroll_speed = 0;
    startShower();
    std::vector<ENEMY *> enemies = findEnemies();
    if (enemies.size() != 50) {
        state.SkipWithError("the level's 50 enemies were not all found");
        return {};
    }
    // Let the shower fill and the enemies' shots and grenades get going first.
    for (int i = 0; i < 60 && player; i++)
        fullFrame(enemies);
    return enemies;
}

void BM_PlayFrame(benchmark::State &state) {
    look_classic = true;
    std::vector<ENEMY *> enemies = playBegin(state);
    if (enemies.empty())
        return;
    std::vector<double> play, bare;
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; round++) {
            play.push_back(playRound(enemies));
            bare.push_back(anchorRound());
            if (play.back() < 0 || bare.back() < 0) {
                state.SkipWithError(play.back() < 0 ? "the player died during the benchmark"
                                                    : "the bare window (anchor_window) failed");
                return;
            }
        }
        state.SetIterationTime(benchmeasure::median(play));
    }
    const double ms = 1000.0;
    benchmeasure::reportAnchored(state, benchmeasure::median(play) * ms, benchmeasure::median(bare) * ms, GOAL,
                                 "process CPU ms per paced frame, median of rounds");
    state.counters["enemies"] = 50;
    state.counters["shots"] = SHOTS;
}
// One iteration holds every round; the time shown is the median play frame's process CPU.
BENCHMARK(BM_PlayFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The game's vector look, glowing, or its classic look, plain.
void glowStyle(bool on) {
    look_classic = !on;
}

// The same frame glowing, against the plain frame in rounds interleaved with it (figure
// glow, anchor plain), and against the bare window as the plain frame is.
void BM_PlayFrameGlow(benchmark::State &state) {
    std::vector<ENEMY *> enemies = playBegin(state);
    if (enemies.empty())
        return;
    // The glow's pipelines are built before the rounds, as the game's loading builds them.
    glowStyle(true);
    look_warm_up();
    std::vector<double> glow, plain, bare;
    for (auto _ : state) {
        for (int round = 0; round < GLOW_ROUNDS; round++) {
            // Each goes first in every other round, so neither always follows the bare window.
            for (bool glowing : {round % 2 == 0, round % 2 != 0}) {
                glowStyle(glowing);
                (glowing ? glow : plain).push_back(playRound(enemies));
            }
            bare.push_back(anchorRound());
            glowStyle(false);
            if (glow.back() < 0 || plain.back() < 0 || bare.back() < 0) {
                state.SkipWithError(bare.back() < 0 ? "the bare window (anchor_window) failed"
                                                    : "the player died during the benchmark");
                return;
            }
        }
        state.SetIterationTime(benchmeasure::median(glow));
    }
    const double ms = 1000.0, glow_ms = benchmeasure::median(glow) * ms, plain_ms = benchmeasure::median(plain) * ms;
    benchmeasure::reportAnchored(state, glow_ms, plain_ms, GLOW_GOAL,
                                 "process CPU ms per paced frame glowing, against plain; median of rounds");
    state.counters["glow_per_plain"] = plain_ms > 0.0 ? glow_ms / plain_ms : 0.0;
    state.counters["glow_per_window"] = glow_ms / (benchmeasure::median(bare) * ms);
    state.counters["plain_per_window"] = plain_ms / (benchmeasure::median(bare) * ms);
}
BENCHMARK(BM_PlayFrameGlow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The game's first level as a player starts it, the player standing at the start.
void BM_PlayFrameFirstLevel(benchmark::State &state) {
    std::vector<double> play, bare;
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; round++) {
            benchmeasure::Figures f = benchmeasure::runFigures({GAME_FRAMES, "cpu", std::to_string(ROUND_FRAMES)});
            play.push_back(f.count("cpu_s_per_frame") ? f["cpu_s_per_frame"] : -1.0);
            bare.push_back(anchorRound());
            if (play.back() < 0 || bare.back() < 0) {
                state.SkipWithError(play.back() < 0 ? "game_frames failed" : "the bare window (anchor_window) failed");
                return;
            }
        }
        state.SetIterationTime(benchmeasure::median(play));
    }
    benchmeasure::reportAnchored(state, benchmeasure::median(play) * 1000.0, benchmeasure::median(bare) * 1000.0, GOAL,
                                 "process CPU ms per paced frame, median of fresh processes");
}
BENCHMARK(BM_PlayFrameFirstLevel)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
