// anchored: the counters every benchmark with an anchor reports, so scripts/bench.sh can
// print one table for all of them: `figure` and `anchor` (in the unit the label names),
// `ratio` (figure / anchor, both from the same run) and `goal` (the ratio aimed at; lower
// is better).
#pragma once

#include <benchmark/benchmark.h>

#include <string>

namespace benchmeasure {

inline void reportAnchored(benchmark::State &state, double figure, double anchor, double goal,
                           const std::string &unit) {
    state.counters["figure"] = figure;
    state.counters["anchor"] = anchor;
    state.counters["ratio"] = anchor > 0.0 ? figure / anchor : 0.0;
    state.counters["goal"] = goal;
    state.SetLabel(unit);
}

}  // namespace benchmeasure
