// sprite: one animated tile quad: up to 32 directions of up to 8 frames (tile, time), loaded
// from a sprite file in its text or binary form, animated on its own clock when drawn.
#pragma once

#include "render_buffers.h"

#include <cstddef>

constexpr unsigned int SPRITE_FRAMES = 8;
constexpr unsigned int SPRITE_DIRECTIONS = 32;
constexpr unsigned int SPRITE_MAGIC = 0x00FF10EF;
constexpr size_t SPRITE_BINARY_SIZE = 2352;

struct SPRITE_TILE {
    unsigned int time;  // ms
    unsigned int tile;
};

struct SPRITE_DIRECTION {
    SPRITE_TILE tile[SPRITE_FRAMES];
    unsigned int tiles;  // frames in use
};

struct SPRITE_ENTRY {
    unsigned int dir;
    unsigned int frame;
    int tleft;          // ms left of the current frame
    unsigned int time;  // tick of the last animation update
    unsigned int animate;
    unsigned int used;
    SPRITE_DIRECTION spr[SPRITE_DIRECTIONS];
    char tilesheet[32];  // sheet image name, NUL-terminated
    unsigned int wsq, hsq;
    TILESHEET *ts;  // shared through the sheet's reference count
    TILE_CACHE cache;
    int y;
    unsigned int repeat;
};

struct KELVO_FILE;  // the file layer's FILESYSTEM_FILE
using FILESYSTEM_FILE = KELVO_FILE;

SPRITE_ENTRY *spriteLoad(const char *fname, unsigned int dir, unsigned int target_format);
SPRITE_ENTRY *spriteNew();
int spriteLoadText(FILESYSTEM_FILE *fp, SPRITE_ENTRY *se);
// The two file forms parsed from memory: 0, or -1 for a damaged file.
int spriteParseText(const char *text, size_t len, SPRITE_ENTRY *se);
int spriteParseBinary(const unsigned char *bytes, size_t len, SPRITE_ENTRY *se);
void spriteActivate(SPRITE_ENTRY *sprite, unsigned int dir);
void spriteSetFrame(SPRITE_ENTRY *sprite, unsigned int frame);
void spriteSetFrameEntry(SPRITE_ENTRY *sprite, unsigned int dir, unsigned int frame, unsigned int tile,
                         unsigned int time);
void spriteSetRepeat(SPRITE_ENTRY *sprite, unsigned int repeat);
void spriteTeleport(SPRITE_ENTRY *sprite, int x, int y);
void spriteEnableAnimation(SPRITE_ENTRY *sprite);
void spritePauseAnimation(SPRITE_ENTRY *sprite);
void spriteDisableAnimation(SPRITE_ENTRY *sprite);
void spriteChangeDirection(SPRITE_ENTRY *sprite, unsigned int dir);
void spriteAnimate(SPRITE_ENTRY *sprite);
// The animation step as if the clock read `now`.
void spriteAnimateAt(SPRITE_ENTRY *sprite, unsigned int now);
void spriteDraw(SPRITE_ENTRY *sprite);
SPRITE_ENTRY *spriteDelete(SPRITE_ENTRY *sprite);
