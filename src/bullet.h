// bullet: shot and grenade lists, one of each kind per shooter. Each list is owned by its
// shooter, each item owns its model copy. The updates move and resolve hits once per step
// of play; drawing only draws.
#pragma once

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

// x and y in pixels; returns the new head of the list.
BULLET_LIST *bullet_add(BULLET_LIST *list, int x, int y, int angle, SHAPE *bullet, BULLET_OWNER owner);
void bullet_remove(BULLET_LIST **list, BULLET_LIST *remove);
// One step: moves, ages and resolves every shot; a hit on the player may end play.
void bullet_loop(BULLET_LIST **list_p);
void bullet_render(const BULLET_LIST *list);

// x and y in pixels, time the fuse in milliseconds; returns the new head of the list.
GRENADE_LIST *grenade_add(GRENADE_LIST *list, int x, int y, int angle, int time, SHAPE *grenade);
void grenade_remove(GRENADE_LIST **list, GRENADE_LIST *remove);
// One step: moves every grenade, bounces it, bursts it when its fuse is out.
void grenade_loop(GRENADE_LIST **list_p);
void grenade_render(const GRENADE_LIST *list);

// Release every item of a list; the list becomes empty.
void bullet_list_free(BULLET_LIST **list);
void grenade_list_free(GRENADE_LIST **list);
