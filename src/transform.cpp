// transform: point rotation and segment tests in integer arithmetic. The products are
// taken in 64 bits: a long terrain slope far into the level times a model's extent goes
// past 32 bits, and for everything that fits the result is the same.
#include "transform.h"

#include "rididoda.h"

#include <cstdint>

void rotate_coord(int angle, int *x, int *y) {
    const int64_t sn = kl_util_sin(angle);
    const int64_t cs = kl_util_sin(angle + 900);
    const int64_t ox = *x, oy = *y;
    *x = static_cast<int>((cs * ox - sn * oy) >> 16);
    *y = static_cast<int>((sn * ox + cs * oy) >> 16);
}

namespace {

// Parallel, collinear or degenerate segments. Only the end points of a are tested against
// b's interval, taken from b0 to b1 in stored order; vertical pairs compare y, others x.
int parallel_test(POINT a0, POINT a1, POINT b0, POINT b1, int64_t dxa, int64_t dya, int64_t dxb, int64_t dyb) {
    if (a0.x == a1.x && b0.x == b1.x) {
        if (a0.x != b0.x)
            return 0;
        return (b0.y <= a0.y && a0.y <= b1.y) || (b0.y <= a1.y && a1.y <= b1.y);
    }
    const int64_t nMitc[2] = {dxb * (dxa * a0.y - dya * a0.x), dxa * (dxb * b0.y - dyb * b0.x)};
    if (nMitc[0] != nMitc[1])
        return 0;
    return (b0.x <= a0.x && a0.x <= b1.x) || (b0.x <= a1.x && a1.x <= b1.x);
}

// The closed-segment test: 1 when segment a0-a1 meets segment b0-b1, end points included.
int _collision_test(POINT a0, POINT a1, POINT b0, POINT b1) {
    const int64_t dxa = int64_t{a1.x} - a0.x, dya = int64_t{a1.y} - a0.y;
    const int64_t dxb = int64_t{b1.x} - b0.x, dyb = int64_t{b1.y} - b0.y;
    const int64_t detM = dxa * dyb - dya * dxb;
    if (detM == 0)
        return parallel_test(a0, a1, b0, b1, dxa, dya, dxb, dyb);
    const int64_t wx = int64_t{b0.x} - a0.x, wy = int64_t{b0.y} - a0.y;
    const int64_t a_offset = wx * dyb - wy * dxb;
    const int64_t b_offset = wy * dxa - wx * dya;
    return (0 <= a_offset && a_offset <= detM && -detM <= b_offset && b_offset <= 0) ||
           (detM <= a_offset && a_offset <= 0 && 0 <= b_offset && b_offset <= -detM);
}

POINT placed(const int *obj, int i, int x, int y) {
    return POINT{obj[2 * i] + x, obj[2 * i + 1] + y};
}

}  // namespace

int collision_test(const int *obj1, int lines_1, int x1, int y1, const int *obj2, int lines_2, int x2, int y2) {
    for (int i = 0; i < lines_1; i++) {
        const POINT a0 = placed(obj1, i, x1, y1), a1 = placed(obj1, i + 1, x1, y1);
        for (int j = 0; j < lines_2; j++) {
            if (_collision_test(a0, a1, placed(obj2, j, x2, y2), placed(obj2, j + 1, x2, y2)))
                return 1;
        }
    }
    return 0;
}
