// Text benchmarks, with the library's real window (run under Xvfb): resetting and refilling a
// 600-glyph surface whose glyphs are all cached, as the highscore screen does every frame, and
// drawing it. The refill is checked to rasterise nothing and allocate nothing: every malloc
// and new made by this program's code on the main thread is counted while it runs, except in
// sanitizer builds, which own malloc.
#include "alloc_count.h"
#include "kelvo.h"
#include "render_gl.h"
#include "text.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <string>
#include <unistd.h>

namespace {

constexpr int GLYPHS = 600;

bool window() {
    static bool open = kl_init_custom("rididoda bench", 800, 480, 0, "rididoda-bench", nullptr) != nullptr;
    return open;
}

// The game's body font, from the data directory beside this program's directory.
TEXT_FONT *font() {
    static TEXT_FONT *f = [] {
        char exe[PATH_MAX] = {};
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string("./x");
        dir = dir.substr(0, dir.rfind('/'));
        return textLoadFont((dir + "/../data/vectroid.ttf").c_str(), 32, 512, 512);
    }();
    return f;
}

// A highscore table's worth of text: 600 visible characters over several lines.
const std::string &tableText() {
    static const std::string text = [] {
        std::string t;
        int visible = 0;
        for (int row = 0; visible < GLYPHS; row++) {
            std::string line = std::to_string(row % 5 + 1) + ". PLAYER" + std::to_string(row) + " ....... " +
                               std::to_string(123450 + row * 7919) + "\n";
            for (char c : line) {
                if (visible == GLYPHS)
                    break;
                t += c;
                visible += c != ' ' && c != '\n';
            }
        }
        return t;
    }();
    return text;
}

int cachedGlyphs() {
    int n = 0;
    for (const TEXT_FONT_CACHE *p = font()->cache; p; p = p->next)
        for (const TEXT_FONT_GLYPH *g = p->glyph; g; g = g->next)
            n++;
    return n;
}

TEXT_SURFACE *filledSurface() {
    auto *s = static_cast<TEXT_SURFACE *>(textMakeRenderSurface(GLYPHS, font(), 760, 20, 10, NORMAL));
    textSurfaceAppendString(s, tableText().c_str());
    return s;
}

void BM_TextSurfaceRefill(benchmark::State &state) {
    if (!window() || !font()) {
        state.SkipWithError("no window or no font");
        return;
    }
    TEXT_SURFACE *s = filledSurface();  // caches every glyph
    const int glyphs = cachedGlyphs();
#ifdef RIDIDODA_COUNTING_ALLOCATIONS
    testsupport::alloc_count = 0;
    testsupport::alloc_counting = true;
#endif
    for (auto _ : state) {
        textResetSurface(s);
        textSurfaceAppendString(s, tableText().c_str());
        benchmark::DoNotOptimize(s->index);
    }
#ifdef RIDIDODA_COUNTING_ALLOCATIONS
    testsupport::alloc_counting = false;
    state.counters["allocations"] = static_cast<double>(testsupport::alloc_count.load());
    if (testsupport::alloc_count.load() != 0)
        state.SkipWithError("refilling allocated");
#endif
    state.counters["rasterised"] = cachedGlyphs() - glyphs;
    if (cachedGlyphs() != glyphs)
        state.SkipWithError("refilling rasterised glyphs");
    if (s->index != GLYPHS)
        state.SkipWithError("the surface did not take all 600 glyphs");
    state.SetItemsProcessed(state.iterations() * GLYPHS);
    textSurfaceDestroy(s);
}
BENCHMARK(BM_TextSurfaceRefill)->Unit(benchmark::kMicrosecond);

void BM_TextSurfaceDraw(benchmark::State &state) {
    if (!window() || !font()) {
        state.SkipWithError("no window or no font");
        return;
    }
    TEXT_SURFACE *s = filledSurface();
    kl_render_blend_enable();
    kl_render_begin();
    for (auto _ : state) {
        textRender(s);
        glFinish();
    }
    kl_render_end();
    state.SetItemsProcessed(state.iterations() * GLYPHS);
    textSurfaceDestroy(s);
}
BENCHMARK(BM_TextSurfaceDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
