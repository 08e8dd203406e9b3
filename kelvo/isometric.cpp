// isometric: cell (x, y) has its reference point at (W/2 (x - y), R/2 (x + y)) plus the
// offsets; the reverse divides truncating towards zero. Pure arithmetic, no state.
#include "isometric.h"

void isometricToScreen(int x, int y, int *s_x, int *s_y, int w, int r, int o_x, int o_y) {
    int hw = w >> 1, hr = r >> 1;
    if (s_x)
        *s_x = hw * (x - y) + o_x;
    if (s_y)
        *s_y = hr * (x + y) + o_y;
}

void isometricFromScreen(int s_x, int s_y, int *x, int *y, int w, int r, int o_x, int o_y) {
    int hw = w >> 1, hr = r >> 1;
    int d = 2 * hw * hr;
    long long dx = static_cast<long long>(s_x) - o_x, dy = static_cast<long long>(s_y) - o_y;
    // A grid narrower or flatter than two pixels has only cell (0, 0).
    if (x)
        *x = d ? static_cast<int>((dx * hr + dy * hw) / d) : 0;
    if (y)
        *y = d ? static_cast<int>((dy * hw - dx * hr) / d) : 0;
}
