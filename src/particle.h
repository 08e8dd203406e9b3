// particle: emitters of single-pixel points in level coordinates: a pulse fires its whole
// pool at once, a shower spawns at a steady rate until stopped. Play's emitters draw from the
// standard generator, in turn with the enemies' choices; a burst of the look's effects draws
// from the module's own, so it changes nothing of play.
#pragma once

#include "rididoda.h"

enum PARTICLE_TYPE {
    PARTICLE_TYPE_RADIAL_SHOWER = 0,
    PARTICLE_TYPE_PULSE = 1,
};

struct PARTICLE_ONE {
    int life;  // ms lived so far
    int used;  // 1 while alive
    int x, y;  // thousandths of a pixel
    int vel_x, vel_y;
};

struct PARTICLE {
    int max_spawnrate;  // shower: per second; pulse: -1 until its first update; 0: no more
    int speed_max, speed_min;
    int life;
    int max_particles;
    int particles_in_use;
    int angle_min, angle_max;
    int x, y;
    int gravity;
    unsigned char r, g, b;
    bool own_draws;          // from the module's own generator, not the standard one
    bool fade;               // drawn fainter with age, gone at `life`
    int age;                 // ms since the first update
    PARTICLE_ONE *particle;  // owned pool of max_particles
    KELVO_POINT *point;      // owned, one point per particle; a free one sits far outside the view
    PARTICLE_TYPE type;
};

struct PARTICLE_LIST {
    PARTICLE_LIST *next;
    PARTICLE *p;
};

// The new emitter, already in the list that owns it; null when it cannot be made.
PARTICLE *particle_emitter_new(int max_particles, int life, int speed_min, int speed_max, unsigned char r,
                               unsigned char g, unsigned char b, PARTICLE_TYPE type, int x, int y, int gravity,
                               int angle_min, int angle_max);
// A pulse of the look's effects: `count` points flying out every way at once, fading as they
// age; it takes nothing from the standard generator. Null when it cannot be made.
PARTICLE *particle_burst_new(int count, int life, int speed_min, int speed_max, unsigned char r, unsigned char g,
                             unsigned char b, int x, int y, int gravity);
// Drawn fainter as the emitter ages, from its first update to `life`; null is accepted.
void particle_emitter_fade(PARTICLE *particle);
void particle_emitter_stop(PARTICLE *particle);
PARTICLE *particle_emitter_free(PARTICLE *particle);  // always null
// Every emitter goes, a pulse not yet fired too: a new game starts with none of the last one's.
void particle_emitter_free_all();
void particle_emitter_loop();
int particle_emitter_count();  // emitters now in the list
