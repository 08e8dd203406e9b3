// The shipped level can be won: the scripted player of level_bot.h, on the game's own level
// and models, runs the whole way and destroys the boss. Frames are the play handler and
// renderer with a fixed 16 ms frame time.
#include "enemy.h"
#include "gl_support.h"
#include "level_bot.h"
#include "play_driver.h"
#include "player.h"
#include "quorvane.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Seeds of the enemies' random choices; each game runs in a process of its own.
class LevelWin : public testing::TestWithParam<unsigned> {};

TEST_P(LevelWin, TheShippedLevelCanBePlayedThroughToTheBossAndTheBossDestroyed) {
    ASSERT_TRUE(testsupport::openWindow());
    ASSERT_EQ(chdir((testsupport::buildDir() + "/data").c_str()), 0);
    testsupport::loadGame();
    ASSERT_TRUE(testsupport::beginPlay(GetParam()));

    ENEMY *boss = nullptr;
    for (unsigned int i = 0; i < enemy_count(); i++)
        if (enemy_get(i)->type == ENEMY_TYPE_BOSS)
            boss = enemy_get(i);
    ASSERT_NE(boss, nullptr);

    testsupport::LevelBot bot;
    int frame = 0, last_x = 0, last_health = 100, min_health = 100;
    // The boss as last seen in play: the level's records go when play ends.
    int boss_health = boss->health, boss_x = boss->x / 1000;
    std::string trace;
    for (; frame < 20000 && gamestate_current() == GAMESTATE_GAME && player; frame++) {
        testsupport::botFrame(bot);
        if (gamestate_current() == GAMESTATE_GAME || gamestate_current() == GAMESTATE_PAUSE) {
            boss_health = boss->health;
            boss_x = boss->x / 1000;
        }
        if (player) {
            last_x = player->x / 1000;
            if (player->health != last_health)
                trace += " " + std::to_string(player->health) + "@" + std::to_string(last_x);
            last_health = player->health;
            min_health = std::min(min_health, last_health);
        }
    }
    EXPECT_LE(boss_health, 0) << "the player ended at x " << last_x << " after " << frame << " frames, health" << trace
                              << "; the boss at x " << boss_x << " has " << boss_health;
    EXPECT_EQ(gamestate_current(), GAMESTATE_GAMEOVER) << "a destroyed boss ends the game";
    std::printf("won in %d frames, lowest health %d, score %d; health changes:%s\n", frame, min_health, score,
                trace.c_str());
}

INSTANTIATE_TEST_SUITE_P(Seeds, LevelWin, testing::Values(1u, 2u, 3u));

}  // namespace
