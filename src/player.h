// player: the one player figure: movement over the terrain, aiming, shots and grenades,
// damage and death, and the status bar. The record owns its gun and hand-grenade copies,
// its shot and grenade lists, the health bar and the two text lines; the walk cycle is the
// game-wide sprite and is shared. A death is a result of the step that caused it; the
// record stays until the game removes it after the frame.
#pragma once

#include "bullet.h"
#include "map.h"
#include "rididoda.h"

struct SHAPE;
struct SHAPE_COPY;
struct SHAPE_SPRITE;
struct STROKE_TEXT;

// Positions in thousandths of a pixel, velocities in thousandths of a pixel per second.
struct PLAYER {
    int x, y;
    int vel_x, vel_y;  // vel_y positive is downwards
    int gun_angle;     // -200, 0 or 200
    int health;
    int grenades;
    SHAPE_SPRITE *shape;  // shared walk cycle
    SHAPE_COPY *gun;
    SHAPE_COPY *grenade_shape;
    BULLET_LIST *bullet;
    GRENADE_LIST *grenade;
    KELVO_RECT *healthbar;
    KELVO_LINE *healthframe;  // the vector look's outline of the whole bar
    void *scoretext;
    void *grenadestext;
    STROKE_TEXT *scorestroke;  // the two lines in the stroke font, for the vector look
    STROKE_TEXT *grenadesstroke;
    int score_shown, grenades_shown;  // what the two texts say; -1 before they say anything
};

// x and y in pixels; 1 on success, 0 (with a line on standard error) when the record
// cannot be allocated or there is no figure to play with.
int player_spawn(int x, int y, SHAPE_SPRITE *shape, SHAPE *gun, SHAPE *grenade);
// One step of play. 0 without a player, -1 when he died in it (by falling, by touching an
// enemy, crushed by the view's edge against a wall, or burnt by the boss's flame), else 1.
// A dead player stays as he was until removed; nothing of the step after his death ran.
int player_loop(KELVO_KEYS *keys);
// What the shots and blasts of this step may hit: the player's figure where he stands
// (none without a player) and the enemies.
SHOT_TARGETS player_shot_targets();
// One step of the player's own shots and grenades; returns the damage his own blast did
// to him, for the caller to apply.
int player_shots_loop();
// Takes what a power-up check picked up: 50 health each up to 100, 2 grenades each.
void player_pick_up(MAP_PICKUP taken);
// Once a frame: the walk cycle runs on real time while he moves sideways.
void player_animate();
// Draws him; in play also his shots in flight.
void player_render(bool in_play);
// The status bar: health, score and grenades; play draws it over everything else.
void player_draw_stat();
// Subtracts damage; 1 when it took his health to 0 or below (he is dead), else 0. No
// damage, or no player, changes nothing.
int player_hurt(int damage);
// Releases the player and everything he owns, if there is one; player becomes null.
void player_remove();
