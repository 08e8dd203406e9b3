// Audio costs of the game's own sounds: rendering one second of music.mod in mono, and
// decoding one second of an effect from its Vorbis file as a streamed playback does. The
// mixer and whole Vorbis loads are measured against their peers in audio_peers.cpp.
#include "audio.h"
#include "kelvo.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The game's data as the build writes it: <build>/data beside <build>/bench.
std::string dataFile(const char *name) {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "data" / name).string();
}

// The loaders read through the file layer, so the library is started (on the dummy device).
bool started() {
    static const bool ok = [] {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        return kl_init_partial("rididoda-bench") != nullptr;
    }();
    return ok;
}

void BM_RenderOneSecondOfMusicMono(benchmark::State &state) {
    if (!started()) {
        state.SkipWithError("the library did not start");
        return;
    }
    AUDIO_HANDLE *music = audioOpenTracked(dataFile("music.mod").c_str(), 1, 1);
    if (!music) {
        state.SkipWithError("music.mod not found (build the data first)");
        return;
    }
    std::vector<int16_t> second(44100);
    for (auto _ : state) {
        AUDIO_HANDLE *pb = audioPlay(music, 0, 0);
        const int bytes = audioDecode(pb, second.data(), 88200, 0);
        benchmark::DoNotOptimize(bytes);
        audioUnload(pb);
    }
    audioResourceRelease(music);
}
BENCHMARK(BM_RenderOneSecondOfMusicMono)->Unit(benchmark::kMillisecond);

void BM_DecodeOneSecondOfAnEffect(benchmark::State &state) {
    if (!started()) {
        state.SkipWithError("the library did not start");
        return;
    }
    AUDIO_HANDLE *effect = audioOpenStreamed(dataFile("explosion.ogg").c_str(), 1, 2);
    if (!effect) {
        state.SkipWithError("explosion.ogg not found (build the data first)");
        return;
    }
    std::vector<int16_t> second(2 * 44100);
    for (auto _ : state) {
        AUDIO_HANDLE *pb = audioPlay(effect, 0, 0);
        const int bytes = audioDecode(pb, second.data(), 176400, 0);
        benchmark::DoNotOptimize(bytes);
        audioUnload(pb);
    }
    audioResourceRelease(effect);
}
BENCHMARK(BM_DecodeOneSecondOfAnEffect)->Unit(benchmark::kMillisecond);

}  // namespace
