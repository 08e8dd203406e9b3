// Render benchmarks, with the library's real window (run under Xvfb): moving the game's
// terrain of 131,072 lines (128 line buffers of 1,024) and drawing it once a frame, and
// rebuilding the visible quads of a 2,048 x 64 tilemap after a camera move.
#include "kelvo.h"
#include "render_gl.h"
#include "tilemap.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int BUFFERS = 128, LINES = 1024;

bool window() {
    // The static initialiser runs once, so the benchmarks share one window, and a failed open is
    // remembered and makes each of them skip.
    static bool open = kl_init_custom("rididoda bench", 800, 480, 0, "rididoda-bench", nullptr) != nullptr;
    return open;
}

std::vector<KELVO_LINE *> &terrain() {
    // Built on the first call and kept for the rest of the process; callers check window() first,
    // since the buffers belong to the library's renderer.
    static std::vector<KELVO_LINE *> buffers = [] {
        std::vector<KELVO_LINE *> b(BUFFERS);
        for (auto &buf : b)
            buf = kl_render_line_new(LINES, 1);
        return b;
    }();
    return buffers;
}

void moveTerrain(int shift) {
    for (int s = 0; s < BUFFERS; s++)
        for (int i = 0; i < LINES; i++) {
            int x = s * 800 + i * 8 - shift;
            kl_render_line_move(terrain()[s], static_cast<unsigned int>(i), x, 300 + (i * 37) % 120, x + 8,
                                300 + ((i + 1) * 37) % 120);
        }
}

void BM_TerrainLinesMove(benchmark::State &state) {
    if (!window()) {
        state.SkipWithError("no window");
        return;
    }
    int shift = 0;
    for (auto _ : state) {
        moveTerrain(shift++);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * BUFFERS * LINES);
}
BENCHMARK(BM_TerrainLinesMove)->Unit(benchmark::kMillisecond);

void BM_TerrainLinesDraw(benchmark::State &state) {
    if (!window()) {
        state.SkipWithError("no window");
        return;
    }
    // Positions are filled here, outside the timing, because a filter may leave the move benchmark
    // out.
    moveTerrain(0);
    kl_render_begin();
    for (auto _ : state) {
        videoClearScreen();
        for (KELVO_LINE *buf : terrain())
            kl_render_line_draw(buf, -1);  // one glDrawArrays per buffer
        // GL may only queue the draws; waiting for them to finish puts the rendering itself inside
        // the measured time.
        glFinish();
    }
    kl_render_end();
    state.SetItemsProcessed(state.iterations() * BUFFERS * LINES);
}
BENCHMARK(BM_TerrainLinesDraw)->Unit(benchmark::kMillisecond);

void BM_TilemapCameraRebuild(benchmark::State &state) {
    if (!window()) {
        state.SkipWithError("no window");
        return;
    }
    TILESHEET *sheet = renderNewTilesheet(16, 16, 16, 16, 0);
    TILEMAP_ENTRY *map = tilemapNew(4095, sheet, 4095, 2048, 64, 0);
    // Values cycle through 1 to 200, so no cell is 0.
    for (int i = 0; i < 2048 * 64; i++)
        map->data[i] = static_cast<unsigned int>(1 + i % 200);
    renderTilemapForceRecalc(map->render);
    int x = 0;
    for (auto _ : state) {
        // The wrap at 31,968 keeps the 800-pixel view inside the 32,768-pixel map: the last x is
        // 31,952, then 0.
        x = (x + 16) % (2048 * 16 - 800);  // one tile further each time: a rebuild
        renderTilemapCameraMove(map->render, x, 64);
        benchmark::DoNotOptimize(map->render->cache_used);
    }
    state.counters["quads"] = map->render->cache_used;
    tilemapFree(map);
    renderTilesheetFree(sheet);
}
BENCHMARK(BM_TilemapCameraRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace
