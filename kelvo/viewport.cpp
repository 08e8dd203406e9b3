// viewport: the letterbox arithmetic between the picture and the window's drawable.
#include "viewport.h"

#include <algorithm>
#include <cmath>

VIEWPORT viewportFit(unsigned int w, unsigned int h, int dw, int dh) {
    if (w == 0 || h == 0 || dw <= 0 || dh <= 0)
        return VIEWPORT{0, 0, static_cast<int>(w), static_cast<int>(h), 1.0f};
    const double sx = static_cast<double>(dw) / w, sy = static_cast<double>(dh) / h;
    const double scale = std::min(sx, sy);
    // The side that decides the scale fills the drawable exactly; the other is rounded.
    const int vw = sx <= sy ? dw : std::min(dw, static_cast<int>(std::lround(w * scale)));
    const int vh = sy <= sx ? dh : std::min(dh, static_cast<int>(std::lround(h * scale)));
    return VIEWPORT{(dw - vw) / 2, (dh - vh) / 2, vw, vh, static_cast<float>(scale)};
}

static int viewportClamp(double v, unsigned int size) {
    if (size == 0)
        return 0;
    return static_cast<int>(std::clamp(std::floor(v), 0.0, static_cast<double>(size - 1)));
}

void viewportToPicture(const VIEWPORT &view, unsigned int w, unsigned int h, int window_w, int window_h, int dw, int dh,
                       int *x, int *y) {
    if (window_w <= 0 || window_h <= 0 || dw <= 0 || dh <= 0 || view.w <= 0 || view.h <= 0)
        return;
    // Window points to drawable pixels (at the point's centre), then out of the viewport,
    // whose top edge lies dh - view.y - view.h pixels below the drawable's top.
    const double dx = (*x + 0.5) * dw / window_w, dy = (*y + 0.5) * dh / window_h;
    const double top = dh - view.y - view.h;
    *x = viewportClamp((dx - view.x) * w / view.w, w);
    *y = viewportClamp((dy - top) * h / view.h, h);
}

bool viewportHasBars(const VIEWPORT &view, int dw, int dh) {
    return view.x > 0 || view.y > 0 || view.w < dw || view.h < dh;
}
