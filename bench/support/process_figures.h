/* process_figures: what a benchmark or its helper programs (C and C++ alike) read of their own
 * process: the CPU time of every thread, ended ones too (getrusage), and the peak resident
 * size (VmHWM). */
#ifndef PROCESS_FIGURES_H
#define PROCESS_FIGURES_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

static inline double processCpuSeconds(void) {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (double)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

/* VmHWM from /proc/self/status; -1 when it cannot be read. */
static inline long vmHwmKib(void) {
    FILE *f = fopen("/proc/self/status", "r");
    char line[256];
    long kib = -1;
    while (f && fgets(line, sizeof line, f))
        if (strncmp(line, "VmHWM:", 6) == 0)
            kib = strtol(line + 6, NULL, 10);
    if (f)
        fclose(f);
    return kib;
}

#endif
