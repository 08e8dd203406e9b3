/* first_swap_shim: preloaded (LD_PRELOAD) into a program to end it at its first buffer swap,
 * the moment its first picture is handed to the window system. It wraps SDL_GL_SwapWindow:
 * the real swap runs first, then one line goes to standard output,
 * "figures first_swap_ns=<CLOCK_MONOTONIC> cpu_s=<process CPU> vmhwm_kib=<peak resident>",
 * and the process ends with _exit, so no exit handler of the program adds to what is measured.
 * The same shim stops the game and the bare window alike; neither is changed for it.
 */
#define _GNU_SOURCE
#include "process_figures.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef struct SDL_Window SDL_Window;
typedef void (*SWAP)(SDL_Window *);

void SDL_GL_SwapWindow(SDL_Window *window) {
    SWAP real = (SWAP)dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    if (real)
        real(window);
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    double cpu = processCpuSeconds();
    char line[160];
    int n = snprintf(line, sizeof line, "figures first_swap_ns=%lld cpu_s=%.6f vmhwm_kib=%ld\n",
                     (long long)now.tv_sec * 1000000000LL + now.tv_nsec, cpu, vmHwmKib());
    /* Straight to the descriptor: the program's own stdio buffer is never flushed. */
    if (n > 0 && write(STDOUT_FILENO, line, (size_t)n) < 0)
        _exit(3);
    _exit(real ? 0 : 4);
}
