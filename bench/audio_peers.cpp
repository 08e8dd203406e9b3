// Audio against its peers, each anchor measured in this same process. The mixer: 16 slots
// (one mono module at the game's music volume 96, fifteen stereo effects at its effects
// volume 127) restarted whenever they run out, as play restarts them, loud enough for the
// compressor to work, and quiet enough for it to stay idle. The anchor is SDL_mixer mixing
// the same sounds at the same volumes on 16 looping channels on SDL's dummy device: the
// thread CPU time (CLOCK_THREAD_CPUTIME_ID) from its music hook, which its callback calls
// first, to its post-mix hook, which it calls last, is its mix of one 512-frame buffer.
// `ratio` is our mix, timed with the same clock in batches of 64 back to back (median
// batch), over SDL_mixer's median callback. Since the device wakes a callback every 11.6 ms
// with cold caches, our mixer is also run as the library runs it, audioMix in a dummy
// device's callback, taking turns with SDL_mixer (20 buffers a turn, five turns each):
// `callback_ratio` compares the two callbacks like for like. A Vorbis load (the file read
// through the file layer and decoded whole) against stb_vorbis_decode_memory over the same
// file's bytes, in alternating rounds, medians compared. Each reports `goal`, the ratio it
// must stay under.
#include "audio.h"
#include "kelvo.h"
#include "temp_dir.h"
#include "vorbis_write.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>
#include <stb_vorbis.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <thread>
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

constexpr int MIX_FRAMES = 512;
constexpr int SLOTS = AUDIO_PLAYBACK_CHANNELS;
constexpr int MUSIC_VOLUME = 96;     // src/game.cpp plays the module at 96
constexpr int EFFECTS_VOLUME = 127;  // and every effect at 127
constexpr double MIX_GOAL = 0.15;
constexpr double VORBIS_GOAL = 1.05;

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// One slot's sound: a few mix buffers long, so it ends and restarts every few buffers.
// A chord of detuned saw waves plus noise; `amplitude` sets loud or quiet.
std::vector<int16_t> slotSound(int slot, int channels, int amplitude) {
    const size_t frames = static_cast<size_t>(MIX_FRAMES) * (3 + slot % 5) + 97 * static_cast<size_t>(slot);
    std::vector<int16_t> pcm(frames * static_cast<size_t>(channels));
    uint32_t seed = 12345u + static_cast<uint32_t>(slot);
    for (size_t f = 0; f < frames; f++)
        for (int c = 0; c < channels; c++) {
            seed = seed * 1664525u + 1013904223u;
            const double t = static_cast<double>(f) / AUDIO_SAMPLE_RATE;
            const double saw = std::fmod(t * (110.0 + 37.0 * slot + 3.0 * c), 1.0) * 2.0 - 1.0;
            const double noise = static_cast<double>(seed >> 16) / 32768.0 - 1.0;
            pcm[f * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<int16_t>(amplitude * (0.7 * saw + 0.3 * noise));
        }
    return pcm;
}

struct Material {
    std::vector<std::vector<int16_t>> sounds;  // slot 0 mono, the rest stereo
};

const Material &material(int amplitude) {
    static std::map<int, Material> made;
    Material &m = made[amplitude];
    if (m.sounds.empty())
        for (int slot = 0; slot < SLOTS; slot++)
            m.sounds.push_back(slotSound(slot, slot == 0 ? 1 : 2, amplitude));
    return m;
}

// Loud: sixteen sounds near -6 dB sum far past 16 bits. Quiet: their sum stays inside.
constexpr int LOUD = 16000;
constexpr int QUIET = 1500;

// ---- our mixer ---------------------------------------------------------------------------

struct Slots {
    std::vector<int16_t> scratch = std::vector<int16_t>(AUDIO_BUFFER_SAMPLES);
    std::vector<int32_t> acc = std::vector<int32_t>(AUDIO_BUFFER_SAMPLES);
    AUDIO_HANDLE sounds[SLOTS] = {};
    AUDIO audio{};

    explicit Slots(const Material &m) {
        audio.scratchbuf = scratch.data();
        audio.samplebuf = acc.data();
        audioSlotsReset(&audio);
        audio.compression = 1;
        audio.compression_enabled = 1;
        for (int slot = 0; slot < SLOTS; slot++) {
            AUDIO_HANDLE &h = sounds[slot];
            h.type = AUDIO_TYPE_STREAMED;
            h.channels = slot == 0 ? 1 : 2;
            h.kind = slot == 0 ? AUDIO_KIND_MUSIC : AUDIO_KIND_EFFECTS;
            h.data = reinterpret_cast<unsigned char *>(const_cast<int16_t *>(m.sounds[slot].data()));
            h.size = static_cast<unsigned int>(m.sounds[slot].size() * 2);
            restart(slot);
        }
    }

    // What kl_sound_play does to a slot, without the reaping and key bookkeeping.
    void restart(int slot) {
        AUDIO_PLAYBACK_CHANNEL &c = audio.playback_chan[slot];
        c.lvol = c.rvol = slot == 0 ? MUSIC_VOLUME : EFFECTS_VOLUME;
        c.kind = sounds[slot].kind;
        c.pos = 0;
        c.res = &sounds[slot];
        c.key = static_cast<uint32_t>(slot);
    }

    void restartFinished() {
        for (int slot = 0; slot < SLOTS; slot++)
            if (audio.playback_chan[slot].key == AUDIO_KEY_FREE)
                restart(slot);
    }
};

// ---- both mixers in their device callbacks ----------------------------------------------

// The buffers of one mixer's callbacks, timed from the callback's first step to its last.
// `wanted` grows by a round's worth each time the mixer gets its turn.
struct CallbackTimes {
    std::atomic<double> started{0.0};
    std::atomic<int> taken{0};
    std::atomic<int> wanted{0};
    std::atomic<bool> wrong_size{false};
    double seconds[100] = {};
};

constexpr int ROUNDS = 5;
constexpr int ROUND_BUFFERS = static_cast<int>(std::size(CallbackTimes{}.seconds)) / ROUNDS;

void SDLCALL callbackStart(void *udata, Uint8 *, int) {
    static_cast<CallbackTimes *>(udata)->started.store(threadSeconds(), std::memory_order_relaxed);
}

void SDLCALL callbackEnd(void *udata, Uint8 *, int len) {
    auto *times = static_cast<CallbackTimes *>(udata);
    const double seconds = threadSeconds() - times->started.load(std::memory_order_relaxed);
    const int i = times->taken.load(std::memory_order_relaxed);
    if (len != MIX_FRAMES * 4)
        times->wrong_size.store(true);
    if (i >= times->wanted.load(std::memory_order_relaxed))
        return;
    times->seconds[i] = seconds;
    times->taken.store(i + 1, std::memory_order_release);
}

double medianMicros(const CallbackTimes &times) {
    const int taken = times.taken.load(std::memory_order_acquire);
    if (times.wrong_size.load() || taken < times.wanted.load())
        return 0.0;
    return 1e6 * median(std::vector<double>(times.seconds, times.seconds + taken));
}

// Waits (a few seconds at most: a dummy device asks for a buffer every 11.6 ms) until the
// round's buffers are timed.
bool roundTaken(CallbackTimes &times) {
    times.wanted.fetch_add(ROUND_BUFFERS);
    for (int wait = 0; wait < 500; wait++) {
        if (times.taken.load(std::memory_order_acquire) >= times.wanted.load())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// SDL_mixer wants its chunks in the device's format: the mono sound is doubled to stereo.
std::vector<int16_t> asStereo(const std::vector<int16_t> &pcm, int channels) {
    if (channels == 2)
        return pcm;
    std::vector<int16_t> stereo(2 * pcm.size());
    for (size_t i = 0; i < pcm.size(); i++)
        stereo[2 * i] = stereo[2 * i + 1] = pcm[i];
    return stereo;
}

// One round of SDL_mixer on the dummy device: 16 looping channels at the game's volumes.
bool sdlMixerRound(const Material &m, CallbackTimes &times) {
    if (Mix_OpenAudio(AUDIO_SAMPLE_RATE, AUDIO_S16SYS, 2, MIX_FRAMES) != 0)
        return false;
    Mix_AllocateChannels(SLOTS);
    std::vector<std::vector<int16_t>> stereo;
    std::vector<Mix_Chunk *> chunks;
    for (int slot = 0; slot < SLOTS; slot++) {
        stereo.push_back(asStereo(m.sounds[slot], slot == 0 ? 1 : 2));
        chunks.push_back(Mix_QuickLoad_RAW(reinterpret_cast<Uint8 *>(stereo.back().data()),
                                           static_cast<Uint32>(stereo.back().size() * 2)));
    }
    // Its callback calls the music hook first and the post-mix hook last.
    Mix_HookMusic(callbackStart, &times);
    Mix_SetPostMix(callbackEnd, &times);
    for (int slot = 0; slot < SLOTS; slot++) {
        Mix_Volume(slot, slot == 0 ? MUSIC_VOLUME : EFFECTS_VOLUME);
        Mix_PlayChannel(slot, chunks[slot], -1);
    }
    const bool taken = roundTaken(times);
    Mix_CloseAudio();
    for (Mix_Chunk *chunk : chunks)
        Mix_FreeChunk(chunk);
    return taken;
}

// Our mixer as the library's device runs it: audioMix called by SDL on the dummy device,
// timed as SDL_mixer's callback is. Slots that ran out restart after the timing.
struct OurDevice {
    Slots *slots;
    CallbackTimes *times;
};

void SDLCALL ourCallback(void *udata, Uint8 *stream, int len) {
    auto *device = static_cast<OurDevice *>(udata);
    callbackStart(device->times, stream, len);
    audioMix(&device->slots->audio, stream, len);
    callbackEnd(device->times, stream, len);
    device->slots->restartFinished();
}

bool ourRound(Slots &slots, CallbackTimes &times) {
    OurDevice ours{&slots, &times};
    SDL_AudioSpec want{};
    want.freq = AUDIO_SAMPLE_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = MIX_FRAMES;
    want.callback = ourCallback;
    want.userdata = &ours;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device == 0)
        return false;
    SDL_PauseAudioDevice(device, 0);
    const bool taken = roundTaken(times);
    SDL_CloseAudioDevice(device);
    return taken;
}

struct Callbacks {
    double sdl_mixer_us = 0.0, ours_us = 0.0;
};

// Both mixers take turns on the dummy device (it opens once at a time), 20 buffers a turn,
// five turns each; the medians of each one's 100 buffers. Zeros when a device cannot be
// opened as asked.
Callbacks callbacksMeasured(const Material &m) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Callbacks result;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return result;
    auto theirs = std::make_unique<CallbackTimes>();
    auto ours = std::make_unique<CallbackTimes>();
    auto slots = std::make_unique<Slots>(m);
    bool ok = true;
    for (int round = 0; round < ROUNDS && ok; round++)
        ok = sdlMixerRound(m, *theirs) && ourRound(*slots, *ours);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (ok)
        result = {medianMicros(*theirs), medianMicros(*ours)};
    return result;
}

Callbacks callbacks(int amplitude) {
    static std::map<int, Callbacks> measured;
    auto found = measured.find(amplitude);
    if (found == measured.end())
        found = measured.emplace(amplitude, callbacksMeasured(material(amplitude))).first;
    return found->second;
}

void mixAgainstSdlMixer(benchmark::State &state, int amplitude) {
    const Callbacks side_by_side = callbacks(amplitude);
    if (side_by_side.sdl_mixer_us <= 0.0 || side_by_side.ours_us <= 0.0) {
        state.SkipWithError("a dummy device did not open with 512-frame buffers");
        return;
    }
    Slots slots(material(amplitude));
    std::vector<int16_t> out(2 * MIX_FRAMES);
    std::vector<double> batches;
    batches.reserve(1 << 16);  // so the loop allocates nothing of its own
    int compressed = 0, mixes = 0;
    const long before = allocations.load();
    double batch_start = threadSeconds();
    for (auto _ : state) {
        audioDecodeMixNew(&slots.audio, MIX_FRAMES, out.data());
        benchmark::DoNotOptimize(out.data());
        compressed += slots.audio.compression > 1;
        slots.restartFinished();
        if (++mixes % 64 == 0) {
            const double now = threadSeconds();
            batches.push_back((now - batch_start) / 64);
            batch_start = now;
        }
    }
    const double ours = 1e6 * median(batches);
    state.counters["allocations"] = static_cast<double>(allocations.load() - before);
    state.counters["compressed"] = mixes ? static_cast<double>(compressed) / mixes : 0.0;
    state.counters["mix_us"] = ours;
    state.counters["mix_callback_us"] = side_by_side.ours_us;
    state.counters["sdl_mixer_us"] = side_by_side.sdl_mixer_us;
    state.counters["ratio"] = ours / side_by_side.sdl_mixer_us;
    state.counters["callback_ratio"] = side_by_side.ours_us / side_by_side.sdl_mixer_us;
    state.counters["goal"] = MIX_GOAL;
}

// `compressed` is the share of buffers the compressor scaled: near 1 here.
void BM_Mix16LoudSlotsVsSdlMixer(benchmark::State &state) {
    mixAgainstSdlMixer(state, LOUD);
}
BENCHMARK(BM_Mix16LoudSlotsVsSdlMixer)->MinTime(1.0);

// The compressor idle: 0 here.
void BM_Mix16QuietSlotsVsSdlMixer(benchmark::State &state) {
    mixAgainstSdlMixer(state, QUIET);
}
BENCHMARK(BM_Mix16QuietSlotsVsSdlMixer)->MinTime(1.0);

// ---- Vorbis loading ------------------------------------------------------------------------

// Four seconds of stereo: chords, a beat and noise, much as game music and effects sound.
std::vector<int16_t> vorbisMaterial() {
    const size_t frames = 4 * AUDIO_SAMPLE_RATE;
    std::vector<int16_t> pcm(2 * frames);
    uint32_t seed = 99u;
    for (size_t f = 0; f < frames; f++) {
        const double t = static_cast<double>(f) / AUDIO_SAMPLE_RATE;
        const double beat = std::exp(-8.0 * std::fmod(t, 0.5));
        for (int c = 0; c < 2; c++) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = static_cast<double>(seed >> 16) / 32768.0 - 1.0;
            const double chord =
                std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * (277.2 + c) * t) + std::sin(2 * M_PI * 329.6 * t);
            pcm[2 * f + static_cast<size_t>(c)] = static_cast<int16_t>(6000 * chord + 4000 * beat * noise);
        }
    }
    return pcm;
}

bool startedWithFile(std::string &path, std::string &bytes) {
    static std::string file = testsupport::tempDir() + "/bench.ogg";
    static const bool ok = [] {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        return vorbiswrite::writeFile(file, vorbisMaterial(), 2, AUDIO_SAMPLE_RATE) &&
               kl_init_partial("rididoda-bench") != nullptr;
    }();
    path = file;
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return ok && !bytes.empty();
}

double stbDecodeSeconds(const std::string &bytes) {
    const auto start = std::chrono::steady_clock::now();
    int channels = 0, rate = 0;
    short *pcm = nullptr;
    const int frames = stb_vorbis_decode_memory(reinterpret_cast<const unsigned char *>(bytes.data()),
                                                static_cast<int>(bytes.size()), &channels, &rate, &pcm);
    benchmark::DoNotOptimize(frames);
    std::free(pcm);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_VorbisLoadVsStbVorbis(benchmark::State &state) {
    std::string path, bytes;
    if (!startedWithFile(path, bytes)) {
        state.SkipWithError("the library did not start or the Vorbis file was not written");
        return;
    }
    std::vector<double> ours, anchor;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        AUDIO_HANDLE *sound = audioOpenStreamed(path.c_str(), 0, 2);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!sound) {
            state.SkipWithError("the Vorbis file did not load");
            return;
        }
        audioResourceRelease(sound);
        ours.push_back(seconds);
        anchor.push_back(stbDecodeSeconds(bytes));
        state.SetIterationTime(seconds);
    }
    state.counters["stb_vorbis_ms"] = 1e3 * median(anchor);
    state.counters["ratio"] = median(ours) / median(anchor);
    state.counters["goal"] = VORBIS_GOAL;
}
BENCHMARK(BM_VorbisLoadVsStbVorbis)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
