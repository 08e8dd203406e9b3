// Audio costs: one 512-frame mix with all 16 slots playing decoded stereo sounds, at unity
// and at lowered master and effects volumes (and a count of allocations made during mixes,
// which must stay 0), rendering one second of music.mod in mono, and decoding one second of
// an effect from its Vorbis file.
#include "audio.h"
#include "kelvo.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<long> allocations{0};

}  // namespace

void *operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept {
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}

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

// All 16 slots mixed as effects, with the master and effects volumes at `volume`.
void mix16Slots(benchmark::State &state, int volume) {
    std::vector<int16_t> scratch(AUDIO_BUFFER_SAMPLES), out(1024);
    std::vector<int32_t> acc(AUDIO_BUFFER_SAMPLES);
    // Ten seconds of stereo, so no slot runs out while timing.
    std::vector<int16_t> pcm(2 * 441000);
    for (size_t i = 0; i < pcm.size(); i++)
        pcm[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
    AUDIO_HANDLE sound{};
    sound.type = AUDIO_TYPE_STREAMED;
    sound.channels = 2;
    sound.data = reinterpret_cast<unsigned char *>(pcm.data());
    sound.size = static_cast<unsigned int>(pcm.size() * 2);

    AUDIO audio{};
    audio.scratchbuf = scratch.data();
    audio.samplebuf = acc.data();
    audioSlotsReset(&audio);
    audio.compression = 1;
    audio.compression_enabled = 1;
    audioVolumeSet(&audio, AUDIO_KIND_MASTER, volume);
    audioVolumeSet(&audio, AUDIO_KIND_EFFECTS, volume);
    auto restart = [&] {
        for (int i = 0; i < AUDIO_PLAYBACK_CHANNELS; i++) {
            AUDIO_PLAYBACK_CHANNEL &c = audio.playback_chan[i];
            c.lvol = 100;
            c.rvol = 90;
            c.kind = AUDIO_KIND_EFFECTS;
            c.pos = i * 4096;
            c.res = &sound;
            c.key = static_cast<uint32_t>(i);
        }
    };
    restart();
    long mixes = 0;
    const long before = allocations.load();
    for (auto _ : state) {
        audioDecodeMixNew(&audio, 512, out.data());
        benchmark::DoNotOptimize(out.data());
        if (++mixes % 800 == 0) {
            state.PauseTiming();
            restart();
            state.ResumeTiming();
        }
    }
    state.counters["allocations"] = static_cast<double>(allocations.load() - before);
}

void BM_Mix16DecodedStereoSlots(benchmark::State &state) {
    mix16Slots(state, AUDIO_VOLUME_UNITY);
}
BENCHMARK(BM_Mix16DecodedStereoSlots);

// Lowered volumes cost nothing per sample: they are folded into each slot's volumes.
void BM_Mix16DecodedStereoSlotsAtHalfVolume(benchmark::State &state) {
    mix16Slots(state, 64);
}
BENCHMARK(BM_Mix16DecodedStereoSlotsAtHalfVolume);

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
