// The volume heard: the real quorvane started with its sound going to a file through SDL's
// disk driver, driven with xdotool, the file's samples read back. The music plays from
// start-up on, on the menu and the settings screen alike, and is the only sound there; the
// file grows at the pace the sound is played, so its length is the time heard. Lowered on
// the settings screen step by step, the music is heard lower after the steps than before
// them, and not at all at 0.
#include "game_process.h"
#include "test_support.h"
#include "x_screenshot.h"
#include "x_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

using testsupport::Screenshot;
using testsupport::xInput;

[[maybe_unused]] const bool keys_only_on_test_display = testsupport::skipAllOffTestDisplay();

// The mixer's output, which the disk driver writes as it is: 16-bit stereo at 44.1 kHz.
constexpr size_t FRAME_BYTES = 4;
constexpr size_t SECOND = 44100 * FRAME_BYTES;
constexpr size_t WINDOW = SECOND / 2;  // loudness is measured over half seconds

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Whether the test holds within the time, tried every 100 ms.
bool within(int timeout_ms, const std::function<bool()> &test) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (test())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        sleepMs(100);
    }
}

size_t fileSize(const std::string &path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<size_t>(size);
}

// Bytes [from, from + length) of the file, fewer when it is shorter.
std::string readRange(const std::string &path, size_t from, size_t length) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    std::string bytes(length, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(length));
    bytes.resize(in.good() || in.eof() ? static_cast<size_t>(in.gcount()) : 0);
    return bytes;
}

int sampleAt(const std::string &bytes, size_t i) {
    const auto lo = static_cast<uint8_t>(bytes[i]), hi = static_cast<uint8_t>(bytes[i + 1]);
    return static_cast<int16_t>(static_cast<uint16_t>(lo | hi << 8));
}

struct Level {
    double rms = 0;  // the loudest half second's root mean square, both channels
    int peak = 0;    // the largest magnitude of any sample
};

// How loud the samples are.
Level levelOf(const std::string &bytes) {
    Level level;
    for (size_t from = 0; from + WINDOW <= bytes.size(); from += WINDOW) {
        double sum = 0;
        for (size_t i = from; i < from + WINDOW; i += 2) {
            const int s = sampleAt(bytes, i);
            sum += static_cast<double>(s) * s;
            level.peak = std::max(level.peak, std::abs(s));
        }
        level.rms = std::max(level.rms, std::sqrt(sum / (WINDOW / 2)));
    }
    return level;
}

std::ostream &operator<<(std::ostream &out, const Level &level) {
    return out << "loudest half second's RMS " << level.rms << ", peak " << level.peak;
}

// Ink of white text on the black screens.
bool ink(const std::array<int, 3> &p) {
    return p[0] + p[1] + p[2] > 300;
}

// The settings screen: its title starts at column 8, left of where the menu's does (64).
bool isSettings(const Screenshot &s) {
    return s.count(4, 8, 40, 60, ink) > 20;
}

class Volume : public testing::Test {
protected:
    pid_t pid = -1;
    std::string window, log, audio, settings_file;

    void SetUp() override {
        log = testsupport::tempDir() + "/game.log";
        audio = testsupport::tempDir() + "/audio.raw";
        settings_file = std::string(std::getenv("XDG_CONFIG_HOME")) + "/quorvane/settings.txt";
    }

    void TearDown() override {
        if (pid > 0)
            testsupport::waitGame(pid, 1);  // still running after a failure: ended here
    }

    // The game on the shipped data, its sound written to the audio file.
    void start() {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", audio.c_str(), 1);
        pid = testsupport::startGame(testsupport::tempDir(), log);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
        ASSERT_GT(pid, 0);
        window = testsupport::findWindow("^quorvane$");
        ASSERT_FALSE(window.empty()) << testsupport::readFile(log);
        xInput({"windowfocus", "--sync", window});
    }

    // The sound of the given time, beyond what the file held at `from`; empty when the game
    // did not play that much within a minute.
    std::string heard(size_t from, size_t length) {
        if (!within(60000, [&] { return fileSize(audio) >= from + length; }))
            return {};
        return readRange(audio, from, length);
    }

    // Where the file will be once the sound mixed so far has been written: a change of
    // volume is heard from there on.
    size_t soundNow() const {
        const size_t size = fileSize(audio) + SECOND / 4;
        return size - size % FRAME_BYTES;
    }

    bool musicSaved(int volume) const {
        return testsupport::readFile(settings_file).find("music_volume = " + std::to_string(volume) + "\n") !=
               std::string::npos;
    }

    // The key held until the settings file holds the music volume, then let go; pressed
    // again, a while after, when the game did not see it (a frame longer than the press).
    // The screen takes one step for each press, however long it is held.
    bool pressUntilSaved(const std::string &key, int volume) {
        for (int attempt = 0; attempt < 5; attempt++) {
            xInput({"keydown", key});
            const bool saved = within(10000, [&] { return musicSaved(volume); });
            xInput({"keyup", key});
            sleepMs(300);
            if (saved)
                return true;
        }
        return false;
    }

    // The key pressed until the screen shows, or no longer shows, the settings; again when
    // the game did not see it.
    bool pressUntil(const std::string &key, bool settings_shown) {
        for (int attempt = 0; attempt < 5; attempt++) {
            xInput({"keydown", key, "sleep", "0.3", "keyup", key});
            auto done = [&] {
                Screenshot s = testsupport::screenshot(window);
                return !s.empty() && isSettings(s) == settings_shown;
            };
            if (within(10000, done))
                return true;
        }
        return false;
    }
    bool openSettings() { return pressUntil("F5", true); }
    bool leaveSettings() { return pressUntil("Escape", false); }
};

// The music as the menu plays it, then lowered on the settings screen with Left from 128 to
// 16 in seven steps of 16, then to 0: the loudest half second after the steps to 16 is well
// under the loudest before them (an eighth, were the tune as loud there), and at 0 nothing is
// heard. Each loudness is taken from the sound written after the step was saved.
TEST_F(Volume, TheMusicLoweredOnTheSettingsScreenIsHeardLowerAndAt0NotAtAll) {
    ASSERT_NO_FATAL_FAILURE(start());
    // The intro and the start of the tune, past the first second.
    const std::string menu = heard(SECOND, 20 * SECOND);
    ASSERT_FALSE(menu.empty()) << "the sound device writes to the file\n" << testsupport::readFile(log);
    const Level before = levelOf(menu);
    ASSERT_GT(before.rms, 1000) << "the music is heard on the menu: " << before;

    ASSERT_TRUE(openSettings()) << testsupport::readFile(log);
    for (int volume = 112; volume >= 16; volume -= 16)
        ASSERT_TRUE(pressUntilSaved("Left", volume)) << "music volume " << volume << "\n"
                                                     << testsupport::readFile(settings_file);
    const std::string low = heard(soundNow(), 4 * SECOND);
    ASSERT_FALSE(low.empty()) << testsupport::readFile(log);
    const Level at16 = levelOf(low);
    EXPECT_GT(at16.peak, 0) << "still heard at 16";
    EXPECT_LT(at16.rms, before.rms / 2) << "at 16: " << at16 << "; at 128: " << before;
    EXPECT_LT(at16.peak, before.peak / 2) << "at 16: " << at16 << "; at 128: " << before;

    ASSERT_TRUE(pressUntilSaved("Left", 0)) << testsupport::readFile(settings_file);
    const std::string none = heard(soundNow(), 2 * SECOND);
    ASSERT_FALSE(none.empty()) << testsupport::readFile(log);
    EXPECT_EQ(levelOf(none).peak, 0) << "silence at 0";

    ASSERT_TRUE(leaveSettings()) << testsupport::readFile(log);
    xInput({"keydown", "F4", "sleep", "0.3", "keyup", "F4"});
    EXPECT_EQ(testsupport::waitGame(pid, 30000), 0) << "F4 on the menu quits\n" << testsupport::readFile(log);
    pid = -1;
    EXPECT_TRUE(musicSaved(0)) << "kept for the next start";
}

}  // namespace
