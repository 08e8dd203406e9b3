// The classic look draws the frames the game drew before it had another look: the main menu
// and play on the game's own level by the scripted player, read back whole and compared byte
// for byte with frames saved from that build (tests/fixtures/frames). Play is taken before the
// boss's flame, whose timing follows the real clock. With RIDIDODA_RECORD_FRAMES naming a
// directory, the frames are written there instead of compared.
#include "enemy.h"
#include "gl_support.h"
#include "image_fixture.h"
#include "level_bot.h"
#include "look.h"
#include "menu.h"
#include "play_driver.h"
#include "player.h"
#include "quorvane.h"
#include "rididoda.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int W = 800, H = 480;

std::string fixturePath(const std::string &name) {
    return testsupport::sourceDir() + "/fixtures/frames/" + name + ".png";
}

// Compares the frame with the saved one, or saves it when recording; the first differing
// pixel is named.
void checkFrame(const std::string &name) {
    std::vector<unsigned char> frame = testsupport::picture();
    if (const char *record = std::getenv("RIDIDODA_RECORD_FRAMES"); record && *record) {
        std::string path = std::string(record) + "/" + name + ".png";
        ASSERT_TRUE(stbi_write_png(path.c_str(), W, H, 4, frame.data(), W * 4)) << path;
        return;
    }
    int w = 0, h = 0, comp = 0;
    std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> saved(stbi_load(fixturePath(name).c_str(), &w, &h, &comp, 4),
                                                               stbi_image_free);
    ASSERT_TRUE(saved) << "no saved frame " << fixturePath(name);
    ASSERT_EQ(w, W);
    ASSERT_EQ(h, H);
    for (size_t i = 0; i < frame.size(); i++) {
        if (frame[i] != saved.get()[i]) {
            size_t px = i / 4;
            FAIL() << name << ": pixel (" << px % W << ", " << px / W << ") channel " << i % 4 << " is "
                   << int(frame[i]) << ", was " << int(saved.get()[i]);
        }
    }
}

class ClassicLook : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(testsupport::openWindow());
        ASSERT_TRUE(testsupport::loadGameFonts());
        look_classic = true;
        kl_render_blend_enable();
    }
    static void TearDownTestSuite() { look_classic = false; }
};

TEST_F(ClassicLook, TheMainMenuIsDrawnAsBefore) {
    platform = kl_platform_get();
    menu_init();
    gamestate(GAMESTATE_MENU);
    testsupport::clearPicture();
    kl_render_begin();
    menu_render();
    kl_render_end();
    checkFrame("classic_menu");
}

// Frames of a game by the scripted player, seed 1: running, shooting, enemies' fire,
// grenades and their blasts, kills and the heads-up display.
TEST_F(ClassicLook, PlayOnTheGamesOwnLevelIsDrawnAsBefore) {
    ASSERT_EQ(chdir((testsupport::buildDir() + "/data").c_str()), 0);
    testsupport::loadGame();
    ASSERT_TRUE(testsupport::beginPlay(1));
    testsupport::LevelBot bot;
    const int taken[] = {30, 200, 400, 600, 800, 1000, 1200, 1400};
    for (int at : taken) {
        while (bot.frame < at && player && boss_shooting == 0) {
            testsupport::clearPicture();
            testsupport::botFrame(bot);
        }
        ASSERT_TRUE(player && boss_shooting == 0) << "play changed before frame " << at;
        SCOPED_TRACE(at);
        checkFrame("classic_play_" + std::to_string(at));
    }
}

// What play leaves every 100 frames of the scripted game, seed 1: the score, the player's
// place and health, and the enemies' health, as lines of numbers.
std::string playTrace() {
    std::string trace;
    if (chdir((testsupport::buildDir() + "/data").c_str()) != 0)
        return trace;
    testsupport::loadGame();
    if (!testsupport::beginPlay(1))
        return trace;
    testsupport::LevelBot bot;
    while (bot.frame < 1400 && player && boss_shooting == 0) {
        testsupport::botFrame(bot);
        if (bot.frame % 100 != 0)
            continue;
        trace += std::to_string(bot.frame) + ": " + std::to_string(score);
        if (player)
            trace += " " + std::to_string(player->x) + " " + std::to_string(player->y) + " " +
                     std::to_string(player->health);
        for (unsigned int i = 0; i < enemy_count(); i++)
            trace += " " + std::to_string(enemy_get(i)->health);
        trace += "\n";
    }
    return trace;
}

// The game of the frames above, as numbers: saved with them, and compared in each look, so
// the looks are seen to differ in drawing alone. Each test runs in a process of its own, so
// each game is the first of its process.
void checkTrace() {
    const std::string trace = playTrace();
    ASSERT_FALSE(trace.empty());
    const std::string path = testsupport::sourceDir() + "/fixtures/frames/classic_play_trace.txt";
    if (const char *record = std::getenv("RIDIDODA_RECORD_FRAMES"); record && *record && look_classic) {
        testsupport::writeFile(std::string(record) + "/classic_play_trace.txt", trace);
        return;
    }
    EXPECT_EQ(trace, testsupport::readFile(path));
}

TEST_F(ClassicLook, PlayGoesAsBefore) {
    checkTrace();
}

TEST_F(ClassicLook, TheVectorLookPlaysTheSameGame) {
    look_classic = false;
    checkTrace();
}

}  // namespace
