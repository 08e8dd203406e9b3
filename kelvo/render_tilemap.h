// render_tilemap: the drawing state of a tilemap: the quads of the tiles that can be on screen,
// rebuilt only when the camera crosses a tile boundary (or on request), the sub-tile camera
// translation, and the sprite list drawn with the tiles.
#pragma once

#include "render_buffers.h"

struct SPRITE_ENTRY;

struct RENDER_TILEMAP {
    int map_w, map_h;   // cells
    int w, h;           // visible window in cells (isometric: cells a row, screen rows)
    TILESHEET *ts;      // not owned
    TILE_CACHE *cache;  // capacity w * h, less when the map is smaller than the window
    int cache_used;
    unsigned int inv_div;      // tile numbers that are multiples of it are hidden (0: none)
    unsigned int *map;         // the cells, not owned
    float cam_x, cam_y;        // sub-tile translation in GL units
    int cam_xi, cam_yi;        // camera tile the quads were built for; -1 at creation
    int cam_xi_c, cam_yi_c;    // camera in world pixels
    long long cam_xp, cam_yp;  // isometric: camera snapped down to the tile grid, which may
                               // lie below INT_MIN for a camera near it
    unsigned int mask;
    unsigned int isometric;
    unsigned int r_h;  // row height in pixels
    SPRITE_ENTRY **sprite;
    unsigned int sprites, sprites_used;
    unsigned int *sprite_row;  // isometric: sprites drawn before each screen row
    unsigned int *tile_row;    // isometric: quads of each screen row
};

RENDER_TILEMAP *renderTilemapCreate(int w, int h, unsigned int *map, int camera_x, int camera_y, unsigned int inv_div,
                                    TILESHEET *ts, unsigned int mask);
RENDER_TILEMAP *renderTilemapCreateISO(int w, int h, unsigned int *map, int camera_x, int camera_y,
                                       unsigned int inv_div, TILESHEET *ts, unsigned int mask, unsigned int r_h);
void renderTilemapCameraMove(RENDER_TILEMAP *tm, int cam_x, int cam_y);
void renderTilemapForceRecalc(RENDER_TILEMAP *tm);
int renderTilemapRecalc(TILE_CACHE *cache, const TILESHEET *ts, int x, int y, int w, int h, int map_w, int map_h,
                        const unsigned int *tilemap, unsigned int inv_div, unsigned int mask);
int renderTilemapRecalcISO(RENDER_TILEMAP *tm);
void renderTilemapRender(RENDER_TILEMAP *tm);
RENDER_TILEMAP *renderTilemapFree(RENDER_TILEMAP *tm);
// The bytes of the quads the tilemap keeps for the window.
size_t renderTilemapCacheBytes(const RENDER_TILEMAP *tm);
void renderTilemapISOCoordinates(const RENDER_TILEMAP *tm, int x, int y, int *r_x, int *r_y);
void renderTilemapToISOCoordinates(const RENDER_TILEMAP *tm, int x, int y, int *r_x, int *r_y);

int renderTilemapSpriteAdd(RENDER_TILEMAP *tm, SPRITE_ENTRY *sprite);
int renderTilemapSpriteDelete(RENDER_TILEMAP *tm, SPRITE_ENTRY *sprite);
int renderTilemapSpriteIndex(const RENDER_TILEMAP *tm, const SPRITE_ENTRY *sprite);
void renderTilemapSortSprites(RENDER_TILEMAP *tm);
void renderTilemapFixSprites(RENDER_TILEMAP *tm);
