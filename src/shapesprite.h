// shapesprite: animated vector models, a cycle of model copies each shown for its own
// duration and advanced by the frame time.
#pragma once

#include "shapeloader.h"

struct SHAPE_SPRITE {
    SHAPE_COPY **frame;  // owned, `frames` copies in cycle order
    int frames;
    int frame_n;  // the frame now shown
    int time;     // ms already spent in the current frame
};

// `frame` names the frames' models separated by blanks ("player walk"). A model that does
// not load is left out of the cycle; null when no frame loads.
SHAPE_SPRITE *shapesprite_new(const char *frame, int frames);
void shapesprite_animate(SHAPE_SPRITE *sprite);
SHAPE_COPY *shapesprite_get_current_shape(SHAPE_SPRITE *sprite);  // null for a null sprite
void shapesprite_render(SHAPE_SPRITE *sprite, int x, int y);
