/* anchor_window: the bare SDL2 + OpenGL program the window benchmarks hold the library and
 * the game against. A window of the game's size with the library's GL attributes, and frames
 * of a clear and a swap (mode "clear") or of the line workload drawn with one client-array
 * glDrawArrays of every segment plus the rectangle (mode "lines"). Paced frames sleep out
 * the rest of 16 ms as the library's loop does. After its frames it prints one line
 * "figures cpu_s_per_frame=... vmhwm_kib=..."; the CPU is the whole process's (every thread,
 * Mesa's llvmpipe threads among them), counted over the measured frames only.
 * usage: anchor_window clear|lines <frames> paced|unpaced
 */
#include "process_figures.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { WINDOW_W = 800, WINDOW_H = 480, FRAME_MS = 16, WARMUP_FRAMES = 60 };
/* The line workload, shared with bench/lines.cpp: polylines of 25 points moving a pixel a
 * frame, and one 200 x 24 rectangle. */
enum { POLYLINES = 65, SEGMENTS = 24, VERTICES = POLYLINES * SEGMENTS * 2 };

typedef struct {
    SDL_Window *window;
    int lines;   /* mode "lines" */
    int paced;   /* sleep out the frame as the library's loop does */
    Uint32 time; /* end of the previous frame */
    int shift;   /* how far the picture has moved */
    GLfloat vertex[VERTICES * 2];
} ANCHOR;

/* The attributes and flags the library's window is made with, so the two differ only in
 * what runs on them. */
static int windowOpen(ANCHOR *a) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 0;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    a->window = SDL_CreateWindow("anchor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, WINDOW_W, WINDOW_H,
                                 SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!a->window || !SDL_GL_CreateContext(a->window))
        return 0;
    /* Paced, the display's sync is asked for as the game asks for it (where it is missing the
     * frame is paced here); unpaced, the window swaps as the library's does by default. */
    if (!a->paced || (SDL_GL_SetSwapInterval(-1) != 0 && SDL_GL_SetSwapInterval(1) != 0))
        SDL_GL_SetSwapInterval(0);
    glViewport(0, 0, WINDOW_W, WINDOW_H);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    a->time = SDL_GetTicks();
    return 1;
}

/* Window pixels to GL units, as the library's buffers store them. */
static GLfloat glX(int x) {
    return (GLfloat)x * (2.0f / WINDOW_W) - 1.0f;
}

static GLfloat glY(int y) {
    return 1.0f - (GLfloat)y * (2.0f / WINDOW_H);
}

static void linesMove(ANCHOR *a) {
    GLfloat *v = a->vertex;
    for (int p = 0; p < POLYLINES; p++)
        for (int s = 0; s < SEGMENTS; s++) {
            int x = (p * 97 + s * 9 - a->shift) % 900 - 50;
            int y = 40 + (p * 53) % 400;
            *v++ = glX(x);
            *v++ = glY(y + (s * 7) % 20);
            *v++ = glX(x + 9);
            *v++ = glY(y + ((s + 1) * 7) % 20);
        }
    a->shift++;
}

static void linesDraw(const ANCHOR *a) {
    static const int rect[6][2] = {{0, 0}, {200, 0}, {200, 24}, {0, 0}, {200, 24}, {0, 24}};
    GLfloat corners[12];
    for (int i = 0; i < 6; i++) {
        corners[2 * i] = glX(rect[i][0]);
        corners[2 * i + 1] = glY(rect[i][1]);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glVertexPointer(2, GL_FLOAT, 0, a->vertex);
    glDrawArrays(GL_LINES, 0, VERTICES);
    glVertexPointer(2, GL_FLOAT, 0, corners);
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

/* The library's loop: the swap, the clear for the next picture, the events, then the sleep
 * that fills the frame to 16 ms (a sleep may end a tick early, so the rest is slept again). */
static void frameEnd(ANCHOR *a) {
    SDL_GL_SwapWindow(a->window);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    Uint32 now = SDL_GetTicks();
    while (a->paced && (int)(now - a->time) < FRAME_MS) {
        SDL_Delay(FRAME_MS - (now - a->time));
        now = SDL_GetTicks();
    }
    a->time = now;
}

static void frame(ANCHOR *a) {
    if (a->lines) {
        linesMove(a);
        linesDraw(a);
    }
    frameEnd(a);
}

int main(int argc, char **argv) {
    static ANCHOR a;
    int frames = argc == 4 ? atoi(argv[2]) : 0;
    if (frames <= 0 || (strcmp(argv[1], "clear") != 0 && strcmp(argv[1], "lines") != 0)) {
        fprintf(stderr, "usage: anchor_window clear|lines <frames> paced|unpaced\n");
        return 2;
    }
    a.lines = strcmp(argv[1], "lines") == 0;
    a.paced = strcmp(argv[3], "paced") == 0;
    if (!windowOpen(&a)) {
        fprintf(stderr, "anchor_window: no GL window: %s\n", SDL_GetError());
        return 1;
    }
    for (int i = 0; i < WARMUP_FRAMES; i++)
        frame(&a);
    double start = processCpuSeconds();
    for (int i = 0; i < frames; i++)
        frame(&a);
    double cpu = processCpuSeconds() - start;
    printf("figures cpu_s_per_frame=%.9f vmhwm_kib=%ld\n", cpu / frames, vmHwmKib());
    fflush(stdout);
    /* No SDL_Quit: closing the display here now and then never returns (Mesa 22.3's llvmpipe
     * waits at exit for a rasterizer thread that waits for one already gone), and the
     * benchmark waiting for this program's end would then lose its figures. The figures are
     * out, and the server drops the window with the connection. */
    _exit(0);
}
