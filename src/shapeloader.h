// shapeloader: vector models read by name from the model table, per-object copies with
// their rotated points and line buffers, and the hit test between two placed copies.
#pragma once

#include "rididoda.h"

// A model as loaded: `lines` segments over `lines` + 1 points (x, y pairs), in pixels
// about the model's origin. Shared by every object that copies it.
struct SHAPE {
    int lines;
    int *coordinate;  // owned
    int spawn;
    int duration;  // ms on screen as a frame of a shape sprite
};

// One object's own instance of a model: base points, the same points rotated, and the line
// buffer that draws the rotated points.
struct SHAPE_COPY {
    int lines;
    int *coord;  // owned: the base points
    int min, max;
    int duration;
    int *rot;          // owned: coord rotated by the last angle given
    int box[4];        // bounds of the rotated points: left, top, right, bottom
    KELVO_LINE *line;  // owned: segment i joins rot point i to point i + 1
};

// The most segments a model may have; a larger "LINES" is not a model.
constexpr int SHAPE_LINES_MAX = 4096;
// Model coordinates are kept within this magnitude, so rotation stays in range.
constexpr int SHAPE_COORD_MAX = 32767;

int shape_init(const char *table);    // 1 opened, 0 not
SHAPE *shape_load(const char *name);  // new model, or null
SHAPE *shape_free(SHAPE *shape);      // always null
void shape_cleanup();
SHAPE_COPY *shape_copy_copy(SHAPE *shape);  // new copy, or null
void shape_copy_rotate(SHAPE_COPY *copy, int angle);
void shape_copy_render(SHAPE_COPY *copy);
SHAPE_COPY *shape_copy_free(SHAPE_COPY *copy);  // always null
// 1 when the copies touch; positions in thousandths of a pixel.
int shape_copy_collides(SHAPE_COPY *shape1, int x1, int y1, SHAPE_COPY *shape2, int x2, int y2);
