// tilesheet: one GL texture cut into equal tiles with their texture rectangles, the table that
// shares loaded sheets by file name, and tile animations that copy pixel blocks of an
// animation image into chosen tiles at frame times.
#pragma once

#include "rididoda.h"

#include <cstddef>

struct TILESHEET_TILE {
    float r, s;  // texture top-left
    float u, v;  // texture bottom-right
    float h_p;   // visible height in GL units (height detection)
};

struct TS_FRAME {
    unsigned int tile_src;  // block of the animation image
    unsigned int tile_dst;  // tile of the texture, in rows of w / wsq tiles
    unsigned int time;      // ms
};

struct TS_TILE {
    TS_FRAME *frame;  // first frame, inside frame_data
    unsigned int frames;
    unsigned int time_rest;
    unsigned int frame_at;
};

struct TS_ANIMATION {
    TS_TILE *tile;
    int tiles;           // animated tiles; 0 = none
    unsigned int *data;  // animation image in column layout (block k = tile k), owned
    unsigned int animation_tiles;
    unsigned int tile_skip;  // pixels per block
    TS_FRAME *frame_data;    // owned
};

struct TILESHEET {
    unsigned int w, h;  // texture size, powers of two
    TILESHEET_TILE *tile;
    unsigned int tiles;
    unsigned int tiles_w, tiles_h;
    float sw, sh;
    float swgran, shgran;
    unsigned int texhandle;
    unsigned int wsq, hsq;
    unsigned int ref_count;
    unsigned int ref;  // reference slot, or -1
    unsigned int format;
    TS_ANIMATION animation;
};

struct TILESHEET_REF {
    char *fname;  // own copy; null marks a free slot
    TILESHEET *ref;
    unsigned int fast_cmp;
};

struct TILESHEET_REF_CONT {
    TILESHEET_REF *tsr;
    unsigned int cnt;
};

constexpr unsigned int TILESHEET_NO_REF = ~0u;

TILESHEET *renderNewTilesheet(unsigned int tiles_w, unsigned int tiles_h, unsigned int tile_w, unsigned int tile_h,
                              unsigned int format);
TILESHEET *renderTilesheetLoad(const char *fname, unsigned int wsq, unsigned int hsq, unsigned int convert_to);
TILESHEET *renderTilesheetLoadIsometric(const char *fname, unsigned int wsq, unsigned int hsq, unsigned int convert_to);
void renderPopulateTilesheet(TILESHEET *ts, unsigned int tiles_w, unsigned int tiles_h);
void renderPopulateIsometricTilesheet(TILESHEET *ts, unsigned int tiles_w, unsigned int tiles_h,
                                      const unsigned int *data);
unsigned int renderDetectTileHeight(unsigned int x, unsigned int y, unsigned int w, unsigned int max_h,
                                    unsigned int ts_w, const unsigned int *data);
TILESHEET *renderTilesheetFree(TILESHEET *ts);
void renderTilesheetGeometrics(const TILESHEET *ts, unsigned int *w, unsigned int *h, unsigned int *tile_w,
                               unsigned int *tile_h);
void renderUpdateTilesheet(TILESHEET *ts, unsigned int pos_x, unsigned int pos_y, const void *data, unsigned int w,
                           unsigned int h);
void renderTilesheetScalingSet(TILESHEET *ts, unsigned int scaling);

int renderAddTSRef(const char *fname, TILESHEET *ts);
void renderDelTSRef(unsigned int ref);
TILESHEET *renderGetTilesheetFromRef(const char *fname);
void renderTSRefInit();
unsigned int renderTSRefSum(const char *fname);

void renderTilesheetAnimateAll();
void renderTilesheetAnimate(TILESHEET *ts);
// One animation step of `elapsed` ms; uploads the tiles whose frame changed.
void renderTilesheetAnimateBy(TILESHEET *ts, unsigned int elapsed);
int renderTilesheetAnimationApply(TILESHEET *ts, const char *fname);

// The animation file's command lines after its first line, parsed from memory. `frames` and
// `tiles` count the F and E lines (first pass); the fill (second pass) checks every frame
// against the sheet and the animation image and returns -1 for a damaged file.
void renderTilesheetAnimationCount(const char *text, size_t len, unsigned int *frames, unsigned int *tiles);
int renderTilesheetAnimationFill(const char *text, size_t len, TS_ANIMATION *anim, unsigned int frames,
                                 unsigned int tiles, unsigned int dst_tiles);
