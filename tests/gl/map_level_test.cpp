// The game's own level, as the build makes it (data/level0.tmx through tmx2klmz, with the
// tileset image leveltiles draws), loaded by map_init and built by a new game: it builds
// without a complaint, is wide enough, ends with the boss in the view where the camera
// stops, and holds what a level needs: walls, slopes both ways, pits, patrols between turn
// markers, soldiers of each kind, and power-ups of both kinds. Played with the game's own
// models, a player who stands still is carried by the view's edge along the ground.
#include "enemy.h"
#include "game.h"
#include "gl_support.h"
#include "kelvo.h"
#include "map.h"
#include "model_support.h"
#include "player.h"
#include "quorvane.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

class Level0 : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::openWindow());
        ASSERT_EQ(chdir((testsupport::buildDir() + "/data").c_str()), 0);
        testsupport::useSquareModels();  // the level builds without the model table
        testing::internal::CaptureStderr();
        map_init();
        ASSERT_EQ(game_begin(), 1);  // the level, its enemies and the player, as a new game
        ASSERT_EQ(testing::internal::GetCapturedStderr(), "");
    }
};

TEST_F(Level0, IsWideAndEndsWithTheBossInTheLastView) {
    int sections = map_last_section();
    EXPECT_GE((sections + 1) * MAP_SECTION_W, 4800);
    int stop = MAP_SECTION_W * sections - 800;  // the camera's last left edge, in pixels
    int bosses = 0;
    for (unsigned int i = 0; i < enemy_count(); i++) {
        ENEMY *e = enemy_get(i);
        if (e->type != ENEMY_TYPE_BOSS)
            continue;
        bosses++;
        EXPECT_GE(e->x / 1000, stop + 400);  // in the right half of the last view
        EXPECT_LT(e->x / 1000, stop + 800);
        EXPECT_EQ(e->health, 600);
    }
    EXPECT_EQ(bosses, 1);
}

TEST_F(Level0, HoldsEveryKindOfTerrainAndObject) {
    std::set<int> slopes;
    for (int s = 0; s <= map_last_section(); s++)
        for (unsigned int i = 0; i < map_section_lines(s); i++)
            slopes.insert(map_slope_direction(1, s, static_cast<int>(i)));
    EXPECT_EQ(slopes, (std::set<int>{MAP_SLOPE_NONE, MAP_SLOPE_UP, MAP_SLOPE_DOWN, MAP_SLOPE_VERTICAL}));

    // Pits: stretches of the player's path with no line under them at all.
    int pits = 0;
    bool in_pit = false;
    for (int x = 64; x < MAP_SECTION_W * map_last_section(); x += 4) {
        int probe[4] = {0, 0, 0, 480};
        bool ground = map_collide(probe, 1, x, 0) != 0;
        if (!ground && !in_pit)
            pits++;
        in_pit = !ground;
    }
    EXPECT_GE(pits, 3);

    int kinds[4] = {};
    for (unsigned int i = 0; i < enemy_count(); i++) {
        ENEMY *e = enemy_get(i);
        kinds[e->type]++;
        if (e->type != ENEMY_TYPE_NORMAL)
            continue;
        // Each walker has a turn marker on either side in its own row.
        int x = e->x / 1000, y = e->y / 1000;
        bool left = false, right = false;
        for (int d = 8; d < 400 && !(left && right); d += 8) {
            left = left || map_get_tile(x - d, y, 0) == 0x40;
            right = right || map_get_tile(x + d, y, 0) == 0x40;
        }
        EXPECT_TRUE(left && right) << "walker at " << x << ", " << y;
    }
    EXPECT_GE(kinds[ENEMY_TYPE_NORMAL], 3);
    EXPECT_GE(kinds[ENEMY_TYPE_GUNMAN], 2);
    EXPECT_GE(kinds[ENEMY_TYPE_GRENADIER], 2);

    int powerups[POWERUPS] = {};
    for (int i = 0; i < map_powerups(); i++)
        powerups[map_powerup(i)->type]++;
    EXPECT_GE(powerups[POWERUP_HP], 1);
    EXPECT_GE(powerups[POWERUP_GRENADES], 1);
}

TEST_F(Level0, EveryLineLiesInsideTheScreenHeight) {
    for (int s = 0; s <= map_last_section(); s++)
        for (unsigned int i = 0; i < map_section_lines(s); i++) {
            const LINE *l = map_section_line(s, i);
            EXPECT_GE(std::min(l->y1, l->y2), 0);
            EXPECT_LE(std::max(l->y1, l->y2), 480);
            // Cut at every section edge, so each piece is felt wherever one stands on it.
            if (l->x1 != l->x2) {
                EXPECT_LE(std::max(l->x1, l->x2), MAP_SECTION_W * (s + 1) + MAP_CELL);
            }
        }
}

// A new game on the game's own data, as the menu starts one, with 16 ms frames.
class Level0Play : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::openWindow());
        ASSERT_EQ(chdir((testsupport::buildDir() + "/data").c_str()), 0);
        platform = kl_platform_get();
        game_init();
        map_init();
        gamestate(GAMESTATE_MENU);
        gamestate(GAMESTATE_GAME);
        ASSERT_NE(player, nullptr);
        kelvo->fps.time_at_last_frame = 1000;
        kelvo->fps.time_at_flip = 1016;
    }
    static void frame() {
        KELVO_KEYS keys{};
        KELVO_MOUSE mouse{};
        game_handle(&keys, &mouse);
    }
};

// The ground is level from the start to the first step's wall, felt at y 416 up to x 328.
// A player who never touches a key is carried along it by the view's left edge, never
// sinking into it, until the wall stops him there and the edge crushes him.
TEST_F(Level0Play, AStandingPlayerIsCarriedAlongTheGroundUpToTheFirstWall) {
    for (int i = 0; i < 60; i++)
        frame();
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->vel_y, 0) << "standing";
    const int standing_y = player->y;
    int x = 0, y = 0, frames = 0;
    for (; frames < 1000 && player; frames++) {
        x = player->x;
        y = player->y;
        ASSERT_LE(y, standing_y + 1000) << "below the ground at x " << x / 1000;
        ASSERT_GE(x, camera_x + 32000 - 1000) << "left behind by the view";
        frame();
    }
    EXPECT_EQ(gamestate_current(), GAMESTATE_GAMEOVER);
    EXPECT_GT(frames, 300) << "carried from x 64 towards the wall at x 328";
    EXPECT_GE(x / 1000, 328 - 16);
    EXPECT_LT(x / 1000, 328);
}

}  // namespace
