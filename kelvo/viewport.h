// viewport: where the picture of a fixed logical size lands in a window's drawable: the
// largest rectangle of the picture's aspect that fits, centred, with black bars on the
// other sides; and the way back from a window point to a picture point. Pure arithmetic,
// so it is the same for every platform and testable without a window.
#pragma once

struct VIEWPORT {
    int x, y;     // lower-left corner in drawable pixels, as GL counts (y up)
    int w, h;     // size in drawable pixels
    float scale;  // drawable pixels per picture pixel
};

// The placement of a w x h picture in a dw x dh drawable. A drawable of no size (a minimised
// window, no window yet) gives the picture's own size at scale 1, so nothing divides by zero.
VIEWPORT viewportFit(unsigned int w, unsigned int h, int dw, int dh);

// A point in window coordinates (screen points, y down, as the pointer reports it) to the
// picture's pixels, clamped to the picture. The window's size in points and its drawable's
// size in pixels differ on a high-DPI screen; with either unknown (no window) the point stays
// as it is.
void viewportToPicture(const VIEWPORT &view, unsigned int w, unsigned int h, int window_w, int window_h, int dw, int dh,
                       int *x, int *y);

// Whether the picture leaves bars in the drawable, which then need clearing to black.
bool viewportHasBars(const VIEWPORT &view, int dw, int dh);
