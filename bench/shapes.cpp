// The game's per-frame geometry: a shot tested against the boss tank (a miss scans every
// segment and both fans of chords), the player's figure against a terrain line, and one
// update of the boss's flame shower (two emitters of 700 points).
#include "kelvo.h"
#include "particle.h"
#include "shapeloader.h"
#include "transform.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

int camera_x = 0;  // the map module's camera

namespace {

void ensureStarted() {
    static bool started = [] {
        if (!kl_init_partial("rididoda-bench"))
            return false;
        renderInit();
        kelvo->video.w = 800;
        kelvo->video.h = 480;
        kelvo->video.swgran = 2.0f / 800.0f;
        kelvo->video.shgran = 2.0f / 480.0f;
        return shape_init(QUORVANE_MODELS) == 1;
    }();
    if (!started)
        std::abort();
}

SHAPE_COPY *copyOf(const char *name) {
    SHAPE *model = shape_load(name);
    SHAPE_COPY *copy = shape_copy_copy(model);
    shape_free(model);
    if (!copy)
        std::abort();
    return copy;
}

void BM_ShotMissesTank(benchmark::State &state) {
    ensureStarted();
    SHAPE_COPY *tank = copyOf("tank"), *shot = copyOf("bullet");
    for (auto _ : state)
        benchmark::DoNotOptimize(shape_copy_collides(tank, 600000, 208000, shot, 600000, 100000));
    shape_copy_free(tank);
    shape_copy_free(shot);
}
BENCHMARK(BM_ShotMissesTank);

void BM_FigureAgainstTerrainLine(benchmark::State &state) {
    ensureStarted();
    SHAPE_COPY *figure = copyOf("player");
    const int line[4] = {0, 240, 800, 240};
    for (auto _ : state)
        benchmark::DoNotOptimize(collision_test(line, 1, 0, 0, figure->rot, figure->lines, 400, 100));
    shape_copy_free(figure);
}
BENCHMARK(BM_FigureAgainstTerrainLine);

void BM_BossShowerUpdate(benchmark::State &state) {
    ensureStarted();
    kelvo->fps.time_at_last_frame = 0;
    kelvo->fps.time_at_flip = 16;
    PARTICLE *red =
        particle_emitter_new(700, 300, 1, 20000, 255, 0, 0, PARTICLE_TYPE_RADIAL_SHOWER, 600, 180, 0, 1700, 1900);
    PARTICLE *yellow =
        particle_emitter_new(700, 300, 1, 20000, 255, 255, 0, PARTICLE_TYPE_RADIAL_SHOWER, 600, 180, 0, 1700, 1900);
    for (int i = 0; i < 30; i++)  // into the steady state
        particle_emitter_loop();
    for (auto _ : state)
        particle_emitter_loop();
    particle_emitter_stop(red);
    particle_emitter_stop(yellow);
}
BENCHMARK(BM_BossShowerUpdate);

}  // namespace
