// The vector look read back from the picture: each role in its colour (terrain, enemies and
// their shots, the player's shots, power-ups), sparks around a hit within 100 ms, an enemy's
// last hit leaving its fragments for a few frames, the boss's burst outlasting them, a blast's
// ring and its fading, and the screen's edge when the player is hurt. A small fixture level
// with the test models; frames of 16 ms; colours are told apart by their proportions, since
// smoothing and glow scale a line's pixels.
#include "bullet.h"
#include "effects.h"
#include "enemy.h"
#include "game.h"
#include "game_fixture.h"
#include "gl_support.h"
#include "look.h"
#include "play_driver.h"
#include "player.h"
#include "quorvane.h"
#include "shapeloader.h"
#include "strokefont.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using testsupport::drawPlay;
using testsupport::picture;
using testsupport::playFrame;

constexpr int GROUND_ROW = 20;  // the ground's line is drawn at y 168
constexpr int W = 800, H = 480;

using Rgb = std::array<int, 3>;

bool lit(const Rgb &c) {
    return c[0] + c[1] + c[2] > 90;
}

// The hues of the look's table, by proportion.
bool terrainHue(const Rgb &c) {
    return lit(c) && c[2] > 2 * c[0] && c[1] > 2 * c[0];
}
bool enemyHue(const Rgb &c) {
    return lit(c) && c[1] * 2 < c[0] && c[2] * 3 < c[0];
}
bool playerShotHue(const Rgb &c) {
    return lit(c) && c[1] * 10 > c[0] * 8 && c[2] * 10 < c[0] * 8;
}
bool sparkHue(const Rgb &c) {
    return lit(c) && c[1] * 10 > c[0] * 6 && c[2] * 10 < c[0] * 6;
}
bool powerupHue(const Rgb &c) {
    return lit(c) && c[1] > 2 * c[0] && c[1] > 2 * c[2];
}
bool hurtHue(const Rgb &c) {
    return lit(c) && c[1] * 4 < c[0] && c[2] * 4 < c[0];
}

// Pixels of the box (picture coordinates, clipped) that pass the test.
int count(const std::vector<unsigned char> &rgba, int x0, int y0, int x1, int y1, bool (*test)(const Rgb &)) {
    int n = 0;
    for (int y = std::max(0, y0); y <= std::min(H - 1, y1); y++)
        for (int x = std::max(0, x0); x <= std::min(W - 1, x1); x++) {
            const unsigned char *p = &rgba[(static_cast<size_t>(y) * W + x) * 4];
            n += test(Rgb{p[0], p[1], p[2]});
        }
    return n;
}

bool bright(const Rgb &c) {
    return c[0] + c[1] + c[2] > 300;
}

// A frame of play drawn on a cleared picture.
void frame() {
    testsupport::clearPicture();
    playFrame();
}

class VectorLook : public testing::Test {
protected:
    static void SetUpTestSuite() { look_classic = false; }

    // Flat ground with a walker patrolling at (480, 152) between turn markers, the player
    // standing at the left, the view held still.
    void SetUp() override {
        ASSERT_TRUE(testsupport::openWindow());
        kl_render_blend_enable();
        testsupport::LevelGrid grid(160, 30, 2);
        grid.ground(GROUND_ROW);
        grid.set(0, 60, 19, 0x30);
        grid.set(0, 59, 19, 0x40);
        grid.set(0, 64, 19, 0x40);
        grid.set(0, 30, 18, 0x50);  // a health power-up at (240, 144)
        ASSERT_TRUE(testsupport::enterPlayDir(grid, testsupport::buildDir()));
        testsupport::loadGame();
        ASSERT_TRUE(testsupport::beginPlay(1));
        for (int i = 0; i < 60 && player && player->vel_y != 0; i++)
            frame();
        ASSERT_NE(player, nullptr);
        camera_scroll_speed = 0;
        walker = enemy_collide(grenade_explosion, 480000, 152000);
        ASSERT_NE(walker, nullptr);
    }

    // A player's shot at (x, y) pixels flying right.
    static void playerShot(int x, int y) {
        player->bullet = bullet_add(player->bullet, x, y, 0, model.bullet, BULLET_OWNER_PLAYER);
    }

    // Frames until the walker's health drops, at most 20; false when it never does.
    bool frameUntilHit() {
        const int before = walker->health;
        for (int i = 0; i < 20; i++) {
            frame();
            if (walker->health < before)
                return true;
        }
        return false;
    }

    ENEMY *walker = nullptr;
};

TEST_F(VectorLook, EachRoleIsDrawnInItsColour) {
    ENEMY *gunman = enemy_spawn(600, 152, ENEMY_TYPE_GUNMAN, model.enemy[ENEMY_TYPE_GUNMAN]);
    ASSERT_NE(gunman, nullptr);
    gunman->weapon.bullet = bullet_add(nullptr, 360, 100, 1800, model.bullet, BULLET_OWNER_ENEMY);
    playerShot(150, 60);
    testsupport::clearPicture();
    kl_render_begin();
    game_render();
    enemy_render(gunman, true);
    kl_render_end();
    std::vector<unsigned char> p = picture();

    EXPECT_GT(count(p, 300, 160, 420, 172, terrainHue), 60) << "the ground, away from every figure";
    EXPECT_EQ(count(p, 300, 160, 420, 172, enemyHue), 0);
    EXPECT_GT(count(p, 470, 120, 510, 156, enemyHue), 20) << "the walker";
    EXPECT_GT(count(p, 590, 120, 630, 156, enemyHue), 20) << "the gunman";
    EXPECT_GT(count(p, 340, 94, 380, 106, enemyHue), 2) << "the gunman's shot";
    EXPECT_EQ(count(p, 340, 94, 380, 106, playerShotHue), 0);
    EXPECT_GT(count(p, 130, 54, 170, 66, playerShotHue), 2) << "the player's shot";
    EXPECT_EQ(count(p, 130, 54, 170, 66, enemyHue), 0);
    EXPECT_GT(count(p, 230, 130, 260, 160, powerupHue), 6) << "the power-up";
    enemy_free(gunman);
}

TEST_F(VectorLook, AHitThrowsSparksAroundTheImpactWithin100Ms) {
    playerShot(430, 140);
    ASSERT_TRUE(frameUntilHit());
    const int ix = walker->x / 1000, iy = 140;
    int most = 0;
    for (int ms = 16; ms <= 96; ms += 16) {
        frame();
        most = std::max(most, count(picture(), ix - 40, iy - 40, ix + 56, iy + 40, sparkHue));
    }
    EXPECT_GE(most, 6) << "spark pixels around the impact at (" << ix << ", " << iy << ")";
    EXPECT_GT(walker->health, 0);
}

TEST_F(VectorLook, AnEnemysLastHitLeavesItsFragmentsForAFewFrames) {
    walker->health = 10;
    const int wx = walker->x / 1000;
    playerShot(wx - 50, 140);
    ASSERT_TRUE(frameUntilHit());
    ASSERT_LE(walker->health, 0);
    for (int i = 1; i <= 8; i++) {
        frame();
        SCOPED_TRACE(i);
        EXPECT_GT(count(picture(), wx - 120, 20, wx + 140, 170, enemyHue), 8) << "fragments " << 16 * i << " ms on";
    }
    for (int i = 0; i < 60; i++)
        frame();
    EXPECT_EQ(effects_count(), 0) << "gone within a second";
    EXPECT_EQ(count(picture(), wx - 200, 0, wx + 200, 158, enemyHue), 0);
}

TEST_F(VectorLook, TheBossBurstsLargerAndLongerThanAnEnemy) {
    SHAPE *tank = shape_load("tank");
    SHAPE_COPY *copy = shape_copy_copy(tank);
    ASSERT_NE(copy, nullptr);
    effects_shatter(copy, 300000, 152000, false);
    effects_shatter(copy, 600000, 152000, true);
    for (int i = 0; i < 56; i++)  // 900 ms: past an enemy's burst
        frame();
    std::vector<unsigned char> p = picture();
    EXPECT_EQ(count(p, 100, 0, 440, 470, enemyHue), 0) << "an enemy's burst is over";
    EXPECT_GT(count(p, 380, 0, 799, 479, enemyHue), 8) << "the boss's burst goes on";
    shape_copy_free(copy);
    shape_free(tank);
}

TEST_F(VectorLook, AGrenadeBlastRingsOutAndFadesWithAge) {
    player->grenade = grenade_add(player->grenade, 300, 100, 0, 16, model.grenade);
    frame();  // the fuse runs out in this step
    ASSERT_EQ(player->grenade, nullptr);
    frame();
    frame();
    // Above the power-up, which is bright too.
    const int early = count(picture(), 150, 0, 450, 135, bright);
    // Beyond the reach of the blast's points by then (3 pixels a frame at most).
    bool ring = false;
    for (int i = 0; i < 10; i++) {
        frame();
        ring = ring || count(picture(), 300 - 80, 100 - 80, 300 + 80, 100 - 45, sparkHue) > 10;
    }
    for (int i = 0; i < 26; i++)
        frame();
    const int late = count(picture(), 150, 0, 450, 135, bright);
    EXPECT_TRUE(ring) << "a ring of spark colour around the blast";
    EXPECT_GE(early, 20);
    EXPECT_LT(late * 10, early) << "bright pixels of the blast at 48 ms: " << early << ", at 640 ms: " << late;
}

TEST_F(VectorLook, HurtFlashesTheScreensEdgeAndThenNoMore) {
    player_hurt(1);
    frame();
    std::vector<unsigned char> hurt = picture();
    EXPECT_GT(count(hurt, 0, 0, W - 1, 12, hurtHue), W) << "the top edge";
    EXPECT_GT(count(hurt, 0, 0, 12, H - 1, hurtHue), H) << "the left edge";
    for (int i = 0; i < 30; i++)
        frame();
    EXPECT_EQ(count(picture(), 0, 0, W - 1, 12, hurtHue), 0);
}

// The status lines in the stroke font, with no TrueType font loaded at all.
TEST_F(VectorLook, TheStatusLinesAreDrawnInTheStrokeFont) {
    ASSERT_EQ(stroke_font_init((testsupport::buildDir() + "/data/strokefont.stz").c_str()), 1);
    frame();
    EXPECT_GT(count(picture(), 400, 0, 799, 60, lit), 150);
    stroke_font_cleanup();
    frame();
    EXPECT_EQ(count(picture(), 400, 0, 799, 60, lit), 0) << "no font of either kind: no text";
}

}  // namespace
