// State changes: the longest frame from a key on one screen to the tenth frame of the next,
// for the changes that first build something: menu to play (F1, the first game of the run:
// the level, its enemies and the player are made), play to game over (the player falls off
// the screen; the name entry opens), menu to the settings screen (F5). The first game of a
// process is the one that costs, so every round is a fresh process (game_frames, which
// starts as the game starts and runs its loop paced as the game does) and reports its frame
// intervals. The anchor is a steady play frame of the same rounds; the goal is that no
// frame at a change passes 20 ms, so `goal` is 20 ms over the steady frame and `over_20ms`
// counts the frames past it at that change in every round. Pacing hides work below 16 ms,
// so `work_ms` gives the longest handler and renderer at the change (median of rounds).
#include "anchored.h"
#include "measure.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int ROUNDS = 5;
constexpr double LIMIT_MS = 20.0;

struct Rounds {
    std::vector<benchmeasure::Figures> play, settings;
    bool ok = false;
};

// Every round of both kinds, interleaved, made once for the three benchmarks.
const Rounds &rounds() {
    static const Rounds all = [] {
        Rounds r;
        for (int i = 0; i < ROUNDS; i++) {
            r.play.push_back(benchmeasure::runFigures({GAME_FRAMES, "play"}));
            r.settings.push_back(benchmeasure::runFigures({GAME_FRAMES, "settings"}));
            if (r.play.back().empty() || r.settings.back().empty())
                return r;
        }
        r.ok = true;
        return r;
    }();
    return all;
}

std::vector<double> valuesOf(const std::vector<benchmeasure::Figures> &runs, const std::string &key) {
    std::vector<double> values;
    for (const benchmeasure::Figures &f : runs)
        if (auto it = f.find(key); it != f.end() && it->second >= 0)
            values.push_back(it->second);
    return values;
}

void reportChange(benchmark::State &state, const std::vector<benchmeasure::Figures> &runs, const std::string &key) {
    if (!rounds().ok) {
        state.SkipWithError("a round of game_frames failed");
        return;
    }
    std::vector<double> worst = valuesOf(runs, key + "_ms");
    if (worst.empty()) {
        state.SkipWithError("the change never came");
        return;
    }
    double figure = benchmeasure::median(worst);
    double steady = benchmeasure::median(valuesOf(rounds().play, "steady_ms"));
    for (auto _ : state)
        state.SetIterationTime(figure / 1000.0);
    benchmeasure::reportAnchored(state, figure, steady, steady > 0 ? LIMIT_MS / steady : 0.0,
                                 "longest frame ms at the change / steady play frame, median of fresh processes");
    state.counters["worst_of_rounds_ms"] = *std::max_element(worst.begin(), worst.end());
    std::vector<double> over = valuesOf(runs, key + "_over");
    double total = 0;
    for (double n : over)
        total += n;
    state.counters["over_20ms"] = total;
    state.counters["work_ms"] = benchmeasure::median(valuesOf(runs, key + "_work_ms"));
}

void BM_MenuToPlay(benchmark::State &state) {
    reportChange(state, rounds().play, "menu_to_play");
}
BENCHMARK(BM_MenuToPlay)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlayToGameOver(benchmark::State &state) {
    reportChange(state, rounds().play, "play_to_gameover");
}
BENCHMARK(BM_PlayToGameOver)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MenuToSettings(benchmark::State &state) {
    reportChange(state, rounds().settings, "menu_to_settings");
}
BENCHMARK(BM_MenuToSettings)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
