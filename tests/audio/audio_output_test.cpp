// The real output of the sound device, captured by SDL's disk driver: a decoded effect comes
// out whole and at its level, a mono sound at volumes 128 and 0 only on the left, two
// full-scale sounds near full scale with the compressor and wrapped without it, and the
// compressor letting go of a quiet sound after a loud one, back to unity; and an effect whose
// kind volume is lowered while it plays coming out quieter from the next mix on.
#include "audio.h"
#include "audio_support.h"
#include "hov.h"
#include "kelvo.h"
#include "test_support.h"
#include "vorbis_write.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::sine;
using testsupport::tempDir;

class Output : public testing::Test {
protected:
    std::string cwd, capture_path;

    void SetUp() override {
        cwd = tempDir() + "/cwd";
        std::filesystem::create_directories(cwd);
        ASSERT_EQ(chdir(cwd.c_str()), 0);
        setenv("RIDIDODA_DATA_DIR", cwd.c_str(), 1);
        capture_path = tempDir() + "/capture.raw";
        setenv("SDL_DISKAUDIOFILE", capture_path.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "3", 1);  // about four times faster than real time
        ASSERT_NE(kl_init_partial("audio-output-test"), nullptr);
    }

    void TearDown() override {
        for (void *s : loaded)
            EXPECT_EQ(kl_sound_unload(s), nullptr);
    }

    void *load(const std::vector<int16_t> &pcm, int file_channels, int channels) {
        const std::string name = "sound" + std::to_string(loaded.size()) + ".ogg";
        EXPECT_TRUE(vorbiswrite::writeFile(cwd + "/" + name, pcm, file_channels, 44100));
        void *sound = kl_sound_streamed_load(name.c_str(), 0, channels);
        if (sound)
            loaded.push_back(sound);
        return sound;
    }

    // Starts the sounds within one mix, so they line up sample for sample.
    std::vector<int> playTogether(const std::vector<void *> &sounds, int vol_l, int vol_r) {
        std::vector<int> keys;
        hov_mutex_lock(kelvo->audio.lock);
        for (void *s : sounds)
            keys.push_back(kl_sound_play(s, 0, vol_l, vol_r, 0));
        hov_mutex_unlock(kelvo->audio.lock);
        return keys;
    }

    // Waits until every key has stopped and a good margin more has been written, then
    // reads the capture as interleaved stereo samples.
    std::vector<int16_t> captured(const std::vector<int> &keys) {
        for (int i = 0; i < 1000; i++) {
            bool any = false;
            for (int k : keys)
                any = any || kl_sound_playback_status(k) == 0;
            if (!any)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (int k : keys)
            EXPECT_EQ(kl_sound_playback_status(k), -1);
        const auto wanted = std::filesystem::file_size(capture_path) + 64 * 1024;
        for (int i = 0; i < 500 && std::filesystem::file_size(capture_path) < wanted; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string bytes = testsupport::readFile(capture_path);
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

    static const AUDIO_HANDLE *handle(void *p) { return static_cast<const AUDIO_HANDLE *>(p); }

    static std::vector<int16_t> pcm(void *p) {
        const AUDIO_HANDLE *h = handle(p);
        const auto *s = reinterpret_cast<const int16_t *>(h->data);
        return std::vector<int16_t>(s, s + h->size / 2);
    }

    // The frame at which the sounds start: every mix is 512 frames from the start of the
    // capture, and a sound starts with a mix.
    static size_t soundStart(const std::vector<int16_t> &out) {
        for (size_t i = 0; i + 1 < out.size(); i += 2)
            if (out[i] || out[i + 1])
                return i / 2 / 512 * 512;
        return out.size() / 2;
    }

    std::vector<void *> loaded;
};

TEST_F(Output, ADecodedEffectComesOutWholeAtItsLevel) {
    void *effect = load(sine(11025, 441, 16000, 2), 2, 2);
    ASSERT_NE(effect, nullptr);
    const std::vector<int16_t> source = pcm(effect);
    const std::vector<int> keys = playTogether({effect}, 128, 128);
    ASSERT_EQ(keys[0], 0);
    const std::vector<int16_t> out = captured(keys);

    const size_t frames = source.size() / 2;
    const size_t at = soundStart(out);
    ASSERT_LE((at + frames) * 2, out.size());
    int peak = 0;
    for (size_t i = 0; i < source.size(); i++) {
        ASSERT_EQ(out[2 * at + i], source[i]) << "sample " << i;
        peak = std::max(peak, std::abs(static_cast<int>(out[2 * at + i])));
    }
    EXPECT_NEAR(peak, 16000, 800);
    // Nothing after it: the effect is exactly as long as its data.
    for (size_t i = 2 * (at + frames); i < out.size(); i++)
        ASSERT_EQ(out[i], 0) << "sample " << i;
}

TEST_F(Output, AMonoSoundAtVolumes128And0IsHeardOnTheLeftOnly) {
    void *mono = load(sine(8820, 300, 12000, 1), 1, 1);
    ASSERT_NE(mono, nullptr);
    const std::vector<int16_t> source = pcm(mono);
    const std::vector<int16_t> out = captured(playTogether({mono}, 128, 0));
    size_t left_nonzero = 0;
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
        ASSERT_EQ(out[i + 1], 0) << "right sample of frame " << i / 2;
        left_nonzero += out[i] != 0;
    }
    ASSERT_GT(left_nonzero, source.size() / 2);
    const size_t at = soundStart(out);
    for (size_t j = 0; j < source.size(); j++)
        ASSERT_EQ(out[2 * (at + j)], source[j]) << "frame " << j;
}

TEST_F(Output, LoweringTheEffectsVolumeWhileAnEffectPlaysQuartersItFromThenOn) {
    void *effect = load(sine(6 * 44100, 441, 16000, 2), 2, 2);
    ASSERT_NE(effect, nullptr);
    const std::vector<int16_t> source = pcm(effect);
    const auto written = std::filesystem::file_size(capture_path);
    const std::vector<int> keys = playTogether({effect}, 128, 128);
    // Lowered once about a second of it is in the file, however fast the machine runs.
    for (int i = 0; i < 1000 && std::filesystem::file_size(capture_path) < written + 176400; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kl_sound_volume_set(KELVO_SOUND_EFFECTS, 32);
    EXPECT_EQ(kl_sound_volume_get(KELVO_SOUND_EFFECTS), 32);
    const std::vector<int16_t> out = captured(keys);

    const size_t at = soundStart(out);
    ASSERT_LE(2 * at + source.size(), out.size());
    // A mix reads the volumes once, so each 512-frame piece is either whole or a quarter
    // (an arithmetic shift by two), and once lowered it stays so.
    size_t whole = 0, quartered = 0;
    int peak_before = 0, peak_after = 0;
    for (size_t first = 0; first < source.size(); first += 1024) {
        const size_t end = std::min(source.size(), first + 1024);
        bool is_whole = true, is_quarter = true;
        int peak = 0;
        for (size_t i = first; i < end; i++) {
            const int16_t got = out[2 * at + i];
            is_whole = is_whole && got == source[i];
            is_quarter = is_quarter && got == source[i] >> 2;
            peak = std::max(peak, std::abs(static_cast<int>(got)));
        }
        ASSERT_TRUE(is_whole || is_quarter) << "frames from " << first / 2;
        if (is_whole && quartered == 0) {
            whole++;
            peak_before = std::max(peak_before, peak);
        } else {
            ASSERT_TRUE(is_quarter) << "louder again at frame " << first / 2;
            quartered++;
            peak_after = std::max(peak_after, peak);
        }
    }
    EXPECT_GE(whole, 40u);
    EXPECT_GE(quartered, 40u);
    EXPECT_NEAR(peak_before, 16000, 800);
    EXPECT_NEAR(peak_after, 4000, 200);
}

class FullScale : public Output {
protected:
    // Two copies of a loud sound started together; returns the source and the capture
    // aligned to it.
    void playPair(std::vector<int16_t> &source, std::vector<int16_t> &aligned) {
        void *loud = load(sine(8820, 100, 30000, 2), 2, 2);
        ASSERT_NE(loud, nullptr);
        source = pcm(loud);
        const std::vector<int16_t> out = captured(playTogether({loud, loud}, 128, 128));
        const size_t at = soundStart(out);
        ASSERT_LE(2 * at + source.size(), out.size());
        aligned.assign(out.begin() + static_cast<long>(2 * at),
                       out.begin() + static_cast<long>(2 * at + source.size()));
    }
};

TEST_F(FullScale, TwoFullScaleSoundsComeOutNearFullScaleWithTheCompressor) {
    std::vector<int16_t> source, out;
    playPair(source, out);
    int peak = 0;
    for (size_t i = 0; i < source.size(); i++) {
        const int sum = 2 * source[i];
        // Scaled down, never wrapped: the same sign and no larger than the sum.
        ASSERT_TRUE((out[i] >= 0) == (sum >= 0) || out[i] == 0) << i << ": " << sum << " -> " << out[i];
        ASSERT_LE(std::abs(static_cast<int>(out[i])), std::abs(sum)) << i;
        peak = std::max(peak, std::abs(static_cast<int>(out[i])));
    }
    EXPECT_GE(peak, 32000);
}

TEST_F(FullScale, TwoFullScaleSoundsWrapWithTheCompressorOff) {
    kl_sound_compression_disable();
    std::vector<int16_t> source, out;
    playPair(source, out);
    size_t wrapped = 0;
    for (size_t i = 0; i < source.size(); i++) {
        const int sum = 2 * source[i];
        ASSERT_EQ(out[i], static_cast<int16_t>(static_cast<uint16_t>(sum))) << i;
        wrapped += sum > 32767 || sum < -32768;
    }
    EXPECT_GT(wrapped, source.size() / 10);
}

TEST_F(Output, AfterALoudBurstTheCompressorLetsGoOfAQuietSoundBackToUnity) {
    void *loud = load(sine(4410, 100, 30000, 2), 2, 2);
    void *quiet = load(sine(44100, 50, 2000, 2), 2, 2);
    ASSERT_NE(loud, nullptr);
    ASSERT_NE(quiet, nullptr);
    const std::vector<int16_t> source = pcm(quiet);
    const std::vector<int16_t> loud_pcm = pcm(loud);
    const std::vector<int16_t> out = captured(playTogether({loud, loud, quiet}, 128, 128));

    // Mixes are 512 frames long and start at the beginning of the capture.
    const size_t at = soundStart(out);
    const size_t loud_mixes = (loud_pcm.size() / 2 + 511) / 512;
    // For each mix after the loud sound, the divisor the output shows: 128 * source / out
    // on the largest sample of the mix.
    std::vector<double> divisors;
    for (size_t mix = loud_mixes; mix < loud_mixes + 30; mix++) {
        size_t best = 0;
        for (size_t j = mix * 1024; j < (mix + 1) * 1024; j++)
            if (std::abs(source[j]) > std::abs(source[best]))
                best = j;
        ASSERT_GT(std::abs(source[best]), 1000);
        divisors.push_back(out[2 * at + best] == source[best] ? 1.0 : 128.0 * source[best] / out[2 * at + best]);
    }
    // It starts compressed, falls by about 1/64 of itself plus one per mix, and snaps to 1
    // once it reaches 127 or less.
    EXPECT_GT(divisors[0], 200.0);
    size_t i = 1;
    for (; i < divisors.size() && divisors[i] > 1.0; i++) {
        const double expect = divisors[i - 1] - std::floor(divisors[i - 1] / 64.0) - 2;
        EXPECT_NEAR(divisors[i], expect, 2.5) << "mix " << i;
        EXPECT_GT(divisors[i], 127.0 * 0.98);
    }
    ASSERT_LT(i, divisors.size()) << "the compressor never let go";
    for (; i < divisors.size(); i++)
        EXPECT_EQ(divisors[i], 1.0) << "mix " << i;
}

}  // namespace
