// player: the one player figure: movement over the terrain, aiming, shots and grenades,
// damage and death, and the status bar. The record owns its gun and hand-grenade copies,
// its shot and grenade lists, the health bar and the two text lines; the walk cycle is the
// game-wide sprite and is shared.
#pragma once

#include "rididoda.h"

struct SHAPE;
struct SHAPE_COPY;
struct SHAPE_SPRITE;
struct BULLET_LIST;
struct GRENADE_LIST;

// Positions in thousandths of a pixel, velocities in thousandths of a pixel per second.
struct PLAYER {
    int x, y;
    int vel_x, vel_y;        // vel_y positive is downwards
    int gun_angle;           // -200, 0 or 200
    int health;
    int grenades;
    SHAPE_SPRITE *shape;     // shared walk cycle
    SHAPE_COPY *gun;
    SHAPE_COPY *grenade_shape;
    BULLET_LIST *bullet;
    GRENADE_LIST *grenade;
    KELVO_RECT *healthbar;
    void *scoretext;
    void *grenadestext;
};

// x and y in pixels; 1 on success, 0 (with a line on standard error) when the record
// cannot be allocated or there is no figure to play with.
int player_spawn(int x, int y, SHAPE_SPRITE *shape, SHAPE *gun, SHAPE *grenade);
// One step of play. 0 without a player, -1 when he died by falling, by touching an enemy
// or crushed by the view's edge against a wall, else 1.
int player_loop(KELVO_KEYS *keys);
// One step of the player's own shots and grenades; his own blast may end play.
void player_shots_loop();
// Once a frame: the walk cycle runs on real time while he moves sideways.
void player_animate();
void player_render();
void player_draw_stat();
void player_hurt(int damage);
// Removes the player, if there is one, and ends play.
void player_kill();
