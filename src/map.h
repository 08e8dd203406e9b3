// map: the level built from the level file's code layers (terrain lines kept per 128-pixel
// section, enemies, power-ups), the self-scrolling camera, and the terrain questions of the
// player, the grenades and the enemies.
#pragma once

#include "rididoda.h"

struct ENEMY;
struct SHAPE_COPY;

// Sizes fixed by the level format the game reads: 8-pixel cells, 16 cells to a section.
constexpr int MAP_CELL = 8;
constexpr int MAP_SECTION_W = 128;  // pixels
constexpr int MAP_SECTIONS = 128;   // at most 2048 cells across
constexpr int MAP_SECTION_LINES = 1024;
constexpr int MAP_ENEMIES = 1024;
constexpr int MAP_POWERUPS = 50;
constexpr int MAP_SLOTS = 1;

// A terrain segment in pixels; read as a polyline of one segment by collision_test.
struct LINE {
    int x1, y1, x2, y2;
};

// What a directional terrain test found; -1 (no name) when no line was touched.
enum MAP_SLOPE {
    MAP_SLOPE_NONE = 0,
    MAP_SLOPE_UP = 1,
    MAP_SLOPE_DOWN = 2,
    MAP_SLOPE_VERTICAL = 3,
};

enum POWERUP_TYPE {
    POWERUP_HP = 0,
    POWERUP_GRENADES = 1,
    POWERUPS = 2,
};

struct POWERUP {
    POWERUP_TYPE type;
    int x, y;           // pixels: the model's origin
    int taken;          // 1 once picked up; stays in the list, undrawn
    SHAPE_COPY *shape;  // owned
};

// Start-up: loads every level file and makes the section buffers (map_sections_new).
void map_init();
// Makes any section buffer that does not exist yet (128 buffers of 1024 lines each).
void map_sections_new();
// Puts a loaded level into slot i and returns what the slot held before (the caller's to
// release); out of range: returns level untouched. map_init fills the slots from files.
KELVO_MAP *map_level_set(int i, KELVO_MAP *level);

// Builds level slot i and spawns the player. 1 when built; 0, with a line on standard
// error, when the slot holds no usable level or the player cannot be made: then no player
// exists and play must not start (the caller stays where it is).
int map_load(int i);
// Forgets the enemies and power-ups at the end of play. The enemy records stay allocated
// (one of them may still be inside its own update) until the next map_load releases them.
void map_cleanup();
// One step of the camera and of every enemy's behaviour. The camera scrolls at its own
// pace at least, follows a player who runs past MAP_FOLLOW of the view, and stops for good
// at the level's end.
void map_loop();
// One step of every living enemy's shots and grenades, in the level's order.
void map_shots_loop();
void map_render();

constexpr int MAP_VIEW_W = 800000;  // the view's width, thousandths of a pixel
constexpr int MAP_FOLLOW = 480000;  // 60% of it

unsigned int map_get_tile(int x, int y, int layer);  // 0 outside the grid or the layers
void map_check_powerup(int x, int y);
ENEMY *map_enemy_collide(SHAPE_COPY *shape, int x, int y);
int map_collide(int *obj, int lines, int x1, int y1);
int map_collide_dir(int *obj, int lines, int x1, int y1, int dir);
// 1 when a wall (a vertical line) at or right of x1 touches the polyline at pixel (x1, y1),
// felt one pixel lower as map_collide_dir feels walls; else 0.
int map_wall_ahead(int *obj, int lines, int x1, int y1);
int map_slope_direction(int dir, int section, int line);

// Read-only views of the built level, for the game's tools and tests.
int map_sections();                                               // last section, -1: none
unsigned int map_section_lines(int section);                      // 0 outside the level
const LINE *map_section_line(int section, unsigned int line);     // null outside
KELVO_LINE *map_section_buffer(int section);                      // null outside
unsigned int map_enemies();
ENEMY *map_enemy(unsigned int i);                                 // null outside
int map_powerups();
POWERUP *map_powerup(int i);                                      // null outside
