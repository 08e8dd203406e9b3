// Start-up: from the exec of the real game executable of this build to its first buffer swap
// (its first menu frame), against a bare SDL2 GL window program (anchor_window: SDL's video,
// a GL window of the same size, a context, a clear, a swap). Both are stopped the same way:
// first_swap_shim, preloaded, wraps SDL_GL_SwapWindow, lets the real swap run, prints the
// CLOCK_MONOTONIC time (one clock for every process) with the CPU and peak memory so far,
// and ends the process. The time counted is from just before posix_spawn to that moment.
// Rounds alternate game and bare window after one unmeasured start of each (which fills
// Mesa's shader cache in the private cache directory); the medians are compared. Every
// child runs with SDL's dummy audio driver and a private HOME and XDG directories inside
// this program's temporary directory, so nothing of the user's is read or written.
#include "anchored.h"
#include "measure.h"
#include "temp_dir.h"

#include <sys/stat.h>

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int ROUNDS = 9;
constexpr double GOAL = 1.15;

struct FirstFrame {
    double ms = -1.0;  // exec to the first swap
    double cpu_ms = -1.0;
    double vmhwm_mib = -1.0;
};

// HOME and the XDG directories in this program's own temporary directory (the write and
// settings directories are there already); audio on SDL's dummy driver.
bool privateEnvironment() {
    const std::string &dir = testsupport::tempDir();
    const std::string home = dir + "/home", cache = dir + "/cache";
    for (const std::string &d : {home, cache})
        if (mkdir(d.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    return setenv("HOME", home.c_str(), 1) == 0 && setenv("XDG_CACHE_HOME", cache.c_str(), 1) == 0 &&
           setenv("SDL_AUDIODRIVER", "dummy", 1) == 0;
}

// One start of the program with the shim preloaded; the shim is named in this process's
// environment only while the child is spawned, so this process never runs with it.
FirstFrame firstFrame(const std::vector<std::string> &argv) {
    setenv("LD_PRELOAD", FIRST_SWAP_SHIM, 1);
    long long started = benchmeasure::monotonicNs();
    benchmeasure::Figures f = benchmeasure::runFigures(argv, 30000);
    unsetenv("LD_PRELOAD");
    FirstFrame first;
    if (!f.count("first_swap_ns"))
        return first;
    first.ms = static_cast<double>(static_cast<long long>(f["first_swap_ns"]) - started) / 1e6;
    first.cpu_ms = f["cpu_s"] * 1000.0;
    first.vmhwm_mib = f["vmhwm_kib"] / 1024.0;
    return first;
}

const std::vector<std::string> GAME = {QUORVANE_EXE};
const std::vector<std::string> BARE = {ANCHOR_WINDOW, "clear", "1", "paced"};

void BM_StartToFirstFrame(benchmark::State &state) {
    if (!privateEnvironment()) {
        state.SkipWithError("no private HOME");
        return;
    }
    std::vector<FirstFrame> game, bare;
    for (auto _ : state) {
        firstFrame(GAME);
        firstFrame(BARE);
        for (int round = 0; round < ROUNDS; round++) {
            game.push_back(firstFrame(GAME));
            bare.push_back(firstFrame(BARE));
            if (game.back().ms < 0 || bare.back().ms < 0) {
                state.SkipWithError(game.back().ms < 0 ? "the game did not reach its first swap"
                                                       : "the bare window did not reach its first swap");
                return;
            }
        }
        std::vector<double> ms;
        for (const FirstFrame &g : game)
            ms.push_back(g.ms / 1000.0);
        state.SetIterationTime(benchmeasure::median(ms));
    }
    auto medianOf = [](const std::vector<FirstFrame> &runs, double FirstFrame::*field) {
        std::vector<double> values;
        for (const FirstFrame &r : runs)
            values.push_back(r.*field);
        return benchmeasure::median(values);
    };
    benchmeasure::reportAnchored(state, medianOf(game, &FirstFrame::ms), medianOf(bare, &FirstFrame::ms), GOAL,
                                 "ms from exec to the first swap, median of rounds");
    state.counters["game_cpu_ms"] = medianOf(game, &FirstFrame::cpu_ms);
    state.counters["bare_cpu_ms"] = medianOf(bare, &FirstFrame::cpu_ms);
    state.counters["game_vmhwm_mib"] = medianOf(game, &FirstFrame::vmhwm_mib);
    state.counters["bare_vmhwm_mib"] = medianOf(bare, &FirstFrame::vmhwm_mib);
}
// One iteration holds every round; the time shown is the game's median start.
BENCHMARK(BM_StartToFirstFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
