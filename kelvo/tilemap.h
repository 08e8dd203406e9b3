// tilemap: a grid of cell values (tile number = value & mask) with its drawing state. The
// public form of the record is KELVO_TILEMAP, with the renderer untyped.
#pragma once

#include "render_tilemap.h"

#include "rididoda.h"

#include <cstddef>

struct TILEMAP_ENTRY {
    int w, h;
    unsigned int *data;      // cell (x, y) is data[x + y * w]; owned
    RENDER_TILEMAP *render;  // owned
};

static_assert(sizeof(TILEMAP_ENTRY) == sizeof(KELVO_TILEMAP) &&
                  offsetof(TILEMAP_ENTRY, data) == offsetof(KELVO_TILEMAP, data) &&
                  offsetof(TILEMAP_ENTRY, render) == offsetof(KELVO_TILEMAP, render),
              "KELVO_TILEMAP is the public face of TILEMAP_ENTRY");

TILEMAP_ENTRY *tilemapNew(unsigned int invs_div, TILESHEET *tilesheet, unsigned int mask, int w, int h,
                          unsigned int iso);
TILEMAP_ENTRY *tilemapLoad(const char *fname, unsigned int invs_div, TILESHEET *tilesheet, unsigned int mask,
                           unsigned int iso);
TILEMAP_ENTRY *tilemapFree(TILEMAP_ENTRY *tm);
