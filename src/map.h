// map: the level built from the level file's code layers (terrain lines kept per 128-pixel
// section, the places of the enemies, power-ups), the self-scrolling camera, and the
// terrain questions of the player, the grenades and the enemies. The enemies themselves
// are the enemy module's: the map only says where the level places them.
#pragma once

#include "rididoda.h"

struct SHAPE_COPY;

// Sizes fixed by the level format the game reads: 8-pixel cells, 16 cells to a section.
constexpr int MAP_CELL = 8;
constexpr int MAP_SECTION_W = 128;       // pixels
constexpr int MAP_SECTIONS = 128;        // at most 2048 cells across
constexpr int MAP_SECTION_LINES = 1024;  // the most lines one section keeps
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

// How many power-ups of each kind one check picked up; the player applies them.
struct MAP_PICKUP {
    int hp;
    int grenades;
};

// An enemy the level places: its kind (an ENEMY_TYPE with a loaded model) and the top-left
// corner of its cell, in pixels. Only kinds the game can make are placed.
struct MAP_PLACEMENT {
    unsigned int type;
    int x, y;
};

// Start-up: loads every level file. The sections' line buffers are made by the builds, as
// large as the levels need.
void map_init();
// Puts a loaded level into slot i and returns what the slot held before (the caller's to
// release); out of range: returns level untouched. map_init fills the slots from files.
KELVO_MAP *map_level_set(int i, KELVO_MAP *level);

// Builds level slot i: terrain, power-ups, the enemies' places, the camera at the start.
// 1 when built; 0, with a line on standard error, when the slot holds no usable level.
int map_load(int i);
// Forgets the power-ups at the end of play.
void map_cleanup();
// One step of the camera: it scrolls at its own pace at least and stops for good at the
// level's end.
void map_loop();
// After the camera's step: a player (x in thousandths of a pixel) who runs past MAP_FOLLOW
// of the view pulls it along while it still scrolls, never past its last left edge.
void map_camera_follow(int player_x);
// The terrain, and the power-ups not yet taken; the enemies are drawn between the two.
void map_render_terrain();
void map_render_powerups();

constexpr int MAP_VIEW_W = 800000;  // the view's width, thousandths of a pixel
constexpr int MAP_FOLLOW = 480000;  // 60% of it

unsigned int map_get_tile(int x, int y, int layer);  // 0 outside the grid or the layers
// Marks taken every power-up a player at pixel (x, y) reaches and plays its sound; returns
// how many of each kind he took.
MAP_PICKUP map_check_powerup(int x, int y);
int map_collide(int *obj, int lines, int x1, int y1);
int map_collide_dir(int *obj, int lines, int x1, int y1, int dir);
// 1 when a wall (a vertical line) at or right of x1 touches the polyline at pixel (x1, y1),
// felt one pixel lower as map_collide_dir feels walls; else 0.
int map_wall_ahead(int *obj, int lines, int x1, int y1);
int map_slope_direction(int dir, int section, int line);

// Read-only views of the built level, for the game's tools and tests.
int map_last_section();                                        // its index, -1: none
unsigned int map_section_lines(int section);                   // 0 outside the level
const LINE *map_section_line(int section, unsigned int line);  // null outside
KELVO_LINE *map_section_buffer(int section);                   // null outside, or never needed
unsigned int map_placement_count();
const MAP_PLACEMENT *map_placement(unsigned int i);  // null outside
int map_powerups();
POWERUP *map_powerup(int i);  // null outside
