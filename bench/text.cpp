// Text benchmarks, with the library's real window (run under Xvfb): resetting and refilling a
// 600-glyph surface whose glyphs are all cached, as the highscore screen does every frame, and
// drawing it. The refill is checked to rasterise nothing and allocate nothing: every malloc
// made by this program's code (the library is linked in statically) on the main thread is
// counted while it runs, except in sanitizer builds, which own malloc.
#include "kelvo.h"
#include "text.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <climits>
#include <string>
#include <pthread.h>
#include <unistd.h>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define RIDIDODA_COUNTING_ALLOCATIONS 1

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" char __executable_start, etext;

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
pthread_t main_thread = pthread_self();

void countFrom(const void *caller) {
    if (counting && caller >= &__executable_start && caller < &etext && pthread_equal(pthread_self(), main_thread))
        allocations++;
}
}  // namespace

extern "C" void *malloc(size_t size) {
    countFrom(__builtin_return_address(0));
    return __libc_malloc(size);
}

extern "C" void *calloc(size_t n, size_t size) {
    countFrom(__builtin_return_address(0));
    return __libc_calloc(n, size);
}

extern "C" void *realloc(void *p, size_t size) {
    countFrom(__builtin_return_address(0));
    return __libc_realloc(p, size);
}
#endif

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
    allocations = 0;
    counting = true;
#endif
    for (auto _ : state) {
        textResetSurface(s);
        textSurfaceAppendString(s, tableText().c_str());
        benchmark::DoNotOptimize(s->index);
    }
#ifdef RIDIDODA_COUNTING_ALLOCATIONS
    counting = false;
    state.counters["allocations"] = static_cast<double>(allocations.load());
    if (allocations.load() != 0)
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
