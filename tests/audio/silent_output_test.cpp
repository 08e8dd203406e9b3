// Without a sound device: the silent mixer that stands in still takes each sound's own
// time, whether decoded ahead, decoded while it plays or rendered from a module, and frees
// its slots when the sounds end. Which outputs count as a device, each in a fresh process.
#include "audio_support.h"
#include "kelvo.h"
#include "test_support.h"
#include "vorbis_write.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::tempDir;
using Clock = std::chrono::steady_clock;

// A square wave of the given length in milliseconds, mono.
std::vector<int16_t> tone(int ms) {
    std::vector<int16_t> pcm(static_cast<size_t>(44100 * ms / 1000));
    for (size_t i = 0; i < pcm.size(); i++)
        pcm[i] = static_cast<int16_t>(i / 50 % 2 ? 3000 : -3000);
    return pcm;
}

class SilentMixer : public testing::Test {
protected:
    static void SetUpTestSuite() {
        cwd = tempDir() + "/cwd";
        std::filesystem::create_directories(cwd);
        ASSERT_EQ(chdir(cwd.c_str()), 0);
        setenv("RIDIDODA_DATA_DIR", cwd.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        ASSERT_NE(kl_init_partial("silent-output-test"), nullptr);
        ASSERT_EQ(kl_audio_available(), 0);
    }

    static void *loadTone(const std::string &name, int ms, int preload) {
        EXPECT_TRUE(vorbiswrite::writeFile(cwd + "/" + name, tone(ms), 1, 44100));
        return kl_sound_streamed_load(name.c_str(), preload, 2);
    }

    static void *loadModule(const std::string &name, int preload) {
        // One pattern at speed 1 and tempo 255: 64 ticks of 2.5 / 255 s, about 627 ms.
        testsupport::writeFile(cwd + "/" + name, testsupport::squareModule(1, 1, 255, false));
        return kl_sound_tracked_load(name.c_str(), preload, 2);
    }

    // Milliseconds until the key stops playing; -1 after ten seconds.
    static long playedFor(int key) {
        const Clock::time_point start = Clock::now();
        while (kl_sound_playback_status(key) == 0) {
            if (Clock::now() - start > std::chrono::seconds(10))
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    }

    static std::string cwd;
};

std::string SilentMixer::cwd;

struct PacedCase {
    const char *what;
    void *(*load)();
    int length_ms;
};

// A sound ends one buffer (about 12 ms) after its last sample is mixed; anything much
// shorter than its length means the mixer ran ahead of real time.
TEST_F(SilentMixer, EverySoundTakesItsOwnLength) {
    const PacedCase cases[] = {
        {"a tone decoded ahead", [] { return loadTone("decoded.ogg", 400, 0); }, 400},
        {"a tone decoded while it plays", [] { return loadTone("streamed.ogg", 400, 1); }, 400},
        {"a module rendered while it plays", [] { return loadModule("short.mod", 1); }, 627},
    };
    for (const PacedCase &c : cases) {
        void *sound = c.load();
        ASSERT_NE(sound, nullptr) << c.what;
        const int key = kl_sound_play(sound, 0, 128, 128, 0);
        ASSERT_GE(key, 0) << c.what;
        const long took = playedFor(key);
        ASSERT_GE(took, 0) << c.what << ": never ended, the mixer does not advance";
        EXPECT_GE(took, c.length_ms * 8 / 10) << c.what;
        EXPECT_LE(took, c.length_ms + 1500) << c.what;
        EXPECT_EQ(kl_sound_unload(sound), nullptr);
    }
}

TEST_F(SilentMixer, SlotsFillAndAreFreedWhenTheSoundsEnd) {
    void *blip = loadTone("blip.ogg", 50, 0);
    ASSERT_NE(blip, nullptr);
    std::vector<int> keys;
    for (int i = 0; i < 16; i++)
        keys.push_back(kl_sound_play(blip, 0, 64, 64, 0));
    for (int key : keys)
        ASSERT_GE(key, 0);
    EXPECT_EQ(kl_sound_play(blip, 0, 64, 64, 0), -1) << "all sixteen slots busy";
    for (int key : keys)
        ASSERT_GE(playedFor(key), 0);
    for (int i = 0; i < 16; i++)
        EXPECT_GE(kl_sound_play(blip, 0, 64, 64, 0), 0) << "slot " << i << " was freed";
    kl_sound_stop_all();
    EXPECT_EQ(kl_sound_unload(blip), nullptr);
}

// ---- which output counts as a device -----------------------------------------------------
// Each case runs in a fresh copy of this program (a death test in the thread-safe style):
// before start-up, after a start that failed for want of a window, and while running. A
// case that passes ends through kl_quit with status 0.

[[noreturn]] void caseFails(const std::string &why) {
    std::fprintf(stderr, "case failed: %s\n", why.c_str());
    std::_Exit(1);
}

int linesSaying(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

void availabilityWith(const char *driver, int available) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    setenv("SDL_DISKAUDIOFILE", (tempDir() + "/disk.raw").c_str(), 1);
    if (kl_audio_available() != 0)
        caseFails("available before start-up");
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    if (kl_init("no window", "silent-output-test", nullptr))
        caseFails("a start without a window succeeded");
    if (kl_audio_available() != 0)
        caseFails("available after a failed start released the sound");
    testing::internal::CaptureStderr();
    const bool started = kl_init_partial("silent-output-test") != nullptr;
    const std::string err = testing::internal::GetCapturedStderr();
    if (!started)
        caseFails("the start failed: " + err);
    if (kl_audio_available() != available)
        caseFails("kl_audio_available() is " + std::to_string(kl_audio_available()));
    if (linesSaying(err, "Unable to open audio") != (available ? 0 : 1))
        caseFails("wrong number of lines about the sound device: " + err);
    kl_quit();
}

class Availability : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Availability, TheOutputsSdlOpensAsAskedCountAndOnlyTheSilentOneDoesNot) {
    const struct {
        const char *driver;
        int available;
    } cases[] = {{"dummy", 1}, {"disk", 1}, {"no-such-driver", 0}};
    for (const auto &c : cases)
        EXPECT_EXIT(availabilityWith(c.driver, c.available), testing::ExitedWithCode(0), "") << c.driver;
}

}  // namespace
