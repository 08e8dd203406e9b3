// report: the one way the library says a failure. The line goes to standard error as it is
// and stays the calling thread's last failure, for a program that would rather show it than
// have it scroll by in a terminal.
#include "hov.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t REPORT_MAX = 512;  // longer lines are kept cut; the printed one is whole
thread_local char last_report[REPORT_MAX];

}  // namespace

void hov_report(const char *format, ...) {
    va_list args, copy;
    va_start(args, format);
    va_copy(copy, args);
    std::vfprintf(stderr, format, args);
    std::vsnprintf(last_report, sizeof last_report, format, copy);
    va_end(copy);
    va_end(args);
    size_t len = std::strlen(last_report);
    if (len > 0 && last_report[len - 1] == '\n')
        last_report[len - 1] = '\0';
}

const char *hov_report_last() {
    return last_report;
}

void hov_report_clear() {
    last_report[0] = '\0';
}
