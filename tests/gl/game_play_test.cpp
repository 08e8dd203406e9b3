// The rules of play, run through the real modules: a small level and model table compiled
// by the data tools, the state machine entered as a new game starts it, and frames made of
// the play handler and renderer, with a 16 ms frame time (one step of play) unless a test
// says otherwise. Keys travel the real road: key events into the queue, the input poll,
// the play key map, the button word.
#include "bullet.h"
#include "enemy.h"
#include "game_fixture.h"
#include "gl_support.h"
#include "hov.h"
#include "input.h"
#include "input_support.h"
#include "menu.h"
#include "particle.h"
#include "play_driver.h"
#include "player.h"
#include "quorvane.h"
#include "shapeloader.h"
#include "shapesprite.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

using testsupport::drawPlay;
using testsupport::handlePlay;
using testsupport::playFrame;
using testsupport::setFrameTime;
using testsupport::setKey;

constexpr int GROUND_ROW = 20;  // the ground collides at y 160

class Play : public testing::Test {
protected:
    // Writes the level and the models, loads them as start-up does and starts a game.
    void start(const testsupport::LevelGrid &grid, unsigned seed = 1) {
        ASSERT_TRUE(testsupport::openWindow());
        ASSERT_TRUE(testsupport::enterPlayDir(grid, testsupport::buildDir()));
        testsupport::loadGame();
        ASSERT_TRUE(testsupport::beginPlay(seed));
    }

    // A game on flat ground 160 cells wide with what `place` adds, the player standing on it.
    void startStanding(void (*place)(testsupport::LevelGrid &) = nullptr) {
        testsupport::LevelGrid grid(160, 30, 2);
        grid.ground(GROUND_ROW);
        if (place)
            place(grid);
        ASSERT_NO_FATAL_FAILURE(start(grid));
        settle();
    }

    // Frames until the player stands on the ground.
    static void settle() {
        for (int i = 0; i < 120 && player; i++)
            playFrame();
        ASSERT_NE(player, nullptr);
        ASSERT_EQ(player->vel_y, 0);
    }

    // Frames until the player is gone, at most the given number; play has then ended.
    static void expectDeathWithin(int frames) {
        for (int i = 0; i < frames && player; i++)
            playFrame();
        EXPECT_EQ(player, nullptr);
        EXPECT_EQ(gamestate_current(), GAMESTATE_GAMEOVER);
    }

    // A game on flat ground with the boss at (720, 152), run until the boss starts its flame
    // shower; the boss goes to `boss`.
    void startWithShower(ENEMY **boss) {
        testsupport::LevelGrid grid(160, 30, 2);
        grid.ground(GROUND_ROW);
        grid.set(0, 90, 19, 0x33);
        ASSERT_NO_FATAL_FAILURE(start(grid, 3));
        *boss = enemyAt(720, 152);
        ASSERT_NE(*boss, nullptr);
        for (int frames = 0; boss_shooting == 0 && frames < 5000; frames++)
            enemy_move(*boss);
        ASSERT_NE(boss_shooting, 0);
    }

    // The enemy whose record lies at pixel (x, y), found as a blast there finds it.
    static ENEMY *enemyAt(int x, int y) { return enemy_collide(grenade_explosion, 1000 * x, 1000 * y); }
};

TEST_F(Play, WalkingAcceleratesAndBrakesAt300PixelsPerSecondSquared) {
    startStanding();
    setKey(HOV_KEY_RIGHT, true);
    for (int i = 1; i <= 45; i++) {
        handlePlay();
        ASSERT_EQ(player->vel_x, std::min(4800 * i, 200000)) << "frame " << i;
        drawPlay();
    }
    setKey(HOV_KEY_RIGHT, false);
    for (int i = 1; i <= 41; i++) {
        playFrame();
        ASSERT_EQ(player->vel_x, 200000 - 4800 * i) << "braking frame " << i;
    }
    playFrame();
    EXPECT_EQ(player->vel_x, 0) << "3200 left, less than one frame's braking: stopped at once";
    setKey(HOV_KEY_LEFT, true);
    playFrame();
    EXPECT_EQ(player->vel_x, -4800);
}

TEST_F(Play, LongFramesDoNotDropThePlayerThroughTheGround) {
    startStanding();
    const int standing_y = player->y;  // where 16 ms frames leave him
    player->y = 64000;
    player->vel_y = 0;
    const int score_before = score;
    setFrameTime(900);  // like a stall of the machine
    for (int i = 0; i < 60 && player; i++)
        playFrame();
    ASSERT_NE(player, nullptr) << "the player fell below the screen";
    EXPECT_EQ(player->vel_y, 0) << "standing on the ground";
    EXPECT_NEAR(player->y, standing_y, 1000) << "landed where short frames leave him";
    // A stall is caught up by at most 250 ms a frame: 15 steps, 10 ms carried (and dropped
    // again by the next stall).
    EXPECT_EQ(score - score_before, 60 * 15);
}

// The steps a frame runs, by its real time: 16 ms of game time a step, the rest carried.
TEST_F(Play, FramesRunStepsOfSixteenMillisecondsAndCarryTheRest) {
    startStanding();
    struct Case {
        int frame_ms;
        int steps;
    };
    // In order: each case starts with what the cases before it carried.
    const Case cases[] = {
        {16, 1},   {17, 1}, {17, 1}, {50, 3},  // 1, then 2, then 4 ms carried
        {5, 0},    {5, 0},  {5, 1},            // 9, 14, then 19: one step and 3 carried
        {0, 0},    {13, 1},                    // nothing; 16: one step, nothing carried
        {-40, 0},                              // a clock that went back counts as nothing
        {300, 15}, {10, 1},                    // 250 at most: 15 steps, 10 carried; 20
    };
    for (const Case &c : cases) {
        int before = score;
        setFrameTime(c.frame_ms);
        playFrame();
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(score - before, c.steps) << "a frame of " << c.frame_ms << " ms";
    }
}

// The frame that built the level counts for nothing: the first play frame runs one step.
TEST_F(Play, TheFirstFrameOfANewGameRunsOneStep) {
    testsupport::LevelGrid grid(160, 30, 2);
    grid.ground(GROUND_ROW);
    start(grid);
    setFrameTime(900);
    playFrame();
    EXPECT_EQ(score, 1);
    playFrame();
    EXPECT_EQ(score, 1 + 15);
}

TEST_F(Play, TheWalkCycleRunsOnlyWhileMovingSideways) {
    startStanding();
    int standing = player->shape->frame_n, time = player->shape->time;
    for (int i = 0; i < 20; i++)
        playFrame();
    EXPECT_EQ(player->shape->frame_n, standing);
    EXPECT_EQ(player->shape->time, time);
    setKey(HOV_KEY_RIGHT, true);
    for (int i = 0; i < 7; i++)
        playFrame();
    EXPECT_NE(player->shape->frame_n, standing) << "112 ms of walking pass a 100 ms frame";
}

TEST_F(Play, AHeldJumpKeyJumpsOnceAndANewPressJumpsAgain) {
    startStanding();
    int ground_y = player->y;
    setKey(HOV_KEY_z, true);
    int jumps = 0, landed = 0;
    for (int i = 0; i < 200; i++) {
        int before = player->vel_y;
        playFrame();
        if (before >= 0 && player->vel_y < 0)
            jumps++;
        if (before != 0 && player->vel_y == 0)
            landed++;
    }
    EXPECT_EQ(jumps, 1);
    EXPECT_GE(landed, 1) << "the jump came down again";
    EXPECT_NEAR(player->y, ground_y, 1000);
    setKey(HOV_KEY_z, false);
    playFrame();
    setKey(HOV_KEY_z, true);
    playFrame();
    EXPECT_LT(player->vel_y, 0) << "a new press on the ground jumps";
    EXPECT_LT(player->y, ground_y);
}

TEST_F(Play, TheLeftEdgesOfTheLevelAndOfTheViewPushThePlayer) {
    startStanding();
    camera_scroll_speed = 0;
    camera_x = 0;
    player->x = 10000;
    playFrame();
    EXPECT_EQ(player->x, 32000);
    camera_x = 50000;
    player->x = 10000;
    playFrame();
    EXPECT_EQ(player->x, 82000);
}

// The hold counts game time, 16 ms a step, like the fuse it takes from.
TEST_F(Play, GrenadeFuseRunsFromThePress) {
    startStanding();
    setKey(HOV_KEY_c, true);
    playFrame();
    EXPECT_EQ(player->grenade, nullptr) << "held, not yet thrown";
    for (int i = 0; i < 24; i++)
        playFrame();
    setKey(HOV_KEY_c, false);
    handlePlay();
    ASSERT_NE(player->grenade, nullptr);
    // Let go 25 steps (400 ms) after the press; it has flown its first step.
    EXPECT_EQ(player->grenade->life, 600 - 16);
    EXPECT_EQ(player->grenades, 2);
    EXPECT_EQ(player->grenade->next, nullptr);
    drawPlay();

    // Held for a whole second it goes by itself with no fuse left, bursts at its first
    // step one step from the muzzle, and the blast reaches the thrower.
    while (player->grenade)
        playFrame();
    setKey(HOV_KEY_c, true);
    int held_steps = 0;
    while (player->grenades == 2 && held_steps < 100) {
        playFrame();
        held_steps++;
    }
    EXPECT_EQ(held_steps, 64) << "the press, then 63 steps of 16 ms reach 1000";
    EXPECT_EQ(player->grenades, 1);
    EXPECT_EQ(player->grenade, nullptr) << "burst at once";
    EXPECT_EQ(player->health, 30) << "a blast does 70";
    setKey(HOV_KEY_c, false);
    playFrame();
    EXPECT_EQ(player->grenade, nullptr) << "letting go afterwards throws nothing";
    EXPECT_EQ(player->grenades, 1);
}

TEST_F(Play, AGrenadePressWithNoneLeftDoesNothing) {
    startStanding();
    player->grenades = 0;
    setKey(HOV_KEY_c, true);
    playFrame();
    setKey(HOV_KEY_c, false);
    for (int i = 0; i < 70; i++)  // past the second a held grenade goes by itself
        playFrame();
    EXPECT_EQ(player->grenade, nullptr);
    EXPECT_EQ(player->grenades, 0);
}

TEST_F(Play, OnePressFiresOneShotAtTenPixelsPerUpdate) {
    startStanding();
    setKey(HOV_KEY_x, true);
    handlePlay();
    ASSERT_NE(player->bullet, nullptr);
    BULLET_LIST *shot = player->bullet;
    // The view's edge has carried the player to x 124.160 (121 steps of 0.768 pixels, the
    // first 41 before it reached him at 32 past 0), where the shot leaves the muzzle 28
    // pixels right of him: fired and moved in the same step, since the player's shots move
    // after the player.
    EXPECT_EQ(shot->x, (124 + 28) * 1000 + 10000);
    EXPECT_EQ(shot->vel_x, 10000);
    EXPECT_EQ(shot->vel_y, 0);
    EXPECT_EQ(shot->owner, BULLET_OWNER_PLAYER);
    int x0 = shot->x;
    drawPlay();
    EXPECT_EQ(shot->x, x0) << "drawing moves nothing";
    handlePlay();
    EXPECT_EQ(shot->x, x0 + 10000);
    drawPlay();
    for (int i = 0; i < 10; i++)
        playFrame();
    int shots = 0;
    for (BULLET_LIST *b = player->bullet; b; b = b->next)
        shots++;
    EXPECT_EQ(shots, 1) << "holding the button fires nothing more";
    setKey(HOV_KEY_x, false);
    playFrame();
    setKey(HOV_KEY_x, true);
    setKey(HOV_KEY_UP, true);
    handlePlay();
    EXPECT_EQ(player->gun_angle, -200);
    ASSERT_NE(player->bullet, nullptr);
    // 20 degrees up: cos 20 = 0.93969 (61583 / 65536 in the sine table), sin -20 = -0.34202
    // (-22414 / 65536, rounded down by the shift).
    EXPECT_EQ(player->bullet->vel_x, 9396);
    EXPECT_EQ(player->bullet->vel_y, -3421);
    EXPECT_EQ(player->bullet->y, (160 - 10) * 1000 - 3421) << "the muzzle rises with the gun: 10 pixels";
}

// F1 held while the menu starts the game sets button a under the menu's map; its release
// means nothing under the play map, so that bit must not stay set and swallow the first
// press of the shoot key.
TEST_F(Play, TheKeyThatStartedTheGameDoesNotBlockTheShootButton) {
    testsupport::LevelGrid grid(160, 30, 2);
    grid.ground(GROUND_ROW);
    ASSERT_TRUE(testsupport::openWindow());
    gamestate(GAMESTATE_MENU);
    setKey(HOV_KEY_F1, true);
    inputPoll();
    ASSERT_TRUE(kl_keys_get().a) << "F1 is button a in the menu";
    start(grid);
    settle();
    setKey(HOV_KEY_F1, false);
    playFrame();
    setKey(HOV_KEY_x, true);
    handlePlay();
    EXPECT_NE(player->bullet, nullptr) << "the first press of x fires";
}

TEST_F(Play, ShotsExpireAfterTwoSecondsOrBeyondTheView) {
    testsupport::LevelGrid grid(160, 30, 2);
    start(grid);
    BULLET_LIST *list = bullet_add(nullptr, 100, 0, 900, model.bullet, BULLET_OWNER_PLAYER);
    EXPECT_EQ(list->vel_x, 0);
    EXPECT_EQ(list->vel_y, 10000);
    setFrameTime(100);  // the life counts steps of 16 ms, whatever the frames take
    for (int i = 1; i < 125; i++) {
        bullet_loop(&list, player_shot_targets());
        ASSERT_NE(list, nullptr) << "step " << i;
        EXPECT_EQ(list->y, 10000 * i);
    }
    bullet_loop(&list, player_shot_targets());
    EXPECT_EQ(list, nullptr) << "125 steps: 2000 ms old";

    list = bullet_add(nullptr, 400, 0, 1800, model.bullet, BULLET_OWNER_PLAYER);
    EXPECT_EQ(list->vel_x, -10000);
    list = bullet_add(list, 805, 0, 0, model.bullet, BULLET_OWNER_PLAYER);
    bullet_loop(&list, player_shot_targets());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->next, nullptr) << "the shot beyond the view's right edge went at once";
    EXPECT_EQ(list->x, 390000);
    bullet_list_free(&list);
}

TEST_F(Play, AnEnemyShotThatHitsRemovesTheLaterShotsOfItsList) {
    startStanding();
    camera_scroll_speed = 0;
    int px = player->x / 1000, py = player->y / 1000;
    // Built back to front: the list reads far, hit, later.
    BULLET_LIST *list = bullet_add(nullptr, px + 300, py - 100, 1800, model.bullet, BULLET_OWNER_ENEMY);
    list = bullet_add(list, px + 24, py - 12, 1800, model.bullet, BULLET_OWNER_ENEMY);
    list = bullet_add(list, px + 200, py - 100, 1800, model.bullet, BULLET_OWNER_ENEMY);
    BULLET_LIST *far = list;
    int damage = bullet_loop(&list, player_shot_targets());
    ASSERT_EQ(list, far) << "the earlier shot flies on";
    EXPECT_EQ(list->next, nullptr) << "the hit and the later shot are gone";
    EXPECT_EQ(list->x, 1000 * (px + 190));
    EXPECT_EQ(damage, 20) << "the hit comes back to the caller";
    EXPECT_EQ(player->health, 100) << "who applies it";
    EXPECT_EQ(player_hurt(damage), 0);
    EXPECT_EQ(player->health, 80);
    bullet_list_free(&list);
}

TEST_F(Play, GrenadesBounceOffFloorsAndWalls) {
    testsupport::LevelGrid grid(160, 30, 3);
    grid.ground(GROUND_ROW);
    grid.wall(40, 19, 10);  // collides from (320, 152) up to (320, 88)
    start(grid);
    camera_scroll_speed = 0;

    // Steps until the grenade's speed turns: their number, or 0 when it went or nothing
    // turned within `most` steps.
    auto stepsToBounce = [](GRENADE_LIST **list, int most, bool (*turned)(const GRENADE_LIST &)) {
        for (int i = 1; i <= most && *list; i++) {
            grenade_loop(list, player_shot_targets());
            if (*list && turned(**list))
                return i;
        }
        return 0;
    };

    GRENADE_LIST *floor = grenade_add(nullptr, 150, 140, 0, 100000, model.grenade);
    EXPECT_EQ(floor->vel_x, 6000);
    // At step 13 its lowest point, 2 pixels below it, passes 160: it has fallen
    // 0.256 * (1 + ... + 12) pixels from 140 and gathered 13 * 256.
    ASSERT_EQ(stepsToBounce(&floor, 40, [](const GRENADE_LIST &g) { return g.vel_y < 0; }), 13);
    EXPECT_EQ(floor->vel_y, -3328) << "vertical speed reversed";
    EXPECT_EQ(floor->vel_x, 6000) << "horizontal speed kept";
    EXPECT_GE(floor->y / 1000, 155);
    grenade_list_free(&floor);

    GRENADE_LIST *wall = grenade_add(nullptr, 280, 100, 0, 100000, model.grenade);
    // At step 7, at x 322, its left point reaches the wall at 320.
    ASSERT_EQ(stepsToBounce(&wall, 20, [](const GRENADE_LIST &g) { return g.vel_x < 0; }), 7);
    EXPECT_EQ(wall->vel_x, -6000) << "horizontal speed reversed";
    EXPECT_EQ(wall->vel_y, 7 * 256) << "vertical speed kept";
    EXPECT_NEAR(wall->x / 1000, 320, 4);
    grenade_list_free(&wall);

    GRENADE_LIST *gone = grenade_add(nullptr, 10, 100, 1800, 100000, model.grenade);
    grenade_loop(&gone, player_shot_targets());
    EXPECT_EQ(gone, nullptr) << "left of pixel 6 without a blast";
}

TEST_F(Play, AGrenadierBlastNextToAnotherEnemyScoresForThePlayer) {
    testsupport::LevelGrid grid(160, 30, 2);
    grid.ground(GROUND_ROW);
    grid.set(0, 60, 19, 0x31);  // a gunman at (480, 152)
    start(grid);
    camera_scroll_speed = 0;
    ENEMY *gunman = enemyAt(480, 152);
    ASSERT_NE(gunman, nullptr);
    score = 0;
    GRENADE_LIST *list = grenade_add(nullptr, 470, 140, 0, 0, model.grenade);
    grenade_loop(&list, player_shot_targets());
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(gunman->health, 30);
    EXPECT_EQ(score, 1000);
}

TEST_F(Play, TenShotsDestroyAnEnemyAndEachHitScores) {
    testsupport::LevelGrid grid(160, 30, 2);
    grid.ground(GROUND_ROW);
    grid.set(0, 60, 19, 0x30);  // a walker at (480, 152)
    grid.set(0, 59, 19, 0x40);
    grid.set(0, 64, 19, 0x40);
    start(grid);
    camera_scroll_speed = 0;
    ENEMY *walker = enemyAt(480, 152);
    ASSERT_NE(walker, nullptr);
    score = 0;
    for (int i = 1; i <= 10; i++) {
        BULLET_LIST *shot = bullet_add(nullptr, walker->x / 1000 - 2, 140, 0, model.bullet, BULLET_OWNER_PLAYER);
        bullet_loop(&shot, player_shot_targets());
        EXPECT_EQ(shot, nullptr) << "shot " << i << " hit";
        EXPECT_EQ(walker->health, 100 - 10 * i);
        EXPECT_EQ(score, 100 * i);
    }
    EXPECT_EQ(enemyAt(480, 152), nullptr) << "dead enemies are not found any more";
}

TEST_F(Play, AWalkerTurnsAtAMarker) {
    testsupport::LevelGrid grid(160, 30, 2);
    grid.set(0, 13, 20, 0x40);
    start(grid);
    camera_x = 0;
    ENEMY *walker = enemy_spawn(80, 160, ENEMY_TYPE_NORMAL, model.enemy[ENEMY_TYPE_NORMAL]);
    ASSERT_NE(walker, nullptr);
    for (int x = 81; x <= 96; x++) {
        enemy_move(walker);
        ASSERT_EQ(walker->x, 1000 * x);
    }
    enemy_move(walker);
    EXPECT_EQ(walker->weapon.normal.dir, 1);
    EXPECT_EQ(walker->x, 79000) << "back 16 pixels and one step to the left";
    enemy_move(walker);
    EXPECT_EQ(walker->x, 78000);
    enemy_free(walker);
}

TEST_F(Play, EnemiesFarRightOfTheViewWait) {
    testsupport::LevelGrid grid(300, 30, 2);
    start(grid, 7);
    camera_scroll_speed = 0;
    camera_x = 0;
    ENEMY *far = enemy_spawn(1001, 160, ENEMY_TYPE_NORMAL, model.enemy[ENEMY_TYPE_NORMAL]);
    ENEMY *near = enemy_spawn(1000, 160, ENEMY_TYPE_NORMAL, model.enemy[ENEMY_TYPE_NORMAL]);
    ENEMY *far_gunman = enemy_spawn(1001, 160, ENEMY_TYPE_GUNMAN, model.enemy[ENEMY_TYPE_GUNMAN]);
    ENEMY *near_gunman = enemy_spawn(1000, 160, ENEMY_TYPE_GUNMAN, model.enemy[ENEMY_TYPE_GUNMAN]);
    enemy_move(far);
    enemy_move(near);
    EXPECT_EQ(far->x, 1001000);
    EXPECT_EQ(near->x, 1001000);
    for (int i = 0; i < 1000; i++) {
        enemy_move(far_gunman);
        enemy_move(near_gunman);
    }
    EXPECT_EQ(far_gunman->weapon.bullet, nullptr);
    EXPECT_NE(near_gunman->weapon.bullet, nullptr);
    for (ENEMY *e : {far, near, far_gunman, near_gunman})
        enemy_free(e);
}

TEST_F(Play, TheBossDestroyedEndsTheGameWithoutPoints) {
    startStanding([](testsupport::LevelGrid &grid) { grid.set(0, 80, 19, 0x33); });  // the boss at (640, 152)
    ENEMY *boss = enemyAt(640, 152);
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->health, 600);
    boss->health = 5;
    BULLET_LIST *shot = bullet_add(nullptr, 640 - 64 - 12, 140, 0, model.bullet, BULLET_OWNER_PLAYER);
    int before = score;
    bullet_loop(&shot, player_shot_targets());
    EXPECT_EQ(shot, nullptr);
    EXPECT_EQ(boss->health, -5);
    EXPECT_EQ(score, before + 100);
    EXPECT_EQ(gamestate_current(), GAMESTATE_GAME) << "the end comes with the next play frame";
    handlePlay();
    EXPECT_EQ(gamestate_current(), GAMESTATE_GAMEOVER);
    EXPECT_EQ(player, nullptr);
    EXPECT_EQ(score, before + 100) << "nothing for the boss, no frame survived";
}

TEST_F(Play, OneFlameShowerAtATimeAndItsEndIsNoticedByThePlayFrame) {
    ENEMY *boss = nullptr;
    ASSERT_NO_FATAL_FAILURE(startWithShower(&boss));
    int ends = boss_shooting;
    PARTICLE *red = boss_emitter[0], *yellow = boss_emitter[1];
    EXPECT_NE(red, nullptr);
    EXPECT_NE(yellow, nullptr);
    for (int i = 0; i < 4000; i++)
        enemy_move(boss);
    EXPECT_EQ(boss_shooting, ends) << "no second shower while one runs";
    EXPECT_EQ(boss_emitter[0], red);

    boss_shooting = static_cast<int>(kl_time_get()) - 1;
    playFrame();
    EXPECT_EQ(boss_shooting, 0);
}

// A game ends with a shower running and a pulse made in its last frame, not yet fired: the
// next game starts with neither (the pulse would fire in its first frame, with draws from
// the new game's generator).
TEST_F(Play, ANewGameStartsWithNoneOfTheLastGamesParticles) {
    ENEMY *boss = nullptr;
    ASSERT_NO_FATAL_FAILURE(startWithShower(&boss));
    player->y += 1000 * 1000;  // below the screen
    expectDeathWithin(10);
    ASSERT_EQ(gamestate_current(), GAMESTATE_GAMEOVER);
    ASSERT_NE(particle_emitter_new(200, 1000, 1, 3000, 255, 0, 0, PARTICLE_TYPE_PULSE, 100, 100, 50, 0, 3600), nullptr);
    EXPECT_GE(particle_emitter_count(), 3);

    ASSERT_TRUE(testsupport::beginPlay(7));
    EXPECT_EQ(particle_emitter_count(), 0);
    EXPECT_EQ(boss_emitter[0], nullptr);
    EXPECT_EQ(boss_emitter[1], nullptr);
    EXPECT_EQ(boss_shooting, 0);
}

TEST_F(Play, TheFlameBurnsAPlayerFarIntoTheView) {
    startStanding();
    camera_scroll_speed = 0;
    player->x = camera_x + 300000;
    boss_shooting = static_cast<int>(kl_time_get()) + 3000;
    playFrame();
    EXPECT_EQ(player->health, 100) << "at 300 pixels the flame does not reach";
    player->x = camera_x + 301000;
    playFrame();
    EXPECT_EQ(player->health, 99);
    player->health = 0;
    playFrame();
    EXPECT_EQ(player, nullptr) << "below 0 the flame kills";
    EXPECT_EQ(gamestate_current(), GAMESTATE_GAMEOVER);
    boss_shooting = 0;
}

TEST_F(Play, FallingBelowTheScreenKills) {
    testsupport::LevelGrid grid(160, 30, 2);
    start(grid);  // no ground at all
    expectDeathWithin(200);
}

TEST_F(Play, TouchingALivingEnemyKills) {
    testsupport::LevelGrid grid(160, 30, 2);
    grid.ground(GROUND_ROW);
    grid.set(0, 16, 19, 0x30);  // a walker a little right of the start, walking left
    grid.set(0, 30, 19, 0x40);
    start(grid);
    expectDeathWithin(300);
}

// A death inside any list of shots ends play once, after the frame: the dead player goes,
// the level's enemies go, and a pause taken in the same frame gives way to game over.
TEST_F(Play, ADeathInsideAListOfShotsEndsPlayAfterTheFrame) {
    testsupport::LevelGrid grid(160, 30, 2);
    grid.ground(GROUND_ROW);
    grid.set(0, 150, 19, 0x31);  // a gunman and a grenadier beyond the view's wake: they only
    grid.set(0, 152, 19, 0x32);  // carry what the cases put in their lists
    start(grid);
    enum Source { ENEMY_SHOT, ENEMY_BLAST, OWN_BLAST };
    struct Case {
        Source source;
        int health;
        bool pause;
    };
    const Case cases[] = {
        {ENEMY_SHOT, 20, false}, {ENEMY_BLAST, 70, false}, {OWN_BLAST, 70, false}, {ENEMY_SHOT, 20, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << c.source << (c.pause ? ", paused" : ""));
        gamestate(GAMESTATE_MENU);
        gamestate(GAMESTATE_GAME);
        settle();
        ASSERT_EQ(enemy_count(), 2u);
        ENEMY *gunman = enemy_get(0), *grenadier = enemy_get(1);
        int px = player->x / 1000, py = player->y / 1000;
        player->health = c.health;
        if (c.source == ENEMY_SHOT)
            gunman->weapon.bullet =
                bullet_add(gunman->weapon.bullet, px + 24, py - 12, 1800, model.bullet, BULLET_OWNER_ENEMY);
        else if (c.source == ENEMY_BLAST)
            grenadier->weapon.grenade = grenade_add(grenadier->weapon.grenade, px + 8, py - 12, 0, 0, model.grenade);
        else
            player->grenade = grenade_add(player->grenade, px + 8, py - 12, 0, 0, model.grenade);
        setKey(HOV_KEY_RETURN, c.pause);
        handlePlay();
        EXPECT_EQ(player, nullptr);
        EXPECT_EQ(gamestate_current(), GAMESTATE_GAMEOVER);
        if (!c.pause) {
            EXPECT_EQ(enemy_count(), 0u) << "play has ended";
        }
        setKey(HOV_KEY_RETURN, false);
        inputPoll();
    }
}

TEST_F(Play, PauseTakesEffectAfterTheFramesUpdate) {
    startStanding();
    int before = score;
    setKey(HOV_KEY_RETURN, true);
    handlePlay();
    EXPECT_EQ(gamestate_current(), GAMESTATE_PAUSE);
    EXPECT_EQ(score, before + 1) << "the rest of the frame's update ran";
    gamestate(GAMESTATE_GAME);
    EXPECT_NE(player, nullptr) << "resuming keeps the game";
    EXPECT_EQ(score, before + 1);
}

// Alt-tab or minimising: the frame that hears of it pauses and moves nothing, and the
// pause screen stays when the window comes back, until the player resumes.
TEST_F(Play, LosingTheWindowsFocusPausesAndItsReturnDoesNotResume) {
    startStanding();
    for (int bits : {HOV_ACTIVE_FOCUS, HOV_ACTIVE_SHOWN}) {
        const int score_before = score, camera_before = camera_x;
        testsupport::pushActive(bits, 0);
        handlePlay();
        EXPECT_EQ(gamestate_current(), GAMESTATE_PAUSE) << bits;
        EXPECT_EQ(score, score_before) << "nothing moved in the frame that lost the window";
        EXPECT_EQ(camera_x, camera_before);
        testsupport::pushActive(bits, 1);
        for (int i = 0; i < 10; i++) {
            inputPoll();
            KELVO_KEYS keys = kl_keys_get();
            KELVO_MOUSE mouse = kl_mouse_get();
            pause_handle(&keys, &mouse);
        }
        EXPECT_EQ(kl_window_focused(), 1);
        EXPECT_EQ(gamestate_current(), GAMESTATE_PAUSE) << "still paused with the window back";
        gamestate(GAMESTATE_GAME);
        handlePlay();
        EXPECT_EQ(score, score_before + 1) << "resumed, play goes on";
    }
}

// Without a figure (the model table lacks "player" and "walk") no game can start: the
// menu stays, and one line says why.
TEST_F(Play, WithoutThePlayersFigureNoGameStarts) {
    testsupport::LevelGrid grid(160, 30, 2);
    grid.ground(GROUND_ROW);
    ASSERT_TRUE(testsupport::openWindow());
    std::string models = testsupport::modelsWithout(testsupport::TEST_MODELS, "player");
    models = testsupport::modelsWithout(models, "walk");
    ASSERT_EQ(models.find("[walk]"), std::string::npos);
    ASSERT_TRUE(testsupport::enterPlayDir(grid, testsupport::buildDir(), models));
    testing::internal::CaptureStderr();
    testsupport::loadGame();
    testing::internal::GetCapturedStderr();
    gamestate(GAMESTATE_MENU);
    testing::internal::CaptureStderr();
    gamestate(GAMESTATE_GAME);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gamestate_current(), GAMESTATE_MENU);
    EXPECT_EQ(player, nullptr);
    EXPECT_EQ(err, "No player figure (models \"player\" and \"walk\") to play with\n");
}

TEST_F(Play, ADestroyedBossEndsPlayAlsoWithNoPlayerLeft) {
    startStanding([](testsupport::LevelGrid &grid) { grid.set(0, 80, 19, 0x33); });  // the boss at (640, 152)
    ENEMY *boss = enemyAt(640, 152);
    ASSERT_NE(boss, nullptr);
    // A spawn without a figure fails, and takes the player of the game before with it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(player_spawn(64, 128, nullptr, model.gun, model.grenade), 0);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(player, nullptr);
    ASSERT_EQ(gamestate_current(), GAMESTATE_GAME);
    playFrame();
    EXPECT_EQ(gamestate_current(), GAMESTATE_GAME) << "the boss lives";
    boss->health = 0;
    playFrame();
    EXPECT_EQ(gamestate_current(), GAMESTATE_GAMEOVER);
}

// What a run did, in real milliseconds from its start.
struct ScriptedRun {
    int x = 0, y = 0, camera = 0;
    int landed_ms = -1;  // back on the ground after the jump
    int burst_ms = -1;   // the grenade burst
};

// Holding Right from the second frame on (keys held as play starts count only once let
// go), a jump pressed at 600 ms, a grenade held from 300 to 500 ms; two seconds of frames
// of the given lengths, repeated.
ScriptedRun scriptedRun(const std::vector<int> &frame_ms) {
    struct Event {
        int at;
        unsigned code;
        bool down;
    };
    const Event script[] = {{1, HOV_KEY_RIGHT, true},
                            {300, HOV_KEY_c, true},
                            {500, HOV_KEY_c, false},
                            {600, HOV_KEY_z, true},
                            {700, HOV_KEY_z, false}};
    ScriptedRun run;
    size_t next = 0;
    bool thrown = false;
    for (int t = 0, i = 0; t < 2000 && player; i++) {
        for (; next < std::size(script) && script[next].at <= t; next++)
            setKey(script[next].code, script[next].down);
        int ms = frame_ms[static_cast<size_t>(i) % frame_ms.size()];
        setFrameTime(ms);
        playFrame();
        t += ms;
        if (!player)
            break;
        if (t > 600 && player->vel_y < 0)
            run.landed_ms = -2;  // in the air
        if (run.landed_ms == -2 && player->vel_y == 0)
            run.landed_ms = t;
        thrown = thrown || player->grenade;
        if (thrown && !player->grenade && run.burst_ms < 0)
            run.burst_ms = t;
    }
    if (player) {
        run.x = player->x;
        run.y = player->y;
    }
    run.camera = camera_x;
    setKey(HOV_KEY_RIGHT, false);
    inputPoll();
    return run;
}

TEST_F(Play, TwentyAndSixtyFramesASecondCoverTheSameGroundInTheSameTime) {
    testsupport::LevelGrid grid(300, 30, 2);
    grid.ground(GROUND_ROW);
    start(grid);
    ScriptedRun fast = scriptedRun({17, 17, 16});
    ASSERT_NE(player, nullptr);
    gamestate(GAMESTATE_MENU);
    gamestate(GAMESTATE_GAME);
    ASSERT_NE(player, nullptr);
    ScriptedRun slow = scriptedRun({50});
    ASSERT_NE(player, nullptr);

    // Two seconds: a sixth of a second to 200 pixels a second, then at full speed.
    EXPECT_GT(fast.x, 380000);
    EXPECT_NEAR(slow.x, fast.x, 10000) << "one 50 ms frame at 200 pixels a second";
    EXPECT_NEAR(slow.y, fast.y, 1000);
    EXPECT_NEAR(slow.camera, fast.camera, 2400) << "one 50 ms frame at 48 pixels a second";
    EXPECT_GT(fast.camera, 90000);
    ASSERT_GT(fast.landed_ms, 0);
    EXPECT_NEAR(slow.landed_ms, fast.landed_ms, 50);
    ASSERT_GT(fast.burst_ms, 0);
    EXPECT_NEAR(slow.burst_ms, fast.burst_ms, 50) << "the fuse keeps real time";
    EXPECT_NEAR(fast.burst_ms, 300 + 1000, 50) << "a fuse of a second from the press";
}

// The ground at x in the carry level: level, a rise of 56 pixels over 72, level again.
int carryGround(int x) {
    if (x <= 256)
        return 160;
    if (x >= 328)
        return 104;
    return 160 - (x - 256) * 56 / 72;
}

TEST_F(Play, TheViewsEdgeCarriesAStandingPlayerAlongTheGroundAndUpASlope) {
    testsupport::LevelGrid grid(160, 30, 2);
    grid.floor(0, 15, 20);
    grid.floor(16, 31, 20);     // felt at y 160 up to x 256
    grid.set(1, 32, 20, 0x92);  // felt from (256, 160) up to (328, 104)
    grid.set(1, 40, 12, 0xA2);
    grid.floor(41, 47, 13);  // felt at y 104 from x 328 on
    grid.ground(13, 48);
    start(grid);
    settle();
    int frames = 0;
    for (; frames < 1000 && player && camera_scroll_speed > 0; frames++) {
        playFrame();
        ASSERT_NE(player, nullptr) << "died at x " << player->x << " after " << frames << " frames";
        int x = player->x / 1000, y = player->y / 1000;
        ASSERT_LE(y, carryGround(x) + 1) << "below the ground at x " << x << ", camera at " << camera_x / 1000;
        ASSERT_GE(player->x, camera_x + 32000);
    }
    EXPECT_EQ(camera_scroll_speed, 0) << "the view reached the level's end";
    for (int i = 0; i < 60; i++)
        playFrame();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->x, camera_x + 32000) << "carried all the way";
    EXPECT_GT(player->x, 340000);
    EXPECT_NEAR(player->y, 104000, 1000) << "standing on the upper ground";
}

TEST_F(Play, APlayerCaughtBetweenTheViewsEdgeAndAWallIsCrushed) {
    testsupport::LevelGrid grid(160, 30, 3);
    grid.ground(GROUND_ROW);
    grid.wall(30, 19, 13);  // felt from (240, 152) up to (240, 112), too high to step over
    start(grid);
    settle();
    int x = 0, y = 0, frames = 0;
    for (; frames < 1000 && player; frames++) {
        x = player->x;
        y = player->y;
        playFrame();
    }
    EXPECT_EQ(player, nullptr);
    EXPECT_EQ(gamestate_current(), GAMESTATE_GAMEOVER);
    EXPECT_LE(y / 1000, 161) << "never pushed down through the ground";
    EXPECT_GE(x / 1000, 240 - 16 - 2) << "carried up to the wall, the figure 16 pixels wide";
    EXPECT_LT(x / 1000, 240);
}

TEST_F(Play, TheViewFollowsAPlayerRunningAheadAndStopsAtTheLevelsEnd) {
    testsupport::LevelGrid grid(300, 30, 2);  // 2400 pixels; sections 0 to 18
    grid.ground(GROUND_ROW);
    start(grid);
    settle();
    const int stop = 1504000;  // the last left edge: 18 sections of 128 pixels less the view's 800
    setKey(HOV_KEY_RIGHT, true);
    int camera = camera_x, steps = 0;
    while (camera_scroll_speed > 0 && steps < 2000) {
        playFrame();
        steps++;
        ASSERT_NE(player, nullptr);
        ASSERT_LE(player->x - camera_x, 768000) << "on the screen";
        if (camera_x < stop) {
            ASSERT_LE(player->x - camera_x, 480000 + 3200) << "at most one step past 60% of the view";
        }
        if (camera_scroll_speed > 0) {
            ASSERT_GE(camera_x - camera, 768) << "never slower than 48 pixels a second";
        }
        camera = camera_x;
    }
    EXPECT_EQ(camera_scroll_speed, 0);
    EXPECT_EQ(camera_x / 1000, stop / 1000);
    EXPECT_LT(steps, 1000) << "the run pulled the view along";
    for (int i = 0; i < 200; i++)
        playFrame();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(camera_x / 1000, stop / 1000) << "stopped for good";
    EXPECT_EQ(player->x, 1504000 + 800000 - 32000) << "held 32 pixels inside the right edge";
}

}  // namespace
