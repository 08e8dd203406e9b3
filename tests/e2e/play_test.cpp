// Play, seen from outside: the real quorvane started in a working directory, driven with
// xdotool, its window's picture read back. One game runs on the shipped data; the others
// on a small level and model table of the test's own, placed in the working directory
// (which the file layer searches before the data directory), so that where the player,
// the enemies and the ground must appear is known to the pixel.
#include "game_fixture.h"
#include "game_process.h"
#include "test_support.h"
#include "x_screenshot.h"
#include "x_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::Screenshot;
using testsupport::screenshot;
using testsupport::xInput;

[[maybe_unused]] const bool keys_only_on_test_display = testsupport::skipAllOffTestDisplay();

bool lit(const std::array<int, 3> &p) {
    return p[0] + p[1] + p[2] > 150;
}

bool green(const std::array<int, 3> &p) {
    return p[1] > 150 && p[0] < 120 && p[2] < 120;
}

// The health bar's colour at any health: from green through yellow to red, no blue.
bool barColour(const std::array<int, 3> &p) {
    return p[0] + p[1] > 200 && p[2] < 100;
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The game, started and focused; killed at the end if it still runs.
class Game {
public:
    explicit Game(const std::string &workdir, const std::vector<std::string> &args = {})
        : log_(testsupport::tempDir() + "/game.log") {
        pid_ = testsupport::startGame(workdir, log_, "", args);
        if (pid_ > 0)
            window_ = testsupport::findWindow("^quorvane$");
        if (!window_.empty()) {
            xInput({"windowactivate", "--sync", window_});
            xInput({"windowfocus", "--sync", window_});
            sleepMs(300);
        }
    }
    ~Game() {
        if (pid_ > 0)
            testsupport::waitGame(pid_, 1);  // kills the game if it still runs
    }
    bool ok() const { return !window_.empty(); }
    const std::string &window() const { return window_; }
    std::string log() const { return testsupport::readFile(log_); }
    Screenshot shot() const { return screenshot(window_); }
    // A press held over a few frames: the game reads the buttons once a frame, so a press
    // and release within one frame would go unseen.
    void key(const std::string &name) const {
        down(name);
        sleepMs(100);
        up(name);
    }
    void down(const std::string &name) const { xInput({"keydown", name}); }
    void up(const std::string &name) const { xInput({"keyup", name}); }
    // F1 in the main menu starts a game; true once the health bar shows. F1 is pressed
    // again while the menu stays, in case the window was not yet taking keys (in play F1
    // is bound to nothing).
    bool startPlay(int scale = 1) const {
        // Patient: a sanitizer build on a loaded machine takes seconds to build the level.
        for (int i = 0; i < 200; i++) {
            if (i % 10 == 0)
                key("F1");
            sleepMs(100);
            if (shot().count(0, 0, 200 * scale, 24 * scale, green) > 3000 * scale * scale)
                return true;
        }
        if (const char *keep = std::getenv("QUORVANE_TEST_KEEP_SHOT")) {
            std::error_code ec;  // never replaces a file that is already there
            std::filesystem::copy_file(testsupport::tempDir() + "/shot.ppm", keep, ec);
        }
        return false;
    }

private:
    std::string log_;
    pid_t pid_ = -1;
    std::string window_;
};

// A level as wide as the view, so the camera stops at once and nothing scrolls: ground
// drawn at y 168 (felt at 160), and a walker patrolling between the markers at x 360 and
// 456, placed in the given row. The test models stand on their origin, 16 x 24.
testsupport::LevelGrid patrolLevel(int walker_row) {
    testsupport::LevelGrid grid(100, 30, 2);
    grid.ground(20);
    grid.set(0, 45, walker_row, 0x40);
    grid.set(0, 50, walker_row, 0x30);
    grid.set(0, 57, walker_row, 0x40);
    return grid;
}

// The level and the test models in a working directory of the given name; empty when they
// could not be written.
std::string sceneDir(const std::string &name, const testsupport::LevelGrid &grid) {
    std::string dir = testsupport::tempDir() + "/" + name;
    std::filesystem::create_directories(dir);
    return testsupport::writeGameData(dir, testsupport::buildDir(), grid) ? dir : std::string();
}

// The walker in the row above the ground, and a gunman up at (640, 80).
std::string sceneDir() {
    testsupport::LevelGrid grid = patrolLevel(19);
    grid.set(0, 80, 10, 0x31);
    return sceneDir("scene", grid);
}

// The walker alone, whose patrol the player never reaches: nothing can hurt him, push him
// back or make a sound of its own, however long a slow machine takes.
std::string quietSceneDir() {
    return sceneDir("quiet", patrolLevel(19));
}

// The leftmost lit column in the player's rows left of the walker's patrol, or -1.
int playerLeft(const Screenshot &s) {
    for (int x = 0; x < 340; x++)
        for (int y = 134; y < 160; y++)
            if (lit(s.at(x, y)))
                return x;
    return -1;
}

// The game started in the working directory and playing. With an audio file its sound goes
// there through SDL's disk driver.
void startPlaying(const std::string &dir, std::unique_ptr<Game> &game, const std::string &audio = "",
                  const std::vector<std::string> &args = {}, int scale = 1) {
    ASSERT_FALSE(dir.empty());
    if (audio.empty()) {
        game = std::make_unique<Game>(dir, args);
    } else {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", audio.c_str(), 1);
        game = std::make_unique<Game>(dir);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    ASSERT_TRUE(game->ok()) << game->log();
    ASSERT_TRUE(game->startPlay(scale)) << game->log();
}

// The scene of sceneDir() a second after play began, in a window `scale` times 800 x 480:
// every region where something must show is scaled by it; lines and the bar are as much
// wider as longer, text at least as much.
void expectScene(const Screenshot &s, int scale) {
    ASSERT_EQ(s.w, 800 * scale);
    ASSERT_EQ(s.h, 480 * scale);
    const int k = scale, area = scale * scale;
    EXPECT_GT(s.count(0, 166 * k, 760 * k, 171 * k, lit), 600 * area) << "the ground line, sections 0 to 4 drawn";
    EXPECT_GT(s.count(60 * k, 134 * k, 86 * k, 162 * k, lit), 30 * area) << "the player, standing at x 64";
    EXPECT_GT(s.count(340 * k, 124 * k, 470 * k, 160 * k, lit), 30 * area) << "the walker on its patrol";
    EXPECT_GT(s.count(636 * k, 52 * k, 660 * k, 84 * k, lit), 30 * area) << "the gunman";
    // Health 100 is a bar 200 pixels long; one shot of the gunman (20 points) may have hit.
    EXPECT_GT(s.count(0, 0, 200 * k, 24 * k, green), 3600 * area) << "a green health bar, 160 to 200 pixels long";
    EXPECT_GT(s.count(400 * k, 0, 800 * k, 32 * k, lit), 40 * k) << "the score line";
    EXPECT_GT(s.count(400 * k, 32 * k, 800 * k, 64 * k, lit), 40 * k) << "the grenade count";
}

TEST(Play, TheSceneAfterF1HasTerrainPlayerEnemiesAndStatusBar) {
    std::unique_ptr<Game> game;
    ASSERT_NO_FATAL_FAILURE(startPlaying(sceneDir(), game));
    sleepMs(1000);  // the player falls onto the ground
    expectScene(game->shot(), 1);
}

// The world stays 800 x 480; a window twice the size shows the same scene twice as large.
TEST(Play, AWindowTwiceTheSizeShowsTheSceneScaledByTwo) {
    std::unique_ptr<Game> game;
    ASSERT_NO_FATAL_FAILURE(startPlaying(sceneDir(), game, "", {"--window", "1600x960"}, 2));
    sleepMs(1000);
    expectScene(game->shot(), 2);
}

// F11 and Alt+Return switch to full screen and back at any time; play goes on throughout,
// the keys pause nothing, and the window comes back at its size.
TEST(Play, FullScreenSwitchedTwiceAndPlayGoesOn) {
    std::unique_ptr<Game> game;
    ASSERT_NO_FATAL_FAILURE(startPlaying(quietSceneDir(), game));
    sleepMs(1000);
    const int before = playerLeft(game->shot());
    ASSERT_GE(before, 0);
    for (const char *keys : {"F11", "F11", "alt+Return", "alt+Return"}) {
        xInput({"key", "--delay", "100", keys});
        sleepMs(300);
    }
    game->down("Right");
    sleepMs(500);
    game->up("Right");
    Screenshot s = game->shot();
    ASSERT_EQ(s.w, 800);
    ASSERT_EQ(s.h, 480);
    EXPECT_GT(s.count(0, 0, 200, 24, green), 3000) << "still playing, not paused: the health bar";
    EXPECT_GT(playerLeft(s), before + 10) << "the player walked on after the switches";
}

// Whether any sample from the byte offset on is not silence.
bool soundFrom(const std::string &audio, size_t offset) {
    for (size_t i = offset; i < audio.size(); i++)
        if (audio[i] != 0)
            return true;
    return false;
}

// The game's sound goes to a file through SDL's disk driver; an empty music.mod in the
// working directory keeps the music out, so the only sound is what play makes.
TEST(Play, HoldingRightMovesThePlayerAndXFiresAShotWithItsSound) {
    std::string dir = quietSceneDir();
    ASSERT_FALSE(dir.empty());
    std::ofstream(dir + "/music.mod").flush();
    std::string audio = testsupport::tempDir() + "/audio.raw";
    std::unique_ptr<Game> game;
    ASSERT_NO_FATAL_FAILURE(startPlaying(dir, game, audio));
    sleepMs(1000);
    int before = playerLeft(game->shot());
    ASSERT_GE(before, 30);
    ASSERT_LE(before, 80);

    game->down("Right");
    sleepMs(600);
    game->up("Right");
    sleepMs(800);  // braking to a stop
    int after = playerLeft(game->shot());
    EXPECT_GT(after, before + 40) << "before " << before;

    // The shot leaves the muzzle, 28 pixels right of the figure's origin, at its feet.
    Screenshot quiet = game->shot();
    int x0 = after + 40, x1 = after + 420;
    EXPECT_EQ(quiet.count(x0, 156, x1, 164, lit), 0);
    size_t silent = testsupport::readFile(audio).size();
    ASSERT_GT(silent, 0u) << "the sound device writes to the file";
    EXPECT_FALSE(soundFrom(testsupport::readFile(audio), 0)) << "no sound while walking";
    game->key("x");  // the first press of the game: the F1 that started it is long let go
    bool seen = false;
    for (int i = 0; i < 8 && !seen; i++)
        seen = game->shot().count(x0, 156, x1, 164, lit) > 0;
    EXPECT_TRUE(seen) << "a shot flying right at the player's feet";
    bool heard = false;
    for (int i = 0; i < 50 && !heard; i++) {
        sleepMs(100);
        heard = soundFrom(testsupport::readFile(audio), silent);
    }
    EXPECT_TRUE(heard) << "the shot's sound";
}

// A scene for hearing one sound: the ground of the scene above and a walker patrolling
// between markers at x 360 and 456, standing 16 pixels lower than the player, so that his
// shots, which fly at his feet, meet its body. Of the sound files only the one under test
// is real: the others and the music are empty files in the working directory, found before
// the data directory's, which load as nothing.
std::string soundSceneDir(const std::string &kept) {
    std::string dir = sceneDir("sound_" + kept, patrolLevel(22));
    if (dir.empty())
        return dir;
    for (const char *name :
         {"explosion.ogg", "jump.ogg", "shoot.ogg", "enemy_kill.ogg", "powerup.ogg", "powerup_small.ogg", "music.mod"})
        if (kept != name)
            std::ofstream(dir + "/" + name).flush();
    return dir;
}

// The game in the sound scene, its sound going to a file through SDL's disk driver.
struct Heard {
    std::string audio = testsupport::tempDir() + "/audio_" + std::to_string(++count) + ".raw";
    static inline int count = 0;

    // Whether sound came after the given size of the file, within five seconds.
    bool after(size_t offset) const {
        for (int i = 0; i < 50; i++) {
            if (soundFrom(testsupport::readFile(audio), offset))
                return true;
            sleepMs(100);
        }
        return false;
    }
    size_t size() const { return testsupport::readFile(audio).size(); }
    bool silent() const { return !soundFrom(testsupport::readFile(audio), 0); }
};

TEST(Play, AJumpIsHeard) {
    Heard heard;
    std::unique_ptr<Game> game;
    ASSERT_NO_FATAL_FAILURE(startPlaying(soundSceneDir("jump.ogg"), game, heard.audio));
    sleepMs(1000);  // the player falls onto the ground
    size_t before = heard.size();
    ASSERT_GT(before, 0u) << "the sound device writes to the file";
    EXPECT_TRUE(heard.silent()) << "no sound before the jump";
    game->key("z");
    EXPECT_TRUE(heard.after(before)) << "the jump's sound";
}

// Ten shots destroy a walker: only the last one, which kills it, makes the sound. Shots go
// one at a time until the sound comes, so a press a loaded machine misses costs only one
// more shot. The picture cannot tell the moment of death: the walker breaks into
// fragments that fly about its patrol for most of a second, so the sound marks it, and
// the walker's pixels must be gone once the fragments have faded.
TEST(Play, TheShotThatKillsAnEnemyIsHeard) {
    Heard heard;
    std::unique_ptr<Game> game;
    ASSERT_NO_FATAL_FAILURE(startPlaying(soundSceneDir("enemy_kill.ogg"), game, heard.audio));
    sleepMs(1000);
    auto walker = [&] { return game->shot().count(340, 145, 480, 164, lit) > 20; };
    ASSERT_TRUE(walker());
    size_t before = heard.size();
    ASSERT_GT(before, 0u) << "the sound device writes to the file";
    int shots = 0;
    bool quiet = true;
    while (quiet && shots < 30) {
        game->key("x");
        shots++;
        sleepMs(700);  // the shot has crossed to the walker
        quiet = heard.silent();
        if (quiet && !walker())
            break;  // gone before its sound reached the file: heard below
    }
    ASSERT_GE(shots, 10) << "a hit that does not kill makes no sound; ten hits destroy a walker";
    ASSERT_LT(shots, 30) << "the walker was never destroyed";
    EXPECT_TRUE(heard.after(before)) << "the enemy's death";
    bool gone = false;
    for (int i = 0; i < 30 && !gone; i++) {
        gone = !walker();
        if (!gone)
            sleepMs(100);
    }
    EXPECT_TRUE(gone) << "the walker and its fragments gone";
}

// Alt-tab on a desktop: another client's window (xmessage's) takes the keyboard focus, as
// a window manager would hand it over. Play pauses and stays paused when the focus comes
// back; Return resumes.
TEST(Play, AnotherWindowTakingTheFocusPausesPlayUntilReturn) {
    std::unique_ptr<Game> game;
    ASSERT_NO_FATAL_FAILURE(startPlaying(quietSceneDir(), game));
    auto playing = [&] { return game->shot().count(0, 0, 200, 24, green) > 3000; };
    // The pause screen shows the scene without the status bar, and its title.
    auto paused = [&] {
        Screenshot s = game->shot();
        return s.count(0, 0, 200, 24, green) < 20 && s.count(0, 0, 400, 60, lit) > 200;
    };
    auto within = [](const std::function<bool()> &test, int ms) {
        for (int waited = 0; waited < ms; waited += 100, sleepMs(100))
            if (test())
                return true;
        return false;
    };

    const std::string title = "quorvane other window";
    struct Other {  // ends xmessage, if it still runs, however the test ends
        pid_t pid;
        ~Other() {
            if (pid > 0)
                testsupport::waitChild(pid, 1);
        }
    } other{testsupport::spawnChild({"xmessage", "-title", title, "-timeout", "60", "elsewhere"},
                                    testsupport::tempDir(), testsupport::tempDir() + "/xmessage.log")};
    ASSERT_GT(other.pid, 0);
    std::string other_window = testsupport::findWindow("^" + title + "$", 10000);
    ASSERT_FALSE(other_window.empty()) << "xmessage did not show a window";
    xInput({"windowfocus", "--sync", other_window});
    EXPECT_TRUE(within(paused, 5000)) << "losing the focus pauses\n" << game->log();

    xInput({"windowfocus", "--sync", game->window()});
    sleepMs(1500);
    EXPECT_TRUE(paused()) << "the focus back does not resume by itself";
    game->key("Return");
    EXPECT_TRUE(within(playing, 5000)) << "Return resumes";
}

// The shipped level, left alone: the status bar shows, then the player dies somewhere on
// the way (an enemy, a shot, a pit, the boss) and play ends in the game-over state.
TEST(Play, AGameLeftAloneEndsInGameOver) {
    std::unique_ptr<Game> game;
    ASSERT_NO_FATAL_FAILURE(startPlaying(testsupport::tempDir(), game));
    Screenshot s = game->shot();
    EXPECT_GT(s.count(0, 0, 200, 24, green), 4000);
    EXPECT_GT(s.count(400, 0, 800, 32, lit), 40) << "the score line";
    EXPECT_GT(s.count(400, 32, 800, 64, lit), 40) << "the grenade count";
    EXPECT_GT(s.count(0, 64, 800, 480, lit), 400) << "terrain lines and figures";

    bool ended = false;
    for (int i = 0; i < 240 && !ended; i++) {
        sleepMs(1000);
        ended = game->shot().count(0, 0, 200, 24, barColour) < 20;
    }
    ASSERT_TRUE(ended) << "still playing after four minutes\n" << game->log();
    sleepMs(500);
    Screenshot over = game->shot();
    EXPECT_LT(over.count(0, 0, 200, 24, barColour), 20) << "no status bar: play has ended";
    EXPECT_GT(over.count(0, 0, 800, 480, lit), 100) << "the game-over screen";
}

}  // namespace
