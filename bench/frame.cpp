// The per-frame work of the library's core that does not wait on the display: draining a
// burst of input events through the key map, the sine look-ups the game makes per object,
// and walking UTF-8 text.
#include "hov.h"
#include "input_support.h"
#include "kelvo.h"
#include "utf8.h"

#include <benchmark/benchmark.h>

namespace {

void ensureStarted() {
    static bool started = kl_init_partial("rididoda-bench") != nullptr;
    if (!started)
        std::abort();
}

void BM_InputPoll64Events(benchmark::State &state) {
    ensureStarted();
    for (auto _ : state) {
        for (unsigned int i = 0; i < 32; i++) {
            testsupport::pushKey(HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_a + (i % 26));
            testsupport::pushKey(HOV_EVENT_TYPE_KEYUP, HOV_KEY_a + (i % 26));
        }
        inputPoll();
        kl_key_raw_clear();
        benchmark::DoNotOptimize(kl_keys_get());
    }
}
BENCHMARK(BM_InputPoll64Events);

void BM_Sine1000Angles(benchmark::State &state) {
    ensureStarted();
    for (auto _ : state) {
        int sum = 0;
        for (int angle = -500; angle < 500; angle++)
            sum += kl_util_sin(angle * 7);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Sine1000Angles);

void BM_Utf8Walk(benchmark::State &state) {
    const char *text = "Sp\xC3\xA4te Gr\xC3\xBC\xC3\x9F"
                       "e \xE2\x88\xA8 vector lines, 1234567890 \xF0\x9F\x98\x80";
    for (auto _ : state)
        benchmark::DoNotOptimize(utf8GetGlyphsInString(text));
}
BENCHMARK(BM_Utf8Walk);

}  // namespace
