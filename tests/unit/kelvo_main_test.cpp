// Start-up without a window and the frame counters; starting a second time, retrying after a
// start that failed (with and without a sound device), and quitting with the sound device
// running, each in a process of its own.
#include "kelvo.h"
#include "test_support.h"
#include "vorbis_write.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

class Kelvo : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_NE(kl_init_partial("rididoda-test"), nullptr); }
};

TEST_F(Kelvo, PartialStartReportsTheDefaultScreen) {
    KELVO_PLATFORM p = kl_platform_get();
    EXPECT_EQ(p.screen_w, 800u);
    EXPECT_EQ(p.screen_h, 480u);
    EXPECT_EQ(p.fullscreen, 0u);
    EXPECT_EQ(p.platform, 0x00100001u) << "desktop and the Linux system bit on a little-endian host";
}

TEST_F(Kelvo, CountersAreZeroBeforeTheFirstFrame) {
    EXPECT_EQ(kl_fps(), 0);
    EXPECT_EQ(kl_last_frame_time(), 0);
}

TEST_F(Kelvo, LastFrameTimeSurvivesTheTickWrap) {
    kelvo->fps.time_at_last_frame = static_cast<int>(0xFFFFFFF6u);  // 10 ms before the wrap
    kelvo->fps.time_at_flip = 7;
    EXPECT_EQ(kl_last_frame_time(), 17);
    kelvo->fps.time_at_last_frame = 1000;
    kelvo->fps.time_at_flip = 1016;
    EXPECT_EQ(kl_last_frame_time(), 16);
}

TEST(KelvoPure, StrNull) {
    EXPECT_EQ(kl_str_null(nullptr), nullptr);
    EXPECT_EQ(kl_str_null("NULL"), nullptr);
    const char *lower = "null", *empty = "";
    EXPECT_EQ(kl_str_null(lower), lower);
    EXPECT_EQ(kl_str_null(empty), empty);
}

// A failure line stays with the thread that caused it, until that thread clears it.
TEST_F(Kelvo, FailureLinesAreKeptPerThread) {
    kl_error_clear();
    EXPECT_STREQ(kl_error_get(), "");
    EXPECT_EQ(kl_font_load("no-such-font.ttf", 32, 512, 512), nullptr);
    EXPECT_STREQ(kl_error_get(), "Unable to open file no-such-font.ttf") << "the printed line, without its newline";
    std::string before, after;
    std::thread other([&] {
        before = kl_error_get();
        kl_font_load("other-font.ttf", 32, 512, 512);
        after = kl_error_get();
    });
    other.join();
    EXPECT_EQ(before, "") << "another thread starts with no line";
    EXPECT_EQ(after, "Unable to open file other-font.ttf");
    EXPECT_STREQ(kl_error_get(), "Unable to open file no-such-font.ttf") << "untouched by the other thread";
    const std::string long_name(2000, 'x');
    kl_font_load(long_name.c_str(), 32, 512, 512);
    EXPECT_EQ(std::strlen(kl_error_get()), 511u) << "a long line is kept cut";
    kl_error_clear();
    EXPECT_STREQ(kl_error_get(), "");
}

// The library, the header and the build's version are one: the build reads the header.
TEST(KelvoPure, VersionIsTheHeadersAndTheBuilds) {
    int major = -1, minor = -1, patch = -1;
    EXPECT_EQ(kl_version_get(&major, &minor, &patch), RIDIDODA_VERSION);
    EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch),
              RIDIDODA_PROJECT_VERSION);
    EXPECT_EQ(RIDIDODA_VERSION, RIDIDODA_VERSION_NUMBER(major, minor, patch));
    EXPECT_LT(RIDIDODA_VERSION_NUMBER(0, 2, 999), RIDIDODA_VERSION_NUMBER(0, 3, 0)) << "versions order as numbers";
    EXPECT_EQ(kl_version_get(nullptr, nullptr, nullptr), RIDIDODA_VERSION);
}

TEST(KelvoPure, PacingDelay) {
    EXPECT_EQ(videoPacingDelay(1003, 1000), 13u);
    EXPECT_EQ(videoPacingDelay(1020, 1000), 0u);
    EXPECT_EQ(videoPacingDelay(1016, 1000), 0u);
    EXPECT_EQ(videoPacingDelay(5, 0xFFFFFFFEu), 9u) << "across the tick wrap";
}

// ---- starting and stopping ---------------------------------------------------------------
// Each case runs in a fresh copy of this program (a death test in the thread-safe style), so
// it starts the library from nothing whatever ran before it, and reports a failure as one line
// and exit status 1. A case that passes ends through kl_quit, with status 0.

[[noreturn]] void caseFails(const char *why) {
    std::fprintf(stderr, "case failed: %s\n", why);
    std::_Exit(1);
}

// A 50 ms decoded tone played to its end: the mixer behind the current context runs.
void aToneStillPlays() {
    const std::string path = std::string(kelvo->fs.write_dir) + "/blip.ogg";
    std::vector<int16_t> pcm(2205);
    for (size_t i = 0; i < pcm.size(); i++)
        pcm[i] = static_cast<int16_t>(i / 50 % 2 ? 3000 : -3000);
    if (!vorbiswrite::writeFile(path, pcm, 1, 44100))
        caseFails("the tone could not be written");
    void *tone = kl_sound_streamed_load("blip.ogg", 0, 2);
    if (!tone)
        caseFails("the tone did not load");
    const int key = kl_sound_play(tone, 0, 64, 64, 0);
    if (key < 0)
        caseFails("the tone did not start");
    for (int i = 0; i < 1000 && kl_sound_playback_status(key) == 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (kl_sound_playback_status(key) != -1)
        caseFails("the tone never ended: nothing mixes");
    kl_sound_unload(tone);
}

void secondStartWhileRunning() {
    if (!kl_init_partial("kelvo-test"))
        caseFails("the first start failed");
    KELVO *first = kelvo;
    if (kl_init_partial("kelvo-test") || kl_init("again", "kelvo-test", nullptr) ||
        kl_init_custom("again", 320, 240, 0, "kelvo-test", nullptr))
        caseFails("a second start was accepted");
    if (kelvo != first)
        caseFails("a refused start replaced the context");
    aToneStillPlays();
    kl_quit();
}

void retryAfterNoWindow() {
    // No video driver by that name: the window cannot open, after the sound device has.
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    for (int attempt = 0; attempt < 2; attempt++) {
        if (kl_init_custom("no window", 320, 240, 0, "kelvo-test", nullptr) ||
            kl_init("no window", "kelvo-test", nullptr))
            caseFails("a start without a window succeeded");
        if (kelvo)
            caseFails("a failed start left its context behind");
        // The line a program can show names the platform's reason, not just the failure.
        const std::string why = kl_error_get();
        if (why.find("Unable to open a window") == std::string::npos || why.find("no-such-driver") == std::string::npos)
            caseFails(("the failure line lacks the reason: " + why).c_str());
    }
    if (!kl_init_partial("kelvo-test"))
        caseFails("the retry failed");
    aToneStillPlays();
    kl_quit();
}

// The silent mixer that stands in for a missing sound device comes and goes with each try.
void retryWithoutASoundDevice() {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    retryAfterNoWindow();
}

off_t fileSize(const char *path) {
    struct stat st {};
    return stat(path, &st) == 0 ? st.st_size : -1;
}

std::string capture_path;

// Runs at exit, after kl_quit: the captured output must not grow any more.
void captureMustStandStill() {
    const off_t before = fileSize(capture_path.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (fileSize(capture_path.c_str()) != before) {
        std::fprintf(stderr, "case failed: the sound device still ran after kl_quit\n");
        std::_Exit(2);
    }
}

void quitWithSoundPlaying() {
    capture_path = testsupport::tempDir() + "/quit.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", capture_path.c_str(), 1);
    if (!kl_init_partial("kelvo-test"))
        caseFails("the start failed");
    for (int i = 0; i < 500 && fileSize(capture_path.c_str()) <= 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (fileSize(capture_path.c_str()) <= 0)
        caseFails("the sound device wrote nothing");
    std::atexit(captureMustStandStill);
    kl_quit();
}

class KelvoStartUp : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(KelvoStartUp, ASecondStartIsRefusedAndTheFirstContextKeepsPlaying) {
    EXPECT_EXIT(secondStartWhileRunning(), testing::ExitedWithCode(0), "ridIdoda: Error: Already started");
}

TEST_F(KelvoStartUp, AStartWithoutAWindowLeavesNothingBehindAndARetrySucceeds) {
    EXPECT_EXIT(retryAfterNoWindow(), testing::ExitedWithCode(0), "Unable to create a window");
}

TEST_F(KelvoStartUp, WithoutASoundDeviceAFailedStartAndItsRetryStillPlay) {
    EXPECT_EXIT(retryWithoutASoundDevice(), testing::ExitedWithCode(0), "Unable to open audio \\(.*no-such-driver");
}

TEST_F(KelvoStartUp, QuitStopsTheSoundDeviceBeforeTheProcessEnds) {
    EXPECT_EXIT(quitWithSoundPlaying(), testing::ExitedWithCode(0), "");
}

}  // namespace
