// render_buffers: caller-owned arrays of ready-made GL vertices (tiles, coloured tiles, lines,
// points, rectangles, triangles) and their draws: textured ones reach GL in one glDrawArrays
// each, lines, points and rectangles join the render batch. Positions are converted from
// window pixels when an element is moved, never when drawn.
#pragma once

#include "tilesheet.h"

struct COORDINATE {
    float x, y;
};

struct TEX_COORDINATE {
    float u, v;
};

struct TEX_VERTEX {
    COORDINATE coord;
    TEX_COORDINATE tex;
};

struct COL_COORDINATE {
    unsigned char rgba[4];
};

struct COLOR_TEX_VERTEX {
    COORDINATE coord;
    TEX_COORDINATE tex;
    COL_COORDINATE col;
};

struct COLOR_VERTEX {
    COORDINATE coord;
    COL_COORDINATE col;
};

struct LINE_CACHE {
    float x1, y1, x2, y2;
};

struct POINT_CACHE {
    COORDINATE coord;
};

// Quads are six vertices: top-left, top-right, bottom-right, bottom-right, bottom-left, top-left.
struct RECT_CACHE {
    COORDINATE coord[6];
};

struct TILE_CACHE {
    TEX_VERTEX vertex[6];
};

struct TILE_COLOR_TEX_CACHE {
    COLOR_TEX_VERTEX vertex[6];
};

struct TRI_COLOR_CACHE {
    COLOR_VERTEX vertex[3];
};

static_assert(sizeof(TEX_VERTEX) == 16 && sizeof(COLOR_TEX_VERTEX) == 20 && sizeof(COLOR_VERTEX) == 12,
              "vertex layouts are read by GL with fixed strides");

struct KELVO_RENDER_BUFFER {
    TILE_CACHE *tc;
    unsigned int tiles;
    TILESHEET *ts;  // not owned
};

struct KELVO_RENDER_LINE_BUFFER {
    LINE_CACHE *lc;
    unsigned int lines;
    unsigned int line_w;
};

struct KELVO_RENDER_POINT_BUFFER {
    POINT_CACHE *pc;
    unsigned int points;
    unsigned int point_w;
};

struct KELVO_RENDER_RECT_BUFFER {
    RECT_CACHE *rc;
    unsigned int rects;
};

// Element placement (no GL).
void renderCalcTilePosCache(TILE_CACHE *cache, const TILESHEET *ts, float x, float y);
void renderCalcTileCache(TILE_CACHE *cache, const TILESHEET *ts, unsigned int tile);
void renderTileSetSize(TILE_CACHE *cache, int w, int h);
void renderSetTileCoord(TILE_CACHE *cache, const TILESHEET *ts, unsigned int x, unsigned int y, unsigned int w,
                        unsigned int h);
void renderSetTileCoordinates(TILE_CACHE *cache, float x, float y, float x2, float y2, float u, float v, float u2,
                              float v2);
void renderSetTileCoordinatesColor(TILE_COLOR_TEX_CACHE *cache, float x, float y, float x2, float y2, float u, float v,
                                   float u2, float v2, const unsigned char *color);
void renderLineCalc(LINE_CACHE *cache, int x, int y, int x2, int y2);
void renderLineGet(const LINE_CACHE *cache, int *x, int *y, int *x2, int *y2);
void renderPointCalc(POINT_CACHE *cache, int x, int y);
void renderRectCalc(RECT_CACHE *cache, int x1, int y1, int x2, int y2);
void renderRectGet(const RECT_CACHE *cache, int *x1, int *y1, int *x2, int *y2);
// Lays lines[0..lines) out as a circle; fewer than two lines are left alone.
void renderCircleCalc(LINE_CACHE *lines, unsigned int count, int x, int y, int radius);
// The count a draw of `requested` elements really draws: negative or too large means all.
unsigned int renderClampCount(int requested, unsigned int available);

// Draws (GL).
void renderCache(const TILE_CACHE *cache, const TILESHEET *ts, unsigned int tiles);
void renderColCache(const TILE_COLOR_TEX_CACHE *cache, const TILESHEET *ts, unsigned int tiles);
void renderLineCache(const LINE_CACHE *cache, unsigned int lines, unsigned int line_w);
void renderPointCache(const POINT_CACHE *cache, unsigned int points, unsigned int point_w);
void renderRectCache(const RECT_CACHE *cache, unsigned int rects);
void renderTriCache(const TRI_COLOR_CACHE *cache, unsigned int triangles);
void renderBlitTile(const TILESHEET *ts, unsigned int tile, int x, int y);
// Four corners (x, y pairs, GL units) with one RGBA float colour each, drawn untextured as a
// triangle strip translated by (x, y); the translation is taken back afterwards except for
// (back_x, back_y), and the current colour returns to the tint.
void renderColorStrip(const float corners[8], const float colors[16], float x, float y, float back_x, float back_y);
// Model-view reset to identity, then translated by (x, y) GL units.
void renderTranslate(float x, float y);
