// enemy: the level's enemies: walkers, gunmen, grenadiers and the boss tank, made where the
// level places them and kept in one list for a game. The list owns the records; an enemy
// owns its model copies and its shots or grenades in flight. The destroyed boss is a
// result of the list's step, not an end of play of its own.
#pragma once

#include "bullet.h"

struct SHAPE;
struct SHAPE_COPY;

enum ENEMY_TYPE {
    ENEMY_TYPE_NORMAL = 0,
    ENEMY_TYPE_GUNMAN = 1,
    ENEMY_TYPE_GRENADIER = 2,
    ENEMY_TYPE_BOSS = 3,
};

// Position in thousandths of a pixel (y never changes); dead at health 0 or below.
struct ENEMY {
    int x, y;
    ENEMY_TYPE type;
    int health;
    union {
        struct {
            int dir;            // 0 walking right, 1 walking left
            SHAPE_COPY *right;  // right-facing copy, drawn while dir is 0
        } normal;
        BULLET_LIST *bullet;    // gunman, boss
        GRENADE_LIST *grenade;  // grenadier
    } weapon;
    SHAPE_COPY *shape;
    int flash;  // ms of the flash of its last hit left to draw
};

// x and y in pixels; null when the record cannot be allocated.
ENEMY *enemy_spawn(int x, int y, ENEMY_TYPE type, SHAPE *shape);
// One step of behaviour. 1 when the enemy is the boss and has been destroyed, else 0.
int enemy_move(ENEMY *enemy);
// One step of a living enemy's shots or grenades in flight; returns the damage they did to
// the player, for the caller to apply.
int enemy_shots_loop(ENEMY *enemy, const SHOT_TARGETS &targets);
// Draws it with its shots in flight; those only while in play.
void enemy_render(ENEMY *enemy, bool in_play);
// Takes damage from a shot or a blast; the blow that kills plays the kill sound.
void enemy_hurt(ENEMY *enemy, int damage);

// Releases the record with its model copies, a walker's right-facing one too, and its
// shots or grenades in flight; null is accepted. Returns null.
ENEMY *enemy_free(ENEMY *enemy);

// The level's enemies. A new game makes them where the level just built places them
// (map_load), after releasing those of an earlier game, and ends a flame shower left from
// one; a walker gets its right-facing copy, the boss 600 health.
void enemy_list_spawn();
// Releases every enemy of the list; play has ended.
void enemy_list_cleanup();
unsigned int enemy_count();
ENEMY *enemy_get(unsigned int i);  // null outside
// One step of every enemy in list order. True when it found the boss destroyed: the game is
// won, and the enemies after the boss in the list did not move.
bool enemy_list_move();
void enemy_list_render(bool in_play);
// The first living enemy, in list order, that the placed shape touches, or null; positions
// in thousandths of a pixel. A walker is tested with its left-facing model either way.
ENEMY *enemy_collide(SHAPE_COPY *shape, int x, int y);
// Deals damage to the enemy enemy_collide finds; true when there was one. The shots' and
// blasts' test of SHOT_TARGETS.
bool enemy_strike(SHAPE_COPY *shape, int x, int y, int damage);
