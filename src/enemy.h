// enemy: one enemy of the level: a walker, a gunman, a grenadier or the boss tank. The
// level (map) owns the records and calls enemy_move and enemy_render for each; an enemy
// owns its model copies and its shots or grenades in flight.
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
};

// x and y in pixels; null when the record cannot be allocated.
ENEMY *enemy_spawn(int x, int y, ENEMY_TYPE type, SHAPE *shape);
// One step of behaviour; a destroyed boss ends play here.
void enemy_move(ENEMY *enemy);
// One step of a living enemy's shots or grenades in flight; a hit may end play.
void enemy_shots_loop(ENEMY *enemy);
void enemy_render(ENEMY *enemy);
// Takes damage from a shot or a blast; the blow that kills plays the kill sound.
void enemy_hurt(ENEMY *enemy, int damage);

// Releases the record with its model copies (a walker's right-facing one too, so whoever
// releases that earlier sets it to null) and its shots or grenades in flight; null
// is accepted. Returns null. Never call it on an enemy whose update is still running.
ENEMY *enemy_free(ENEMY *enemy);
