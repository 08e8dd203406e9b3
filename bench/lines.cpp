// The line workload: 65 polylines of 25 points moving a pixel a frame and one 200 x 24
// rectangle in an 800 x 480 window, drawn through the library's render buffers (a line
// buffer per polyline, a rectangle buffer) with a swap per frame, against the same picture
// drawn by a bare GL program (anchor_window lines) with one client-array glDrawArrays of all
// segments plus the rectangle. Both run unpaced (the sleep would only add noise) and swap
// and clear as the library's loop does; measured is the process CPU per frame (every
// thread, Mesa's llvmpipe threads among them), in interleaved rounds of the same run.
#include "anchored.h"
#include "input.h"
#include "kelvo.h"
#include "measure.h"
#include "render.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int POLYLINES = 65, SEGMENTS = 24;  // as anchor_window draws them
constexpr int ROUNDS = 5, ROUND_FRAMES = 600, WARMUP_FRAMES = 60;
constexpr double GOAL = 1.03;

struct Picture {
    std::vector<KELVO_LINE *> lines;
    KELVO_RECT *bar = nullptr;
    int shift = 0;
};

Picture pictureNew() {
    Picture p;
    for (int i = 0; i < POLYLINES; i++)
        p.lines.push_back(kl_render_line_new(SEGMENTS, 1));
    p.bar = kl_render_rect_new(1);
    kl_render_rect_move(p.bar, 0, 0, 0, 200, 24);
    return p;
}

void pictureFree(Picture &p) {
    for (KELVO_LINE *l : p.lines)
        kl_render_line_free(l);
    kl_render_rect_free(p.bar);
}

void pictureMove(Picture &picture) {
    for (int p = 0; p < POLYLINES; p++)
        for (int s = 0; s < SEGMENTS; s++) {
            int x = (p * 97 + s * 9 - picture.shift) % 900 - 50;
            int y = 40 + (p * 53) % 400;
            kl_render_line_move(picture.lines[static_cast<size_t>(p)], static_cast<unsigned int>(s), x,
                                y + (s * 7) % 20, x + 9, y + ((s + 1) * 7) % 20);
        }
    picture.shift++;
}

// The frame: the picture moved and drawn, then the loop's swap, clear and input poll
// without its pacing sleep.
void frame(Picture &picture) {
    pictureMove(picture);
    kl_render_begin();
    for (KELVO_LINE *l : picture.lines)
        kl_render_line_draw(l, -1);
    kl_render_rect_draw(picture.bar, -1);
    kl_render_end();
    videoSwapBuffers();
    videoViewportUpdate();
    videoClearScreen();
    inputPoll();
}

double libraryRound(Picture &picture) {
    double start = benchmeasure::processCpuSeconds();
    for (int i = 0; i < ROUND_FRAMES; i++)
        frame(picture);
    return (benchmeasure::processCpuSeconds() - start) / ROUND_FRAMES;
}

double anchorRound() {
    benchmeasure::Figures f =
        benchmeasure::runFigures({ANCHOR_WINDOW, "lines", std::to_string(ROUND_FRAMES), "unpaced"});
    return f.count("cpu_s_per_frame") ? f["cpu_s_per_frame"] : -1.0;
}

void BM_LineWorkload(benchmark::State &state) {
    if (!kl_init_custom("rididoda lines", 800, 480, 0, "rididoda-bench", nullptr) ||
        kl_video_logical_size_set(800, 480) != 0) {
        state.SkipWithError("no window");
        return;
    }
    Picture picture = pictureNew();
    for (int i = 0; i < WARMUP_FRAMES; i++)
        frame(picture);
    std::vector<double> library, bare;
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; round++) {
            library.push_back(libraryRound(picture));
            bare.push_back(anchorRound());
            if (bare.back() < 0) {
                state.SkipWithError("the one-draw program (anchor_window) failed");
                pictureFree(picture);
                return;
            }
        }
        state.SetIterationTime(benchmeasure::median(library));
    }
    pictureFree(picture);
    benchmeasure::reportAnchored(state, benchmeasure::median(library) * 1000.0, benchmeasure::median(bare) * 1000.0,
                                 GOAL, "process CPU ms per unpaced frame, median of rounds");
}
// One iteration holds every round; the time shown is the library's median frame.
BENCHMARK(BM_LineWorkload)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
