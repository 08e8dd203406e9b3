// measure: what the anchored benchmarks and their helper programs share: the CPU of the
// whole process (every thread: the game's, Mesa's llvmpipe threads, the audio thread), its
// peak resident memory, medians over interleaved rounds, and helper programs run as children
// whose one line of figures ("figures key=value ...") is read back.
#pragma once

#include "process_figures.h"

#include <map>
#include <string>
#include <vector>

namespace benchmeasure {

using Figures = std::map<std::string, double>;

// The process's CPU of every thread and its peak resident set, as the helper programs in C
// read them.
using ::processCpuSeconds;
using ::vmHwmKib;

// CLOCK_MONOTONIC in nanoseconds: one clock for this process and its children.
long long monotonicNs();

// The middle value (the mean of the middle two for an even count); 0 for none.
double median(std::vector<double> values);

// The figures of the last line starting "figures " in a program's output; empty when none.
Figures figuresOf(const std::string &output);

// Prints a line of figures on standard output, as the helper programs report.
void printFigures(const Figures &figures);

// Runs a helper program (an argument vector, no shell) and reads its figures; empty when it
// failed, printed none, or had not ended within the time.
Figures runFigures(const std::vector<std::string> &argv, int timeout_ms = 120000);

}  // namespace benchmeasure
