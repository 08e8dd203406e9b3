// bullet: shot and grenade lists, one of each kind per shooter. Each list is owned by its
// shooter, each item owns its model copy. The updates move and resolve hits once per step
// of play; drawing only draws. What the shots may hit is handed down by the modules that
// own it, and the damage done to the player comes back as a result for the caller to apply.
#pragma once

#include "look.h"

struct SHAPE;
struct SHAPE_COPY;

enum BULLET_OWNER {
    BULLET_OWNER_PLAYER = 0,
    BULLET_OWNER_ENEMY = 1,
};

// One shot: position in thousandths of a pixel, velocity per step, age in milliseconds.
struct BULLET_LIST {
    SHAPE_COPY *copy;
    int x, y;
    int vel_x, vel_y;
    int life;
    BULLET_OWNER owner;
    BULLET_LIST *next;
};

// One grenade: as a shot, but `life` is the fuse left in milliseconds and it has no owner.
struct GRENADE_LIST {
    SHAPE_COPY *copy;
    int x, y;
    int vel_x, vel_y;
    int life;
    GRENADE_LIST *next;
};

// What the shots and blasts of one list may hit this step. The player: his current figure
// and position (thousandths of a pixel), no figure when there is none. The enemies: a test
// given by their module, which deals `damage` to the first living enemy the shape placed
// at (x, y) touches and says whether there was one; null when there are none to hit.
struct SHOT_TARGETS {
    SHAPE_COPY *player;
    int player_x, player_y;
    bool (*enemy_hit)(SHAPE_COPY *shape, int x, int y, int damage);
};

// x and y in pixels; returns the new head of the list.
BULLET_LIST *bullet_add(BULLET_LIST *list, int x, int y, int angle, SHAPE *bullet, BULLET_OWNER owner);
void bullet_remove(BULLET_LIST **list, BULLET_LIST *remove);
// One step: moves, ages and resolves every shot. Returns the damage its shots did to the
// player (a hit stops the list's step, taking the later shots with it), for the caller to
// apply; 0 when none hit him.
int bullet_loop(BULLET_LIST **list_p, const SHOT_TARGETS &targets);
void bullet_render(const BULLET_LIST *list);

// x and y in pixels, time the fuse in milliseconds; returns the new head of the list.
GRENADE_LIST *grenade_add(GRENADE_LIST *list, int x, int y, int angle, int time, SHAPE *grenade);
void grenade_remove(GRENADE_LIST **list, GRENADE_LIST *remove);
// One step: moves every grenade, bounces it, bursts it when its fuse is out. Returns the
// damage a blast did to the player, as bullet_loop does.
int grenade_loop(GRENADE_LIST **list_p, const SHOT_TARGETS &targets);
// Drawn in the colour of the thrower's grenades.
void grenade_render(const GRENADE_LIST *list, LOOK_ROLE role);

// Release every item of a list; the list becomes empty.
void bullet_list_free(BULLET_LIST **list);
void grenade_list_free(GRENADE_LIST **list);
