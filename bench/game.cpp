// One play frame: the play handler (camera, enemies, player, shower expiry) and the play
// renderer (terrain, enemies with their shots and grenades, the player with his shots, the
// particles) with the boss's flame shower running, 50 enemies in view and 100 of the
// player's shots in flight. The level and models are compiled from small sources by the
// data tools, as the GL tests do; the frame time is held at 16 ms.
#include "bullet.h"
#include "enemy.h"
#include "game_fixture.h"
#include "map.h"
#include "particle.h"
#include "play_driver.h"
#include "player.h"
#include "quorvane.h"
#include "shapeloader.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int SHOTS = 100;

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
        if (!kl_init_custom("quorvane bench", 800, 480, 0, "rididoda-bench", nullptr) ||
            !testsupport::enterPlayDir(benchLevel(), RIDIDODA_BUILD_DIR))
            return false;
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

// A frame with every enemy, shot and the player as the measure wants them, and no key held.
void fullFrame(const std::vector<ENEMY *> &enemies) {
    restoreHealth(enemies);
    refreshShots();
    testsupport::playFrame(kl_keys_zero());
}

void BM_PlayFrame(benchmark::State &state) {
    if (!setUp()) {
        state.SkipWithError("no window, or the level could not be built");
        return;
    }
    if (!testsupport::beginPlay(11)) {
        state.SkipWithError("the game has no player");
        return;
    }
    camera_scroll_speed = 0;
    startShower();
    std::vector<ENEMY *> enemies = findEnemies();
    if (enemies.size() != 50) {
        state.SkipWithError("the level's 50 enemies were not all found");
        return;
    }
    // Let the shower fill and the enemies' shots and grenades get going first.
    for (int i = 0; i < 60 && player; i++)
        fullFrame(enemies);
    for (auto _ : state) {
        if (!player || gamestate_current() != GAMESTATE_GAME) {
            state.SkipWithError("the player died during the benchmark");
            break;
        }
        fullFrame(enemies);
    }
    state.counters["enemies"] = 50;
    state.counters["shots"] = SHOTS;
}
BENCHMARK(BM_PlayFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
