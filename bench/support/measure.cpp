// measure: medians, the monotonic clock, and figures read back from helper programs run
// without a shell; process CPU and VmHWM come from process_figures.h.
#include "measure.h"

#include "process.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

namespace benchmeasure {

// Supplies a clock, a median and a one-line text format that carries figures between processes. A
// helper prints its map with printFigures; runFigures runs the helper and has figuresOf parse the
// output back into a map. An empty map is the only sign of failure, so callers must test for it.
long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    size_t mid = values.size() / 2;
    // For 4, 1, 3, 2 the sorted middle pair is 2 and 3, giving 2.5.
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

Figures figuresOf(const std::string &output) {
    Figures figures;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("figures ", 0) != 0)
            continue;
        // A later figures line replaces the earlier one whole; keys are not merged.
        figures.clear();
        std::istringstream words(line.substr(8));
        for (std::string word; words >> word;)
            if (size_t eq = word.find('='); eq != std::string::npos && eq > 0)
                figures[word.substr(0, eq)] = std::strtod(word.c_str() + eq + 1, nullptr);
    }
    return figures;
}

void printFigures(const Figures &figures) {
    std::printf("figures");
    for (const auto &[key, value] : figures)
        std::printf(" %s=%.9g", key.c_str(), value);
    std::printf("\n");
    std::fflush(stdout);
}

Figures runFigures(const std::vector<std::string> &argv, int timeout_ms) {
    testsupport::RunResult result = testsupport::run(argv, false, timeout_ms);
    // A nonzero status discards the output, even if figures were printed.
    if (result.status != 0)
        return {};
    return figuresOf(result.output);
}

}  // namespace benchmeasure
