// Peak memory: the game's VmHWM after a stretch of play against a bare GL window's after the
// same number of swaps. The game runs in a fresh process each round (game_frames memory:
// started as the game starts, into play with F1, then 600 play frames, a game that ends
// started again); the frames are unpaced, each advancing play by 16 ms, so the stretch is ten
// seconds of play rather than the minute a player would see. The bare window
// (anchor_window clear) swaps as often. Rounds alternate; medians are compared.
#include "anchored.h"
#include "measure.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int ROUNDS = 3, PLAY_FRAMES = 600;
constexpr double GOAL = 1.1;

void BM_PeakMemoryAfterPlay(benchmark::State &state) {
    std::vector<double> game, bare;
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; round++) {
            benchmeasure::Figures g = benchmeasure::runFigures({GAME_FRAMES, "memory", std::to_string(PLAY_FRAMES)});
            benchmeasure::Figures b =
                benchmeasure::runFigures({ANCHOR_WINDOW, "clear", std::to_string(PLAY_FRAMES), "unpaced"});
            if (!g.count("vmhwm_kib") || !b.count("vmhwm_kib")) {
                state.SkipWithError(g.empty() ? "game_frames failed" : "anchor_window failed");
                return;
            }
            game.push_back(g["vmhwm_kib"] / 1024.0);
            bare.push_back(b["vmhwm_kib"] / 1024.0);
            state.counters["games"] = g["games"];
        }
    }
    benchmeasure::reportAnchored(state, benchmeasure::median(game), benchmeasure::median(bare), GOAL,
                                 "VmHWM MiB after 600 play frames, median of fresh processes");
}
// One iteration holds every round; the time shown is theirs together.
BENCHMARK(BM_PeakMemoryAfterPlay)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
