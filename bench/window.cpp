// Window benchmarks, with the library's real window (run under Xvfb): the cost of one frame
// of a play-like picture (65 polylines of 24 segments moving a pixel a frame, one filled
// rectangle) drawn at a logical 800 x 480 into windows of 800 x 480 and 1600 x 960; and the
// pacing of kl_loop, as the intervals between frames (median and 99th percentile).
#include "kelvo.h"
#include "render_gl.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr int POLYLINES = 65, SEGMENTS = 24;

bool window() {
    static bool open = [] {
        if (!kl_init_custom("rididoda bench", 800, 480, 0, "rididoda-bench", nullptr))
            return false;
        return kl_video_logical_size_set(800, 480) == 0;
    }();
    return open;
}

// Runs frames until the window system has given the drawable its size.
bool windowSized(int w, int h) {
    kl_video_window_size_set(w, h);
    for (int i = 0; i < 200; i++) {
        kl_loop();
        int dw = 0, dh = 0;
        kl_video_drawable_get(nullptr, nullptr, &dw, &dh, nullptr);
        if (dw == w && dh == h)
            return true;
    }
    return false;
}

struct Picture {
    std::vector<KELVO_LINE *> lines;
    KELVO_RECT *bar = nullptr;

    Picture() {
        for (int i = 0; i < POLYLINES; i++)
            lines.push_back(kl_render_line_new(SEGMENTS, 1));
        bar = kl_render_rect_new(1);
        kl_render_rect_move(bar, 0, 0, 0, 200, 24);
    }
    ~Picture() {
        for (KELVO_LINE *l : lines)
            kl_render_line_free(l);
        kl_render_rect_free(bar);
    }
    void move(int shift) {
        for (int p = 0; p < POLYLINES; p++)
            for (int s = 0; s < SEGMENTS; s++) {
                int x = (p * 97 + s * 9 - shift) % 900 - 50;
                int y = 40 + (p * 53) % 400;
                kl_render_line_move(lines[static_cast<size_t>(p)], static_cast<unsigned int>(s), x, y + (s * 7) % 20,
                                    x + 9, y + ((s + 1) * 7) % 20);
            }
    }
    void draw() {
        kl_render_begin();
        for (KELVO_LINE *l : lines)
            kl_render_line_draw(l, -1);
        kl_render_rect_draw(bar, -1);
        kl_render_end();
    }
};

// One frame's drawing and its completion by the renderer, without the pacing sleep: the
// swap and clear are timed with it.
void BM_PlayPictureFrame(benchmark::State &state) {
    const int w = static_cast<int>(state.range(0)), h = w * 480 / 800;
    if (!window() || !windowSized(w, h)) {
        state.SkipWithError("no window of that size");
        return;
    }
    Picture picture;
    int shift = 0;
    for (auto _ : state) {
        picture.move(shift++);
        picture.draw();
        videoSwapBuffers();
        videoClearScreen();
        glFinish();
    }
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
}
BENCHMARK(BM_PlayPictureFrame)->Arg(800)->Arg(1600)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The intervals between the ends of kl_loop over 300 frames of a light picture: the loop's
// own pacing (16 ms) where the display offers no sync, as on the test display.
void BM_FramePacing(benchmark::State &state) {
    if (!window() || !windowSized(800, 480)) {
        state.SkipWithError("no window");
        return;
    }
    const int sync = kl_video_vsync_set(1);
    Picture picture;
    std::vector<double> intervals;
    for (auto _ : state) {
        intervals.clear();
        auto last = std::chrono::steady_clock::now();
        for (int i = 0; i < 300; i++) {
            picture.move(i);
            picture.draw();
            kl_loop();
            auto now = std::chrono::steady_clock::now();
            intervals.push_back(std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        }
    }
    std::sort(intervals.begin(), intervals.end());
    state.counters["median_ms"] = intervals[intervals.size() / 2];
    state.counters["p99_ms"] = intervals[intervals.size() * 99 / 100];
    state.counters["max_ms"] = intervals.back();
    state.counters["vsync"] = sync;
    kl_video_vsync_set(0);
}
BENCHMARK(BM_FramePacing)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
