// The mixer as a function over plain arrays (volumes and shifts, slot ends, shared decoded
// data, the compressor, master and kind volumes), the two-sample mixer, and with the library
// started on SDL's dummy device: the volume calls and which kind each sound plays as, playback keys and slots, Vorbis
// and module loading and their sizes, streaming from a mounted image, unloading, and bad files; lengths a Vorbis file
// cannot hold, the cap on a Vorbis file read whole, files cut short, a streamed playback's own copy of its file,
// rendering a module while the mixer is locked, a stereo module stream that other modules' loads leave as
// it is, positions past 2^31 bytes, and finished slots that keep
// their decoders until the main thread reaps them; Vorbis setups stb_vorbis would compute from with
// undefined arithmetic, huge decoded samples, and the loader's 16-bit samples against stb_vorbis's own;
// starting without a sound device.
#include "alloc_count.h"
#include "audio.h"
#include "audio_support.h"
#include "hov.h"
#include "image_write.h"
#include "kelvo.h"
#include "test_support.h"
#include "vorbis_write.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::readFile;
using testsupport::sine;
using testsupport::tempDir;
using testsupport::writeFile;

// ---- the pure mix ------------------------------------------------------------------------

struct Mixer {
    std::vector<int16_t> scratch = std::vector<int16_t>(AUDIO_BUFFER_SAMPLES);
    std::vector<int32_t> acc = std::vector<int32_t>(AUDIO_BUFFER_SAMPLES);
    AUDIO audio{};

    Mixer() {
        audio.scratchbuf = scratch.data();
        audio.samplebuf = acc.data();
        audio.lock = nullptr;
        audioSlotsReset(&audio);
        audio.cnt = 0;
        audio.compression = 1;
        audio.compression_enabled = 1;
    }

    void start(int slot, AUDIO_HANDLE *res, int lvol, int rvol, int kind = AUDIO_KIND_MASTER) {
        AUDIO_PLAYBACK_CHANNEL &c = audio.playback_chan[slot];
        c.pos = 0;
        c.len = 0;
        c.lvol = lvol;
        c.rvol = rvol;
        c.kind = kind;
        c.res = res;
        res->usage++;
        c.key = audio.cnt++;
    }

    std::vector<int16_t> mix(int frames) {
        std::vector<int16_t> out(2 * static_cast<size_t>(frames));
        audioDecodeMixNew(&audio, frames, out.data());
        return out;
    }

    bool playing(int slot) const { return audio.playback_chan[slot].key != AUDIO_KEY_FREE; }
};

// A decoded resource over the test's own PCM.
struct Decoded {
    std::vector<int16_t> pcm;
    AUDIO_HANDLE handle{};

    Decoded(std::vector<int16_t> samples, unsigned int channels) : pcm(std::move(samples)) {
        handle.type = AUDIO_TYPE_STREAMED;
        handle.channels = channels;
        handle.data = reinterpret_cast<unsigned char *>(pcm.data());
        handle.size = static_cast<unsigned int>(pcm.size() * 2);
    }
};

TEST(AudioSampleMix, BlendsTwoSamplesAsDocumented) {
    struct Case {
        int16_t a, b, mixed;
    };
    const Case cases[] = {
        {16384, 16384, 24576},
        {30000, 0, 30000},
        {0, 30000, 30000},
        {1000, -1000, 0},
        {-16384, -16384, -24576},
        {100, 200, 300},
        {85, 85, 170},
        {-32768, -32768, -32768},
        // Near full scale the blend passes 32767 by a step or two; it is held at 32767
        // instead of wrapping to the negative end.
        {32767, 32767, 32767},
        {32700, 32700, 32767},
        {32000, 32000, 32750},
    };
    for (const Case &c : cases)
        EXPECT_EQ(audioSampleMix(c.a, c.b), c.mixed) << c.a << " + " << c.b;
}

TEST(AudioMix, MonoSlotGoesToBothSidesScaledWithArithmeticShifts) {
    Mixer m;
    Decoded mono({1000, -1000, -1, 32767, -32767, 3}, 1);
    m.start(0, &mono.handle, 128, 64);
    std::vector<int16_t> out = m.mix(6);
    const std::vector<int16_t> expect = {1000, 500, -1000, -500, -1, -1, 32767, 16383, -32767, -16384, 3, 1};
    EXPECT_EQ(out, expect);
}

TEST(AudioMix, StereoSlotKeepsItsSidesApartAndMonoAtZeroVolumeIsSilentOnThatSide) {
    Mixer m;
    Decoded stereo({100, -200, 300, -400}, 2);
    Decoded mono({50, 60}, 1);
    m.start(0, &stereo.handle, 128, 256);
    m.start(1, &mono.handle, 128, 0);
    std::vector<int16_t> out = m.mix(2);
    const std::vector<int16_t> expect = {150, -400, 360, -800};
    EXPECT_EQ(out, expect);
}

TEST(AudioMix, ASlotStopsInTheMixThatDecodesLessThanItsFrameCount) {
    Mixer m;
    // 512 frames of stereo fill the first mix exactly; the second decodes nothing.
    Decoded full(std::vector<int16_t>(2 * 512, 7), 2);
    // 100 frames: 400 bytes, fewer than 512, so it stops in its first mix.
    Decoded part(std::vector<int16_t>(2 * 100, 9), 2);
    // 200 frames: 800 bytes, not fewer than 512 (bytes compared with frames), one more mix.
    Decoded longer(std::vector<int16_t>(2 * 200, 11), 2);
    m.start(0, &full.handle, 128, 128);
    m.start(1, &part.handle, 128, 128);
    m.start(2, &longer.handle, 128, 128);

    std::vector<int16_t> out = m.mix(512);
    EXPECT_TRUE(m.playing(0));
    EXPECT_FALSE(m.playing(1));
    EXPECT_TRUE(m.playing(2));
    EXPECT_EQ(out[0], 7 + 9 + 11);
    EXPECT_EQ(out[2 * 150], 7 + 11);
    EXPECT_EQ(out[2 * 300], 7);
    // The mix only marks the slot finished; the main thread's reaping releases the playback.
    EXPECT_EQ(part.handle.usage, 1u);
    audioSlotsReap(&m.audio);
    EXPECT_EQ(part.handle.usage, 0u);

    out = m.mix(512);
    EXPECT_FALSE(m.playing(0));
    EXPECT_FALSE(m.playing(2));
    EXPECT_EQ(out[0], 0);
    audioSlotsReap(&m.audio);
    // A decoded resource outlives its playbacks.
    EXPECT_EQ(full.handle.usage, 0u);
    EXPECT_EQ(full.handle.data, reinterpret_cast<unsigned char *>(full.pcm.data()));
}

TEST(AudioMix, ThreePlaysOfOneDecodedSoundEachKeepTheirOwnPosition) {
    Mixer m;
    std::vector<int16_t> ramp(2 * 2048);
    for (size_t i = 0; i < ramp.size(); i++)
        ramp[i] = static_cast<int16_t>(i);
    Decoded sound(ramp, 2);
    m.start(0, &sound.handle, 128, 128);
    m.mix(256);
    m.start(1, &sound.handle, 128, 128);
    m.mix(256);
    m.start(2, &sound.handle, 128, 128);
    EXPECT_EQ(sound.handle.usage, 3u);
    std::vector<int16_t> out = m.mix(256);
    // Slot 0 is 512 frames in, slot 1 256, slot 2 at the start.
    for (int j = 0; j < 256; j++) {
        const int left = ramp[2 * (512 + j)] + ramp[2 * (256 + j)] + ramp[2 * j];
        const int right = ramp[2 * (512 + j) + 1] + ramp[2 * (256 + j) + 1] + ramp[2 * j + 1];
        ASSERT_EQ(out[2 * j], left) << j;
        ASSERT_EQ(out[2 * j + 1], right) << j;
    }
    EXPECT_EQ(m.audio.playback_chan[0].pos, 3 * 256 * 4);
    EXPECT_EQ(m.audio.playback_chan[2].pos, 256 * 4);
}

TEST(AudioMix, TwoFullScaleSoundsComeOutAtFullScaleWithTheCompressorAndWrapWithout) {
    Decoded loud(std::vector<int16_t>(2 * 64, 32767), 2);
    Mixer on;
    on.start(0, &loud.handle, 128, 128);
    on.start(1, &loud.handle, 128, 128);
    std::vector<int16_t> out = on.mix(64);
    // Peak 65534: the divisor is 65534 / 256 + 1 = 256 at once, and 65534 * 128 / 256 = 32767.
    EXPECT_EQ(on.audio.compression, 256);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[127], 32767);

    Mixer off;
    off.audio.compression_enabled = 0;
    off.start(0, &loud.handle, 128, 128);
    off.start(1, &loud.handle, 128, 128);
    out = off.mix(64);
    EXPECT_EQ(off.audio.compression, 1);
    EXPECT_EQ(out[0], -2);  // the low 16 bits of 65534
}

TEST(AudioCompressor, ReleasesBy1Over64PlusOneAndSnapsBackToOne) {
    // From 300 over quiet mixes: 294, 288, 282 ... until 127 or less, which becomes 1.
    std::vector<int> seen;
    int c = 300;
    while (c != 1) {
        c = audioCompressionStep(c, 1000, 1);
        seen.push_back(c);
        ASSERT_LT(seen.size(), 100u);
    }
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[0], 294);
    EXPECT_EQ(seen[1], 288);
    EXPECT_EQ(seen[2], 282);
    EXPECT_EQ(seen.back(), 1);
    EXPECT_GT(seen[seen.size() - 2], 127);
    for (size_t i = 1; i + 1 < seen.size(); i++)
        ASSERT_EQ(seen[i], seen[i - 1] + ((1 - seen[i - 1]) >> 6) - 1);
}

TEST(AudioCompressor, AttacksAtOnceReleasesTowardTheTargetAndSwitchesOffWhenDisabled) {
    struct Case {
        int compression;
        int32_t deflection;
        int enabled;
        int result;
    };
    const Case cases[] = {
        {1, 65000, 1, 254},    // attack: 65000 / 256 + 1 at once
        {1, 32767, 1, 1},      // fits 16 bits: no compression
        {1, 32768, 1, 129},    // just past 16 bits: 32768 / 256 + 1
        {300, 40000, 1, 296},  // target 157: 300 + (-143 >> 6) - 1
        {158, 40000, 1, 157},  // would fall below the target: stops there
        {157, 40000, 1, 157},  // at the target: unchanged
        {300, 65000, 1, 298},  // target 254: 300 + (-46 >> 6) - 1
        {300, 1, 0, 1},        // disabled: 1 at once
    };
    for (const Case &c : cases)
        EXPECT_EQ(audioCompressionStep(c.compression, c.deflection, c.enabled), c.result)
            << c.compression << " " << c.deflection << " " << c.enabled;
}

TEST(AudioCompressor, ReleaseSequenceThroughTheMixScalesTheOutput) {
    Mixer m;
    Decoded quiet(std::vector<int16_t>(2 * 4 * 64, 1000), 2);
    m.start(0, &quiet.handle, 128, 128);
    m.audio.compression = 300;
    const int expect[] = {294, 288, 282};
    for (int divisor : expect) {
        std::vector<int16_t> out = m.mix(64);
        EXPECT_EQ(m.audio.compression, divisor);
        EXPECT_EQ(out[0], 1000 * 128 / divisor);
    }
}

// Samples evenly spread over -amplitude..amplitude from a fixed seed.
std::vector<int16_t> noise(size_t samples, uint32_t seed, int amplitude) {
    std::vector<int16_t> pcm(samples);
    for (int16_t &s : pcm) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<int16_t>(static_cast<int>((seed >> 8) % static_cast<uint32_t>(2 * amplitude + 1)) - amplitude);
    }
    return pcm;
}

// 30 mixes of 512 frames over effects and music, mono and stereo, volumes under, at and over
// unity, one sound starting late, loud enough for the compressor to attack and let go, and
// every slot running out on the way; the FNV-1a hash of the output bytes.
uint64_t mixedHash(Mixer &m) {
    Decoded effect(noise(2 * 9000, 1, 12000), 2);
    Decoded mono(noise(7000, 2, 9000), 1);
    Decoded music(noise(2 * 12000, 3, 20000), 2);
    Decoded late(noise(2 * 3000, 4, 12000), 2);
    music.handle.type = AUDIO_TYPE_TRACKED;
    m.start(0, &effect.handle, 128, 128, AUDIO_KIND_EFFECTS);
    m.start(1, &mono.handle, 100, 37, AUDIO_KIND_EFFECTS);
    m.start(2, &music.handle, 128, 200, AUDIO_KIND_MUSIC);
    uint64_t hash = 1469598103934665603ull;
    for (int mix = 0; mix < 30; mix++) {
        if (mix == 5)
            m.start(3, &late.handle, 64, 64, AUDIO_KIND_EFFECTS);
        for (int16_t sample : m.mix(512))
            for (int byte = 0; byte < 2; byte++) {
                hash ^= (static_cast<uint16_t>(sample) >> (8 * byte)) & 0xFFu;
                hash *= 1099511628211ull;
            }
    }
    return hash;
}

TEST(AudioMix, AtFullVolumeEveryKindMixesBitForBitAsWithoutVolumes) {
    // The hash the mixer gave for this mix before it had master and kind volumes.
    constexpr uint64_t golden = 0x47502b9d51d9cfd6ull;
    struct Case {
        const char *what;
        int before, after;  // every volume set to `before`, then to `after`; -1: not set
    };
    const Case cases[] = {
        {"never set", -1, -1},
        {"lowered, then back to 128", 17, 128},
        {"past 128, held there", -1, 1000},
    };
    for (const Case &c : cases) {
        Mixer m;
        for (int volume : {c.before, c.after})
            for (int kind = 0; kind < AUDIO_KINDS && volume >= 0; kind++)
                audioVolumeSet(&m.audio, kind, volume);
        EXPECT_EQ(mixedHash(m), golden) << c.what;
    }
}

TEST(AudioMix, EachKindVolumeScalesOnlyItsOwnPlaybacksAndMasterScalesAll) {
    // Quiet enough that the compressor stays out: the output is the plain sum.
    Decoded effect(noise(2 * 512, 5, 7000), 2);
    Decoded music(noise(2 * 512, 6, 7000), 2);
    struct Case {
        int master, effects, music;
        int effect_l, effect_r, music_lr;  // the volumes the playbacks come out at
    };
    const Case cases[] = {
        {128, 128, 128, 128, 96, 128},  // unity: the playbacks' own volumes
        {64, 128, 128, 64, 48, 64},     // master 64 halves everything
        {128, 128, 0, 128, 96, 0},      // music 0 silences the module only
        {128, 32, 128, 32, 24, 128},    // effects 32 quarters the effect
        {64, 32, 128, 16, 12, 64},      // master and kind multiply
        {0, 128, 128, 0, 0, 0},         // master 0 silences all
        {128, -5, 300, 0, 0, 128},      // held to 0..128
        {100, 100, 50, 78, 58, 39},     // 128 * 100 * 100 / 16384 = 78.1, 58.6, 39.1: rounded down
    };
    for (const Case &c : cases) {
        Mixer m;
        audioVolumeSet(&m.audio, AUDIO_KIND_MASTER, c.master);
        audioVolumeSet(&m.audio, AUDIO_KIND_EFFECTS, c.effects);
        audioVolumeSet(&m.audio, AUDIO_KIND_MUSIC, c.music);
        m.start(0, &effect.handle, 128, 96, AUDIO_KIND_EFFECTS);
        m.start(1, &music.handle, 128, 128, AUDIO_KIND_MUSIC);
        const std::vector<int16_t> out = m.mix(512);
        for (size_t i = 0; i < out.size(); i++) {
            const int effect_vol = i % 2 ? c.effect_r : c.effect_l;
            const int expect = (effect.pcm[i] * effect_vol >> 7) + (music.pcm[i] * c.music_lr >> 7);
            ASSERT_EQ(out[i], expect) << "master " << c.master << " effects " << c.effects << " music " << c.music
                                      << ", sample " << i;
        }
    }
}

// ---- the output stage: peak and divisor -------------------------------------------------

// The output as the mixer first wrote it, with a division per sample: the reference the
// reciprocal must match bit for bit.
int16_t dividedOutput(int32_t acc, int compression) {
    if (compression > 1)
        return static_cast<int16_t>(static_cast<uint16_t>((static_cast<int64_t>(acc) * 128) / compression));
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(acc)));
}

std::vector<int16_t> written(const std::vector<int32_t> &acc, int compression) {
    std::vector<int16_t> out(acc.size());
    audioOutputWrite(acc.data(), static_cast<int>(acc.size()), compression, out.data());
    return out;
}

TEST(AudioOutput, KnownQuotientsTruncateTowardZeroAndKeepTheLow16Bits) {
    struct Case {
        int32_t acc;
        int compression;
        int16_t out;
    };
    const Case cases[] = {
        {65534, 256, 32767},
        {-65534, 256, -32767},
        {65535, 256, 32767},    // 32767.5 truncated
        {-65535, 256, -32767},  // toward zero, not -32768
        {-1, 129, 0},
        {1, 129, 0},
        {129, 129, 128},
        {-129, 129, -128},
        {INT32_MIN, 128, 0},   // -2^31: low 16 bits 0
        {INT32_MAX, 128, -1},  // 2^31 - 1: 0xFFFF
        {INT32_MIN, 8388608, -32768},
        {INT32_MAX, 8388608, 32767},
        {INT32_MAX, 8388607, -32768},  // 32768.0038: wraps
        {100000, 391, 32736},
        {-100000, 391, -32736},
        {70000, 1, 4464},  // no divisor: 70000 & 0xFFFF
        {-70000, 0, -4464},
    };
    for (const Case &c : cases)
        EXPECT_EQ(written({c.acc}, c.compression)[0], c.out) << c.acc << " / " << c.compression;
}

// Sums just below and at the multiples of the divisor where the quotient steps to 1, to
// 32767 and to its largest, on both sides of zero, the extremes, and two loud random sums.
void edgeSums(int divisor, uint32_t &seed, std::vector<int32_t> &acc) {
    acc.assign({0, -1, INT32_MAX, INT32_MIN, INT32_MIN + 1});
    for (int64_t q : {int64_t{1}, int64_t{32767}, (int64_t{1} << 38) / divisor - 1}) {
        const int64_t at = (q * divisor + 127) / 128;  // the first sum whose quotient reaches q
        for (int64_t sum : {at, at - 1})
            if (sum <= INT32_MAX) {
                acc.push_back(static_cast<int32_t>(sum));
                acc.push_back(static_cast<int32_t>(-sum));
            }
    }
    for (int i = 0; i < 2; i++) {
        seed = seed * 1664525u + 1013904223u;
        acc.push_back(static_cast<int32_t>(seed));
    }
}

// Writes the sums with the divisor and checks each output against the division.
void expectDivided(const std::vector<int32_t> &acc, int divisor, std::vector<int16_t> &out) {
    out.resize(acc.size());
    audioOutputWrite(acc.data(), static_cast<int>(acc.size()), divisor, out.data());
    for (size_t i = 0; i < acc.size(); i++)
        ASSERT_EQ(out[i], dividedOutput(acc[i], divisor)) << acc[i] << " / " << divisor;
}

TEST(AudioOutput, TheCompressorsDivisorsRunFrom128To2Pow23) {
    // 1, or 128 (released from above) up to 2^23, the attack on a peak of INT32_MAX.
    EXPECT_EQ(audioCompressionStep(1, INT32_MAX, 1), 8388608);
    EXPECT_EQ(audioCompressionStep(132, 0, 1), 128);
    EXPECT_EQ(audioCompressionStep(131, 0, 1), 1);
}

// Every divisor the compressor can set, in eighths of the range so that each part stays
// well inside a test's time limit in the sanitizer build.
class AudioOutputDivisors : public ::testing::TestWithParam<int> {};

TEST_P(AudioOutputDivisors, EachMatchesTheDivision) {
    constexpr int first = 128, last = 8388608, parts = 8;
    const int span = (last - first + parts) / parts;
    const int from = first + GetParam() * span, to = std::min(last, from + span - 1);
    uint32_t seed = 7 + static_cast<uint32_t>(GetParam());
    std::vector<int32_t> acc;
    std::vector<int16_t> out;
    for (int divisor = from; divisor <= to && !HasFatalFailure(); divisor++) {
        edgeSums(divisor, seed, acc);
        expectDivided(acc, divisor, out);
    }
}

INSTANTIATE_TEST_SUITE_P(EighthsOfTheRange, AudioOutputDivisors, ::testing::Range(0, 8));

TEST(AudioOutput, DivisorsOutsideTheCompressorsRangeMatchTheDivisionToo) {
    uint32_t seed = 11;
    std::vector<int32_t> acc;
    std::vector<int16_t> out;
    for (int divisor : {2, 3, 5, 7, 64, 100, 127, 8388609, 123456789, 1 << 30, INT32_MAX - 1, INT32_MAX}) {
        edgeSums(divisor, seed, acc);
        expectDivided(acc, divisor, out);
    }
}

TEST(AudioOutput, RecordedLoudMixesMatchTheDivisionSampleBySample) {
    // Sixteen loud sounds, mono and stereo, at the game's volumes and over unity, started at
    // different times, so the compressor attacks, holds and releases over the mixes.
    std::vector<Decoded> sounds;
    sounds.reserve(16);
    for (int slot = 0; slot < 16; slot++)
        sounds.emplace_back(
            slot % 4 == 0 ? sine(3000 + 700 * slot, 110 + 50 * slot, 30000, 1)
                          : noise(2 * (3000 + 700 * static_cast<size_t>(slot)), static_cast<uint32_t>(slot), 32767),
            slot % 4 == 0 ? 1 : 2);
    Mixer m;
    int compressed = 0;
    for (int mix = 0; mix < 60; mix++) {
        if (mix < 16)
            m.start(mix, &sounds[static_cast<size_t>(mix)].handle, mix % 3 ? 127 : 96, mix % 5 ? 127 : 300);
        const std::vector<int16_t> out = m.mix(512);
        compressed += m.audio.compression > 1;
        for (size_t i = 0; i < out.size(); i++)
            ASSERT_EQ(out[i], dividedOutput(m.acc[i], m.audio.compression)) << "mix " << mix << " sample " << i;
    }
    EXPECT_GT(compressed, 30);
}

TEST(AudioOutput, PeakIsTheLargestMagnitudeHeldAtInt32Max) {
    struct Case {
        std::vector<int32_t> acc;
        int32_t peak;
    };
    const Case cases[] = {
        {{}, 0},
        {{3, -5, 4}, 5},
        {{-7, -2, -9}, 9},
        {{6, 1, 2}, 6},
        {{INT32_MAX, -1}, INT32_MAX},
        {{INT32_MIN + 1, 0}, INT32_MAX},
        {{1, INT32_MIN, 2}, INT32_MAX},  // 2^31 does not fit: held
        {{-32768, 32767}, 32768},
    };
    for (const Case &c : cases)
        EXPECT_EQ(audioPeakMagnitude(c.acc.data(), static_cast<int>(c.acc.size())), c.peak);
    // Lengths that leave every remainder of a vector's width, the peak at every place.
    for (int len = 1; len <= 37; len++)
        for (int at = 0; at < len; at++)
            for (int32_t peak : {-40000, 40000, INT32_MIN}) {
                std::vector<int32_t> acc(static_cast<size_t>(len), -1000);
                acc[static_cast<size_t>(at)] = peak;
                const int32_t expect = peak == INT32_MIN ? INT32_MAX : 40000;
                ASSERT_EQ(audioPeakMagnitude(acc.data(), len), expect) << len << " " << at << " " << peak;
            }
}

TEST(AudioVolume, VolumesAreHeldTo0Through128AndUnknownKindsAreIgnored) {
    Mixer m;
    for (int kind = 0; kind < AUDIO_KINDS; kind++)
        EXPECT_EQ(audioVolumeGet(&m.audio, kind), 128) << "a new record is at unity, kind " << kind;
    struct Case {
        int kind, volume, got;
    };
    const Case cases[] = {
        {AUDIO_KIND_MASTER, 64, 64},  {AUDIO_KIND_EFFECTS, 0, 0},      {AUDIO_KIND_MUSIC, 127, 127},
        {AUDIO_KIND_MUSIC, 129, 128},  // held at the ends
        {AUDIO_KIND_EFFECTS, -1, 0},  {AUDIO_KIND_MASTER, INT_MIN, 0}, {AUDIO_KIND_MASTER, INT_MAX, 128},
    };
    for (const Case &c : cases) {
        audioVolumeSet(&m.audio, c.kind, c.volume);
        EXPECT_EQ(audioVolumeGet(&m.audio, c.kind), c.got) << c.kind << " " << c.volume;
    }
    audioVolumeSet(&m.audio, AUDIO_KIND_EFFECTS, 40);
    for (int kind : {-1, 3, 1000, INT_MIN}) {
        audioVolumeSet(&m.audio, kind, 7);
        EXPECT_EQ(audioVolumeGet(&m.audio, kind), -1) << kind;
    }
    EXPECT_EQ(audioVolumeGet(&m.audio, AUDIO_KIND_MASTER), 128);
    EXPECT_EQ(audioVolumeGet(&m.audio, AUDIO_KIND_EFFECTS), 40);
    EXPECT_EQ(audioVolumeGet(&m.audio, AUDIO_KIND_MUSIC), 128);
}

// ---- with the library started --------------------------------------------------------

// A module of `orders` copies of one 64-row pattern at speed 6, tempo 125: 7.68 s each.
std::string module(int orders) {
    return testsupport::squareModule(orders, 6, 125, true);
}

class Sound : public testing::Test {
protected:
    std::string cwd;

    void SetUp() override {
        cwd = tempDir() + "/cwd";
        std::filesystem::create_directories(cwd);
        ASSERT_EQ(chdir(cwd.c_str()), 0);
        setenv("RIDIDODA_DATA_DIR", cwd.c_str(), 1);
        ASSERT_NE(kl_init_partial("audio-test"), nullptr);
    }

    void ogg(const std::string &name, const std::vector<int16_t> &pcm, int channels) {
        ASSERT_TRUE(vorbiswrite::writeFile(cwd + "/" + name, pcm, channels, 44100));
    }

    static AUDIO_HANDLE *handle(void *p) { return static_cast<AUDIO_HANDLE *>(p); }

    static uint32_t slotKey(int slot) { return std::atomic_ref<uint32_t>(kelvo->audio.playback_chan[slot].key).load(); }

    static bool waitUntilStopped(int key) {
        for (int i = 0; i < 1000 && kl_sound_playback_status(key) == 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return kl_sound_playback_status(key) == -1;
    }
};

TEST_F(Sound, AVorbisFileOf44100FramesDecodesTo176400BytesStereoAnd88200Mono) {
    ogg("second.ogg", sine(44100, 440, 12000, 1), 1);
    void *stereo = kl_sound_streamed_load("second.ogg", 0, 2);
    void *mono = kl_sound_streamed_load("second.ogg", 0, 1);
    ASSERT_NE(stereo, nullptr);
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(handle(stereo)->size, 176400u);
    EXPECT_EQ(handle(mono)->size, 88200u);
    // A mono file comes out on both sides; the mono output is the two-sample mix of them.
    const auto *s = reinterpret_cast<const int16_t *>(handle(stereo)->data);
    const auto *m = reinterpret_cast<const int16_t *>(handle(mono)->data);
    int peak = 0;
    for (int i = 0; i < 44100; i++) {
        ASSERT_EQ(s[2 * i], s[2 * i + 1]) << i;
        ASSERT_EQ(m[i], audioSampleMix(s[2 * i], s[2 * i + 1])) << i;
        peak = std::max(peak, std::abs(static_cast<int>(s[2 * i])));
    }
    EXPECT_NEAR(peak, 12000, 1200);
    EXPECT_EQ(kl_sound_unload(stereo), nullptr);
    EXPECT_EQ(kl_sound_unload(mono), nullptr);
}

TEST_F(Sound, AModuleRendersToOneSecondMoreThanItsWholeSeconds) {
    writeFile(cwd + "/song.mod", module(8));  // 8 x 7.68 s = 61.44 s
    void *stereo = kl_sound_tracked_load("song.mod", 0, 2);
    void *mono = kl_sound_tracked_load("song.mod", 0, 1);
    ASSERT_NE(stereo, nullptr);
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(handle(stereo)->size, (61u + 1u) * 44100u * 4u);
    EXPECT_EQ(handle(mono)->size, (61u + 1u) * 44100u * 2u);
    EXPECT_EQ(handle(stereo)->stream_data, nullptr);
    // The tune is there: the first second is not silent.
    const auto *pcm = reinterpret_cast<const int16_t *>(handle(mono)->data);
    int peak = 0;
    for (int i = 0; i < 44100; i++)
        peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
    EXPECT_GT(peak, 1000);
    kl_sound_unload(stereo);
    kl_sound_unload(mono);
}

TEST_F(Sound, The17thPlayFailsAndAFreedSlotIsReusedWithANewHigherKey) {
    ogg("long.ogg", sine(3 * 44100, 220, 3000, 1), 1);
    ogg("blip.ogg", sine(2205, 880, 3000, 1), 1);
    void *longer = kl_sound_streamed_load("long.ogg", 0, 2);
    void *blip = kl_sound_streamed_load("blip.ogg", 0, 2);
    ASSERT_NE(longer, nullptr);
    ASSERT_NE(blip, nullptr);
    for (int i = 0; i < 16; i++)
        ASSERT_EQ(kl_sound_play(i == 3 ? blip : longer, 0, 64, 64, 0), i);
    EXPECT_EQ(kl_sound_play(longer, 0, 64, 64, 0), -1);
    EXPECT_EQ(kl_sound_play(blip, 0, 64, 64, 0), -1);

    // The 50 ms blip in slot 3 ends on its own; its key is no longer playing.
    ASSERT_TRUE(waitUntilStopped(3));
    EXPECT_EQ(kl_sound_playback_status(2), 0);
    const int key = kl_sound_play(longer, 0, 64, 64, 0);
    EXPECT_EQ(key, 16);
    EXPECT_EQ(slotKey(3), 16u);
    EXPECT_EQ(kl_sound_playback_status(16), 0);

    kl_sound_stop(7);
    EXPECT_EQ(kl_sound_playback_status(7), -1);
    EXPECT_EQ(kl_sound_play(longer, 0, 64, 64, 0), 17);
    EXPECT_EQ(slotKey(7), 17u);

    kl_sound_stop_all();
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(slotKey(i), AUDIO_KEY_FREE) << i;
    EXPECT_EQ(handle(longer)->usage, 0u);
    EXPECT_EQ(handle(blip)->usage, 0u);
    kl_sound_unload(longer);
    kl_sound_unload(blip);
}

TEST_F(Sound, StoppingUnknownKeysReturnsAndTheMixerGoesOn) {
    ogg("blip.ogg", sine(2205, 880, 3000, 1), 1);
    void *blip = kl_sound_streamed_load("blip.ogg", 0, 2);
    ASSERT_NE(blip, nullptr);
    kl_sound_stop(12345);
    kl_sound_stop(-1);
    kl_sound_playback_volume_set(12345, 1, 1);
    kl_sound_playback_volume_set(0xFFFFFFFFu, 1, 1);
    EXPECT_EQ(kl_sound_playback_status(-1), -1);
    EXPECT_EQ(kl_sound_playback_status(12345), -1);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(slotKey(i), AUDIO_KEY_FREE);
    const int key = kl_sound_play(blip, 0, 127, 127, 0);
    ASSERT_EQ(key, 0);
    kl_sound_playback_volume_set(static_cast<unsigned int>(key), 10, 20);
    EXPECT_TRUE(waitUntilStopped(key));
    EXPECT_EQ(kl_sound_play(nullptr, 0, 127, 127, 0), -1);
    kl_sound_unload(blip);
}

TEST_F(Sound, StreamedPlaybacksGetDecodersOfTheirOwnAndCloseThemWhenTheySlotStops) {
    ogg("tone.ogg", sine(2 * 44100, 330, 8000, 2), 2);
    writeFile(cwd + "/song.mod", module(2));
    void *vorbis = kl_sound_streamed_load("tone.ogg", 1, 2);
    void *vorbis_mono = kl_sound_streamed_load("tone.ogg", 1, 1);
    void *music = kl_sound_tracked_load("song.mod", 1, 1);
    ASSERT_NE(vorbis, nullptr);
    ASSERT_NE(vorbis_mono, nullptr);
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(handle(vorbis)->data, nullptr);
    EXPECT_NE(handle(music)->stream_data, nullptr);

    const int a = kl_sound_play(vorbis, 0, 64, 64, 0);
    const int b = kl_sound_play(vorbis, 0, 64, 64, 0);
    const int c = kl_sound_play(vorbis_mono, 0, 64, 64, 0);
    const int d = kl_sound_play(music, 0, 96, 96, 0);
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    ASSERT_EQ(c, 2);
    ASSERT_EQ(d, 3);
    // The slots' handles belong to the mixer: look at them under its lock.
    hov_mutex_lock(kelvo->audio.lock);
    AUDIO_HANDLE *pa = kelvo->audio.playback_chan[0].res;
    AUDIO_HANDLE *pb = kelvo->audio.playback_chan[1].res;
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);
    EXPECT_NE(pa, handle(vorbis));
    EXPECT_NE(pa, pb);
    EXPECT_NE(pa->codec_handle, pb->codec_handle);
    EXPECT_EQ(pa->usage, 1u);
    EXPECT_EQ(pa->source, handle(vorbis));
    hov_mutex_unlock(kelvo->audio.lock);

    // The music module repeats itself: after its two patterns' worth it still plays.
    EXPECT_TRUE(waitUntilStopped(a));  // the Vorbis playbacks end on their own after 2 s
    EXPECT_TRUE(waitUntilStopped(c));
    EXPECT_EQ(kl_sound_playback_status(d), 0);
    kl_sound_stop(d);
    EXPECT_EQ(kl_sound_playback_status(d), -1);
    // The resources stay loaded and play again.
    EXPECT_EQ(kl_sound_play(music, 0, 96, 96, 0), 4);
    EXPECT_EQ(kl_sound_unload(music), nullptr);  // stops its playback first
    EXPECT_EQ(kl_sound_playback_status(4), -1);
    kl_sound_unload(vorbis);
    kl_sound_unload(vorbis_mono);
}

TEST_F(Sound, UnloadingAPlayingDecodedSoundStopsItsPlaybacksFirst) {
    ogg("tone.ogg", sine(44100, 330, 8000, 1), 1);
    void *tone = kl_sound_streamed_load("tone.ogg", 0, 2);
    ASSERT_NE(tone, nullptr);
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(kl_sound_play(tone, 0, 64, 64, 0), i);
    EXPECT_EQ(handle(tone)->usage, 3u);
    EXPECT_EQ(kl_sound_unload(tone), nullptr);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(kl_sound_playback_status(i), -1);
    EXPECT_EQ(kl_sound_unload(nullptr), nullptr);
}

TEST_F(Sound, TheVolumeCallsKeepEachKindsVolumeFromStartUp) {
    // The mixer's kinds are the public ones.
    EXPECT_EQ(static_cast<int>(KELVO_SOUND_MASTER), static_cast<int>(AUDIO_KIND_MASTER));
    EXPECT_EQ(static_cast<int>(KELVO_SOUND_EFFECTS), static_cast<int>(AUDIO_KIND_EFFECTS));
    EXPECT_EQ(static_cast<int>(KELVO_SOUND_MUSIC), static_cast<int>(AUDIO_KIND_MUSIC));
    for (int kind : {KELVO_SOUND_MASTER, KELVO_SOUND_EFFECTS, KELVO_SOUND_MUSIC})
        EXPECT_EQ(kl_sound_volume_get(kind), 128) << kind;
    kl_sound_volume_set(KELVO_SOUND_MASTER, 90);
    kl_sound_volume_set(KELVO_SOUND_EFFECTS, 200);
    kl_sound_volume_set(KELVO_SOUND_MUSIC, -3);
    kl_sound_volume_set(3, 10);
    kl_sound_volume_set(-1, 10);
    EXPECT_EQ(kl_sound_volume_get(KELVO_SOUND_MASTER), 90);
    EXPECT_EQ(kl_sound_volume_get(KELVO_SOUND_EFFECTS), 128);
    EXPECT_EQ(kl_sound_volume_get(KELVO_SOUND_MUSIC), 0);
    EXPECT_EQ(kl_sound_volume_get(3), -1);
    EXPECT_EQ(kl_sound_volume_get(-1), -1);
    EXPECT_EQ(kelvo->audio.quiet[KELVO_SOUND_MASTER], 128 - 90) << "the mixer's own record";
}

TEST_F(Sound, ModulesPlayAsMusicVorbisAsEffectsUntilMadeMusicRunningPlaybacksToo) {
    ogg("tone.ogg", sine(3 * 44100, 330, 8000, 1), 1);
    writeFile(cwd + "/song.mod", module(1));
    void *decoded = kl_sound_streamed_load("tone.ogg", 0, 2);
    void *streamed = kl_sound_streamed_load("tone.ogg", 1, 2);
    void *rendered = kl_sound_tracked_load("song.mod", 0, 1);
    void *tracked = kl_sound_tracked_load("song.mod", 1, 1);
    for (void *sound : {decoded, streamed, rendered, tracked})
        ASSERT_NE(sound, nullptr);
    const int keys[] = {kl_sound_play(decoded, 0, 64, 64, 0), kl_sound_play(streamed, 0, 64, 64, 0),
                        kl_sound_play(rendered, 0, 64, 64, 0), kl_sound_play(tracked, 0, 64, 64, 0)};
    auto slotKinds = [] {
        hov_mutex_lock(kelvo->audio.lock);
        std::vector<int> kinds;
        for (int slot = 0; slot < 4; slot++)
            kinds.push_back(kelvo->audio.playback_chan[slot].kind);
        hov_mutex_unlock(kelvo->audio.lock);
        return kinds;
    };
    for (int slot = 0; slot < 4; slot++)
        ASSERT_EQ(slotKey(slot), static_cast<uint32_t>(keys[slot]));
    const std::vector<int> as_loaded = {KELVO_SOUND_EFFECTS, KELVO_SOUND_EFFECTS, KELVO_SOUND_MUSIC, KELVO_SOUND_MUSIC};
    EXPECT_EQ(slotKinds(), as_loaded);

    // Neither NULL nor a kind a sound cannot be changes anything.
    kl_sound_kind_set(nullptr, KELVO_SOUND_MUSIC);
    for (int kind : {static_cast<int>(KELVO_SOUND_MASTER), 3, -1})
        kl_sound_kind_set(decoded, kind);
    EXPECT_EQ(handle(decoded)->kind, KELVO_SOUND_EFFECTS);
    EXPECT_EQ(slotKinds(), as_loaded);

    // Made music, both Vorbis sounds' running playbacks go with them, and so do new ones;
    // a module can be made an effect.
    kl_sound_kind_set(decoded, KELVO_SOUND_MUSIC);
    kl_sound_kind_set(streamed, KELVO_SOUND_MUSIC);
    kl_sound_kind_set(tracked, KELVO_SOUND_EFFECTS);
    const std::vector<int> changed = {KELVO_SOUND_MUSIC, KELVO_SOUND_MUSIC, KELVO_SOUND_MUSIC, KELVO_SOUND_EFFECTS};
    EXPECT_EQ(slotKinds(), changed);
    ASSERT_EQ(kl_sound_play(streamed, 0, 64, 64, 0), 4);
    EXPECT_EQ(kelvo->audio.playback_chan[4].kind, KELVO_SOUND_MUSIC);
    for (void *sound : {decoded, streamed, rendered, tracked})
        kl_sound_unload(sound);
}

TEST_F(Sound, SoundsInAMountedImageLoadAndStream) {
    ogg("tone.ogg", sine(22050, 440, 9000, 2), 2);
    const std::string bytes = readFile(cwd + "/tone.ogg");
    writeFile(cwd + "/sounds.img", imagewrite::image({{"inside.ogg", bytes}}));
    writeFile(cwd + "/song.img", imagewrite::image({{"inside.mod", module(1)}}));
    ASSERT_EQ(kl_fs_mount("sounds.img"), 0);
    ASSERT_EQ(kl_fs_mount("song.img"), 0);

    void *decoded = kl_sound_streamed_load("inside.ogg", 0, 2);
    void *reference = kl_sound_streamed_load("tone.ogg", 0, 2);
    ASSERT_NE(decoded, nullptr);
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(handle(decoded)->size, handle(reference)->size);
    EXPECT_EQ(std::memcmp(handle(decoded)->data, handle(reference)->data, handle(decoded)->size), 0);

    void *streamed = kl_sound_streamed_load("inside.ogg", 1, 2);
    ASSERT_NE(streamed, nullptr);
    EXPECT_EQ(kl_sound_play(streamed, 0, 64, 64, 0), 0);
    EXPECT_TRUE(waitUntilStopped(0));
    void *music = kl_sound_tracked_load("inside.mod", 1, 2);
    EXPECT_NE(music, nullptr);
    kl_sound_unload(music);
    kl_sound_unload(streamed);
    kl_sound_unload(decoded);
    kl_sound_unload(reference);
}

TEST_F(Sound, MissingDamagedAndForeignFilesGiveNull) {
    ogg("tone.ogg", sine(44100, 440, 9000, 2), 2);
    const std::string good = readFile(cwd + "/tone.ogg");
    writeFile(cwd + "/cut.ogg", good.substr(0, 100));
    writeFile(cwd + "/empty.ogg", "");
    writeFile(cwd + "/text.ogg", std::string(5000, 'a'));
    writeFile(cwd + "/noise.mod", std::string(3000, '\x5a'));
    writeFile(cwd + "/text.mod", "this is no module at all\n");
    writeFile(cwd + "/empty.mod", "");
    writeFile(cwd + "/cut.mod", module(1).substr(0, 600));
    for (const char *name : {"missing.ogg", "cut.ogg", "empty.ogg", "text.ogg", "text.mod"})
        for (int mode : {0, 1})
            EXPECT_EQ(kl_sound_streamed_load(name, mode, 2), nullptr) << name << " " << mode;
    for (const char *name : {"missing.mod", "noise.mod", "text.mod", "empty.mod", "cut.mod", "tone.ogg"})
        for (int mode : {0, 1})
            EXPECT_EQ(kl_sound_tracked_load(name, mode, 2), nullptr) << name << " " << mode;
    EXPECT_EQ(kl_sound_streamed_load(nullptr, 0, 2), nullptr);
    EXPECT_EQ(kl_sound_streamed_load("tone.ogg", 0, 3), nullptr);

    // A stream that vanishes after loading in source form cannot start: -1, slot stays free.
    void *later = kl_sound_streamed_load("tone.ogg", 1, 2);
    ASSERT_NE(later, nullptr);
    std::filesystem::remove(cwd + "/tone.ogg");
    EXPECT_EQ(kl_sound_play(later, 0, 64, 64, 0), -1);
    EXPECT_EQ(slotKey(0), AUDIO_KEY_FREE);
    kl_sound_unload(later);
}

// The Ogg checksum: CRC-32 with polynomial 0x04C11DB7, no reflection, starting from 0.
uint32_t oggCrc(const char *bytes, size_t len) {
    uint32_t crc = 0;
    for (size_t i = 0; i < len; i++) {
        crc ^= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 24;
        for (int bit = 0; bit < 8; bit++)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// The file with its last page's granule position (the stream's length in frames) rewritten
// and the page's checksum made right again, so only the stated length lies.
std::string oggClaiming(std::string bytes, uint64_t frames) {
    const size_t page = bytes.rfind("OggS");
    for (int i = 0; i < 8; i++)
        bytes[page + 6 + i] = static_cast<char>(frames >> (8 * i));
    for (int i = 0; i < 4; i++)
        bytes[page + 22 + i] = 0;
    const size_t segments = static_cast<uint8_t>(bytes[page + 26]);
    size_t len = 27 + segments;
    for (size_t i = 0; i < segments; i++)
        len += static_cast<uint8_t>(bytes[page + 27 + i]);
    EXPECT_EQ(page + len, bytes.size()) << "the last page ends the file";
    const uint32_t crc = oggCrc(bytes.data() + page, len);
    for (int i = 0; i < 4; i++)
        bytes[page + 22 + i] = static_cast<char>(crc >> (8 * i));
    return bytes;
}

TEST_F(Sound, AVorbisLengthItsFileCannotHoldIsRefusedBeforeDecoding) {
    ogg("blip.ogg", sine(2205, 880, 3000, 1), 1);
    const std::string real = readFile(cwd + "/blip.ogg");
    // At most 4096 frames per file byte: this file of a few kilobytes holds under 9 minutes.
    ASSERT_LT(real.size() * 4096, 9u * 60u * 44100u);
    struct Case {
        uint64_t frames;
        unsigned int size;
    };  // size 0: refused
    const Case cases[] = {
        {2205, 2205u * 4u},      {44100, 176400u},  // longer than its data but plausible: silence after it
        {9u * 60u * 44100u, 0},                     // more than the file can hold, under the hard cap
        {11u * 60u * 44100u, 0},                    // past the ten-minute cap
        {0xFFFFFFFFull, 0},
    };
    for (const Case &c : cases) {
        writeFile(cwd + "/claim.ogg", oggClaiming(real, c.frames));
        void *sound = kl_sound_streamed_load("claim.ogg", 0, 2);
        if (c.size == 0) {
            EXPECT_EQ(sound, nullptr) << c.frames;
            continue;
        }
        ASSERT_NE(sound, nullptr) << c.frames;
        EXPECT_EQ(handle(sound)->size, c.size) << c.frames;
        kl_sound_unload(sound);
    }
}

// Under the sanitizer build this is the test that matters: stb_vorbis, left to allocate for
// itself, loses memory on some of its setup errors (a codebook byte of 0xF9 among them).
TEST_F(Sound, EveryByteOfADamagedSetupHeaderIsRefusedOrLoadsWithoutLeaking) {
    ogg("tiny.ogg", sine(441, 700, 8000, 1), 1);
    const std::string good = readFile(cwd + "/tiny.ogg");
    const size_t setup = good.find("\x05vorbis");
    ASSERT_NE(setup, std::string::npos);
    // The setup header runs to the end of the second page; the audio pages follow.
    const size_t end = std::min(good.size(), good.find("OggS", setup));
    int refused = 0;
    for (size_t at = setup + 7; at < end; at++) {
        std::string bad = good;
        bad[at] = static_cast<char>(0xF9);
        writeFile(cwd + "/bad.ogg", bad);
        void *sound = kl_sound_streamed_load("bad.ogg", 1, 2);
        refused += sound == nullptr;
        kl_sound_unload(sound);
    }
    EXPECT_GT(refused, 0);
}

// The comment header: "\x03vorbis", the vendor string's length and bytes, the number of
// comments, then each comment's length and bytes. stb_vorbis trusts the counts it reads.
TEST_F(Sound, VorbisCommentLengthsBeyondTheirHeaderAreRefused) {
    ogg("tiny.ogg", sine(441, 700, 8000, 1), 1);
    const std::string good = readFile(cwd + "/tiny.ogg");
    const size_t comments = good.find("\x03vorbis");
    ASSERT_NE(comments, std::string::npos);
    const size_t vendor_at = comments + 7;
    const uint32_t vendor = static_cast<uint8_t>(good[vendor_at]) | static_cast<uint8_t>(good[vendor_at + 1]) << 8;
    const size_t count_at = vendor_at + 4 + vendor;
    auto withWord = [&](size_t at, uint32_t value) {
        std::string bad = good;
        for (int i = 0; i < 4; i++)
            bad[at + i] = static_cast<char>(value >> (8 * i));
        return bad;
    };
    const std::string cases[] = {
        withWord(count_at, 0x7FFFFFFFu),                         // two billion comments in a few bytes
        withWord(count_at, 0xFFFFFFFFu), withWord(count_at, 1),  // one comment, but not even its length follows
        withWord(vendor_at, 0x7FFFFFF0u),                        // a vendor string longer than the file
    };
    for (size_t i = 0; i < std::size(cases); i++) {
        writeFile(cwd + "/bad.ogg", cases[i]);
        for (int mode : {0, 1})
            EXPECT_EQ(kl_sound_streamed_load("bad.ogg", mode, 2), nullptr) << "case " << i << " mode " << mode;
    }
    void *intact = kl_sound_streamed_load("tiny.ogg", 1, 2);
    EXPECT_NE(intact, nullptr);
    kl_sound_unload(intact);
}

// A Vorbis file is read whole into memory, at most as many bytes as ten minutes of decoded
// 16-bit stereo take: 600 x 44100 x 4 = 105,840,000. Here a real stream padded with a sparse
// tail: one byte more is refused before anything near its size is allocated; at the cap its
// headers open (kept in source form, nothing is decoded).
TEST_F(Sound, AVorbisFileIsReadWholeOnlyUpToTheSizeOfTheLargestDecodedSound) {
    ogg("tone.ogg", sine(4410, 440, 9000, 1), 1);
    struct Case {
        uintmax_t size;
        int mode;
        bool loads;
    };
    const Case cases[] = {
        {105840001u, 0, false},
        {105840001u, 1, false},
        {105840000u, 1, true},
    };
    for (const Case &c : cases) {
        const std::string path = cwd + "/padded.ogg";
        writeFile(path, readFile(cwd + "/tone.ogg"));
        std::filesystem::resize_file(path, c.size);
        testsupport::alloc_largest = 0;
        testsupport::alloc_counting = true;
        void *sound = kl_sound_streamed_load("padded.ogg", c.mode, 2);
        testsupport::alloc_counting = false;
        EXPECT_EQ(sound != nullptr, c.loads) << c.size << " mode " << c.mode;
        if (!c.loads) {
            EXPECT_LT(testsupport::alloc_largest.load(), 16u << 20) << c.size << " mode " << c.mode;
        }
        kl_sound_unload(sound);
    }
}

// The decoder reads the file's bytes in memory, so a file cut short must stop it at the cut:
// cut anywhere, a file is refused or gives at most the whole file's sound, decoded or
// streamed. The sanitizer build checks every read.
TEST_F(Sound, AVorbisFileCutAnywhereIsRefusedOrGivesAtMostItsWholeSound) {
    ogg("tone.ogg", sine(11025, 440, 9000, 2), 2);
    const std::string good = readFile(cwd + "/tone.ogg");
    const unsigned int whole = 11025u * 4u;
    int refused = 0, loaded = 0;
    for (size_t len = 0; len <= good.size(); len += std::max<size_t>(1, good.size() / 97)) {
        writeFile(cwd + "/cut.ogg", good.substr(0, len));
        void *decoded = kl_sound_streamed_load("cut.ogg", 0, 2);
        if (decoded) {
            EXPECT_LE(handle(decoded)->size, whole) << len;
        }
        kl_sound_unload(decoded);
        void *source = kl_sound_streamed_load("cut.ogg", 1, 2);
        loaded += source != nullptr;
        refused += source == nullptr;
        AUDIO_HANDLE *pb = source ? audioPlay(handle(source), 0, 0) : nullptr;
        std::vector<unsigned char> out(whole + 4096);
        size_t done = 0;
        for (int n; pb && done < out.size() &&
                    (n = audioDecode(pb, out.data() + done, static_cast<int>(std::min<size_t>(4096, out.size() - done)),
                                     0)) > 0;)
            done += static_cast<size_t>(n);
        EXPECT_LE(done, whole) << len;
        audioUnload(pb);
        kl_sound_unload(source);
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(loaded, 0);
}

// A playback in source form decodes from its own copy of the file, read when it starts: the
// file cut to nothing afterwards changes none of its samples, mono or stereo.
TEST_F(Sound, AStreamedPlaybackDecodesItsOwnCopyOfTheFileSampleForSample) {
    for (int channels : {1, 2}) {
        ogg("tone.ogg", sine(22050, 330, 8000, 2), 2);
        void *decoded = kl_sound_streamed_load("tone.ogg", 0, channels);
        void *source = kl_sound_streamed_load("tone.ogg", 1, channels);
        ASSERT_NE(decoded, nullptr);
        ASSERT_NE(source, nullptr);
        AUDIO_HANDLE *pb = audioPlay(handle(source), 0, 0);
        ASSERT_NE(pb, nullptr);
        writeFile(cwd + "/tone.ogg", "");
        std::vector<unsigned char> streamed(handle(decoded)->size);
        size_t done = 0;
        // Odd request sizes, so blocks end in the middle of the decoder's frames.
        for (int n;
             done < streamed.size() &&
             (n = audioDecode(pb, streamed.data() + done,
                              static_cast<int>(std::min<size_t>(1500 * channels, streamed.size() - done)), 0)) > 0;)
            done += static_cast<size_t>(n);
        EXPECT_EQ(done, streamed.size()) << channels;
        EXPECT_EQ(std::memcmp(streamed.data(), handle(decoded)->data, done), 0) << channels;
        EXPECT_EQ(audioUnload(pb), nullptr);
        kl_sound_unload(decoded);
        kl_sound_unload(source);
    }
}

// Inputs on which stb_vorbis computed with undefined arithmetic (found by the Vorbis fuzz
// target, kept in its corpus): a lattice codebook whose power of its dimensions overflows the
// int stb_vorbis converts it to, and a codebook of a few entries with a 31-bit codeword, whose
// mask overflows. Their setup headers are refused before stb_vorbis sees them. This program
// carries its own stb_vorbis (support/stb_vorbis_impl.c), so the sanitizer build checks every
// step of the decoder too.
TEST_F(Sound, SetupsStbVorbisWouldComputeWithUndefinedArithmeticAreRefused) {
    for (const char *name : {"lattice_power_a.ogg", "lattice_power_b.ogg", "codeword_31_bits.ogg"}) {
        writeFile(cwd + "/bad.ogg", readFile(testsupport::sourceDir() + "/fuzz/corpus/vorbis/" + name));
        for (int mode : {0, 1})
            for (int channels : {1, 2})
                EXPECT_EQ(kl_sound_streamed_load("bad.ogg", mode, channels), nullptr)
                    << name << " mode " << mode << " channels " << channels;
    }
}

// Streams that decode to samples far outside [-1, 1], which stb_vorbis's own 16-bit
// conversion overflowed an int on; the loader converts floats itself and saturates.
TEST_F(Sound, HugeDecodedSamplesSaturateAtTheEndsOf16Bits) {
    int decodes = 0, streams = 0;
    for (const char *name : {"huge_samples_1ch.ogg", "huge_samples_7ch_a.ogg", "huge_samples_7ch_b.ogg"}) {
        writeFile(cwd + "/huge.ogg", readFile(testsupport::sourceDir() + "/fuzz/corpus/vorbis/" + name));
        for (int channels : {1, 2}) {
            void *decoded = kl_sound_streamed_load("huge.ogg", 0, channels);
            void *source = kl_sound_streamed_load("huge.ogg", 1, channels);
            decodes += decoded != nullptr;
            streams += source != nullptr;
            if (decoded) {
                const auto *pcm = reinterpret_cast<const int16_t *>(handle(decoded)->data);
                const size_t samples = handle(decoded)->size / 2;
                EXPECT_TRUE(std::any_of(pcm, pcm + samples, [](int16_t v) { return v == 32767 || v == -32768; }))
                    << name << " " << channels;
            }
            if (source) {
                AUDIO_HANDLE *pb = audioPlay(handle(source), 0, 0);
                ASSERT_NE(pb, nullptr);
                int16_t buffer[AUDIO_BUFFER_SAMPLES];
                for (int i = 0; i < 64 && audioDecode(pb, buffer, 2048, 0) == 2048; i++) {
                }
                audioUnload(pb);
            }
            kl_sound_unload(decoded);
            kl_sound_unload(source);
        }
    }
    // The one-channel file decodes whole in mono and in stereo; the seven-channel ones state no
    // length the loader takes (their last page's position is damaged), so they only stream.
    EXPECT_EQ(decodes, 2);
    EXPECT_EQ(streams, 6);
}

// The loader's own conversion from stb_vorbis's floats gives what stb_vorbis's 16-bit
// interface gives for a well-formed stream, sample for sample: the same rounding, and the same
// mapping of one and three channels to stereo.
TEST_F(Sound, VorbisPcmMatchesStbVorbisOwn16BitStereoOutput) {
    for (int file_channels : {1, 2, 3}) {
        ogg("tone.ogg", sine(8820, 523, 20000, file_channels), file_channels);
        const std::string bytes = readFile(cwd + "/tone.ogg");
        int error = 0;
        stb_vorbis *v = stb_vorbis_open_memory(reinterpret_cast<const unsigned char *>(bytes.data()),
                                               static_cast<int>(bytes.size()), &error, nullptr);
        ASSERT_NE(v, nullptr) << file_channels;
        std::vector<int16_t> expected(2 * 8820);
        const int frames =
            stb_vorbis_get_samples_short_interleaved(v, 2, expected.data(), static_cast<int>(expected.size()));
        stb_vorbis_close(v);
        ASSERT_EQ(frames, 8820) << file_channels;
        void *decoded = kl_sound_streamed_load("tone.ogg", 0, 2);
        ASSERT_NE(decoded, nullptr);
        ASSERT_EQ(handle(decoded)->size, 8820u * 4u);
        EXPECT_EQ(std::memcmp(handle(decoded)->data, expected.data(), 8820u * 4u), 0) << file_channels;
        kl_sound_unload(decoded);
    }
}

TEST_F(Sound, ModulesLoadAndRenderWhileTheMixerIsLocked) {
    writeFile(cwd + "/song.mod", module(8));
    std::atomic<bool> locked{false}, loaded{false}, waited_out{false};
    // Holds the mixer's lock, as a long mix would, until the loads are done or 30 s pass.
    std::thread holder([&] {
        hov_mutex_lock(kelvo->audio.lock);
        locked = true;
        for (int i = 0; i < 3000 && !loaded; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        waited_out = !loaded;
        hov_mutex_unlock(kelvo->audio.lock);
    });
    while (!locked)
        std::this_thread::yield();
    void *rendered = kl_sound_tracked_load("song.mod", 0, 2);
    void *source = kl_sound_tracked_load("song.mod", 1, 2);
    loaded = true;
    holder.join();
    EXPECT_FALSE(waited_out) << "loading a module waited for the mixer's lock";
    EXPECT_NE(rendered, nullptr);
    EXPECT_NE(source, nullptr);
    kl_sound_unload(rendered);
    kl_sound_unload(source);
}

TEST_F(Sound, ARenderedModuleMatchesItsStreamedPlaybackSampleForSample) {
    writeFile(cwd + "/song.mod", module(1));
    void *rendered = kl_sound_tracked_load("song.mod", 0, 2);
    void *source = kl_sound_tracked_load("song.mod", 1, 2);
    ASSERT_NE(rendered, nullptr);
    ASSERT_NE(source, nullptr);
    AUDIO_HANDLE *pb = audioPlay(handle(source), 0, 0);
    ASSERT_NE(pb, nullptr);
    std::vector<unsigned char> streamed(handle(rendered)->size);
    size_t done = 0;
    while (done < streamed.size()) {
        const int want = static_cast<int>(std::min<size_t>(2048, streamed.size() - done));
        const int n = audioDecode(pb, streamed.data() + done, want, 0);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    // The song is 7.68 s; the render holds 8 s, silent after the song's end.
    ASSERT_GT(done, 7u * 176400u);
    EXPECT_EQ(std::memcmp(streamed.data(), handle(rendered)->data, done), 0);
    for (size_t i = done; i < streamed.size(); i++)
        ASSERT_EQ(handle(rendered)->data[i], 0) << i;
    EXPECT_EQ(audioUnload(pb), nullptr);
    kl_sound_unload(rendered);
    kl_sound_unload(source);
}

// The first `bytes` bytes a playback handle gives, pulled as the mixer pulls them; `between`
// runs after every pull.
template <typename F>
std::vector<unsigned char> pulled(AUDIO_HANDLE *pb, size_t bytes, F between) {
    std::vector<unsigned char> out(bytes);
    size_t done = 0;
    while (done < bytes) {
        const int n = audioDecode(pb, out.data() + done, static_cast<int>(std::min<size_t>(2048, bytes - done)), 0);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
        between();
    }
    out.resize(done);
    return out;
}

// libmodplug's settings belong to the whole process: every module is rendered in stereo with
// one setting, so no load or playback of another module, mono or stereo, changes what a
// running stream renders, and mono is mixed down from that stereo render.
TEST_F(Sound, LoadingAndPlayingMonoModulesLeavesARunningStereoStreamAsItIsAlone) {
    writeFile(cwd + "/song.mod", module(1));
    writeFile(cwd + "/other.mod", testsupport::squareModule(1, 3, 150, false));
    void *source = kl_sound_tracked_load("song.mod", 1, 2);
    ASSERT_NE(source, nullptr);
    const size_t bytes = 2 * 176400;
    AUDIO_HANDLE *alone = audioPlay(handle(source), 0, 0);
    ASSERT_NE(alone, nullptr);
    const std::vector<unsigned char> expected = pulled(alone, bytes, [] {});
    audioUnload(alone);
    ASSERT_EQ(expected.size(), bytes);

    AUDIO_HANDLE *stereo = audioPlay(handle(source), 0, 0);
    void *mono_source = kl_sound_tracked_load("other.mod", 1, 1);
    ASSERT_NE(mono_source, nullptr);
    AUDIO_HANDLE *mono = audioPlay(handle(mono_source), 0, 0);
    ASSERT_NE(mono, nullptr);
    int pulls = 0;
    const std::vector<unsigned char> together = pulled(stereo, bytes, [&] {
        unsigned char other[1024];
        audioDecode(mono, other, sizeof other, 0);
        if (++pulls % 40 == 0)  // loads of both kinds while the stream plays
            for (int channels : {1, 2}) {
                kl_sound_unload(kl_sound_tracked_load("other.mod", 0, channels));
                kl_sound_unload(kl_sound_tracked_load("other.mod", 1, channels));
            }
    });
    ASSERT_EQ(together.size(), bytes);
    EXPECT_EQ(std::memcmp(together.data(), expected.data(), bytes), 0) << "the stereo stream changed";
    audioUnload(stereo);
    audioUnload(mono);

    // Mono, rendered whole or streamed, is the two-sample mix of the stereo render.
    void *rendered_mono = kl_sound_tracked_load("song.mod", 0, 1);
    void *source_mono = kl_sound_tracked_load("song.mod", 1, 1);
    ASSERT_NE(rendered_mono, nullptr);
    ASSERT_NE(source_mono, nullptr);
    AUDIO_HANDLE *streamed_mono = audioPlay(handle(source_mono), 0, 0);
    const std::vector<unsigned char> streamed = pulled(streamed_mono, bytes / 2, [] {});
    ASSERT_EQ(streamed.size(), bytes / 2);
    const auto *st = reinterpret_cast<const int16_t *>(expected.data());
    const auto *rm = reinterpret_cast<const int16_t *>(handle(rendered_mono)->data);
    const auto *sm = reinterpret_cast<const int16_t *>(streamed.data());
    for (size_t i = 0; i < bytes / 4; i++) {
        ASSERT_EQ(rm[i], audioSampleMix(st[2 * i], st[2 * i + 1])) << i;
        ASSERT_EQ(sm[i], rm[i]) << i;
    }
    audioUnload(streamed_mono);
    kl_sound_unload(rendered_mono);
    kl_sound_unload(source_mono);
    kl_sound_unload(mono_source);
    kl_sound_unload(source);
}

TEST_F(Sound, AStreamPlaysOnPastTwoToThe31BytesOfPosition) {
    writeFile(cwd + "/song.mod", module(1));
    void *music = kl_sound_tracked_load("song.mod", 1, 1);
    ASSERT_NE(music, nullptr);
    AUDIO_HANDLE *pb = audioPlay(handle(music), 0, 0);
    ASSERT_NE(pb, nullptr);
    Mixer m;
    AUDIO_PLAYBACK_CHANNEL &c = m.audio.playback_chan[0];
    c.lvol = c.rvol = 96;
    c.res = pb;
    c.key = 0;
    // Nearly 6.8 hours of mono music in: the next mix of 512 frames (1024 bytes) crosses 2^31.
    c.pos = INT32_MAX - 100;
    m.mix(512);
    EXPECT_TRUE(m.playing(0));
    EXPECT_EQ(static_cast<int64_t>(c.pos), int64_t{INT32_MAX} - 100 + 1024);
    m.mix(512);
    EXPECT_TRUE(m.playing(0));
    EXPECT_EQ(static_cast<int64_t>(c.pos), int64_t{INT32_MAX} - 100 + 2048);
    EXPECT_EQ(audioUnload(pb), nullptr);
    kl_sound_unload(music);
}

TEST_F(Sound, AStreamThatEndsInAMixKeepsItsDecoderUntilTheMainThreadReapsIt) {
    ogg("blip.ogg", sine(2205, 880, 3000, 2), 2);
    void *blip = kl_sound_streamed_load("blip.ogg", 1, 2);
    ASSERT_NE(blip, nullptr);
    AUDIO_HANDLE *pb = audioPlay(handle(blip), 0, 0);
    ASSERT_NE(pb, nullptr);
    Mixer m;
    AUDIO_PLAYBACK_CHANNEL &c = m.audio.playback_chan[0];
    c.lvol = c.rvol = 128;
    c.res = pb;
    c.key = 0;
    for (int i = 0; i < 20 && m.playing(0); i++)
        m.mix(512);
    ASSERT_FALSE(m.playing(0));
    // The mix freed nothing: handle, decoder and the file bytes it reads wait for the main thread.
    ASSERT_EQ(c.res, pb);
    EXPECT_NE(pb->codec_handle, nullptr);
    EXPECT_NE(pb->stream_data, nullptr);
    EXPECT_EQ(audioPlaySlotGet(&m.audio), 1) << "a finished slot is taken until it is reaped";
    audioSlotsReap(&m.audio);
    EXPECT_EQ(c.res, nullptr);
    EXPECT_EQ(audioPlaySlotGet(&m.audio), 0);
    kl_sound_unload(blip);
}

}  // namespace

namespace {

// A game that cannot make sound still plays: start-up goes on with a silent mixer and one
// line that gives SDL's reason (here it names the driver it could not find).
TEST(AudioStartUp, NoSoundDeviceStartsSilentlyWithOneLineGivingTheReason) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(kl_audio_available(), 0) << "before start-up";
    testing::internal::CaptureStderr();
    EXPECT_NE(kl_init_partial("audio-test"), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    // Other lines may come from the display's libraries; ours is one of them.
    const size_t at = err.find("ridIdoda: Unable to open audio (");
    ASSERT_NE(at, std::string::npos) << err;
    const std::string line = err.substr(at, err.find('\n', at) - at);
    EXPECT_NE(line.find("no-such-driver"), std::string::npos) << line;
    EXPECT_EQ(err.find("ridIdoda", at + 1), std::string::npos) << "one line: " << err;
    EXPECT_EQ(kl_audio_available(), 0);
    ASSERT_NE(kelvo, nullptr);
    EXPECT_NE(kelvo->audio.lock, nullptr) << "the mixer runs";
}

TEST(AudioStartUp, TheDriverTheTestsAskForCountsAsADevice) {
    ASSERT_NE(kl_init_partial("audio-test"), nullptr);
    EXPECT_EQ(kl_audio_available(), 1) << "SDL_AUDIODRIVER="
                                       << (std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "");
}

}  // namespace
