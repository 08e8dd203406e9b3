// The letterbox arithmetic: where an 800 x 480 picture lands in drawables of other sizes and
// shapes, and how window points (fewer than drawable pixels on a high-DPI screen) map back.
#include "viewport.h"

#include <gtest/gtest.h>

namespace {

TEST(Viewport, ThePictureFitsCentredKeepingItsAspect) {
    struct Case {
        int dw, dh;
        VIEWPORT want;
    };
    const Case cases[] = {
        {800, 480, {0, 0, 800, 480, 1.0f}},       {1600, 960, {0, 0, 1600, 960, 2.0f}},
        {1000, 480, {100, 0, 800, 480, 1.0f}},    {800, 600, {0, 60, 800, 480, 1.0f}},
        {1920, 1080, {60, 0, 1800, 1080, 2.25f}}, {3840, 2160, {120, 0, 3600, 2160, 4.5f}},
        {400, 240, {0, 0, 400, 240, 0.5f}},       {801, 480, {0, 0, 800, 480, 1.0f}},
        {1680, 1050, {0, 21, 1680, 1008, 2.1f}},
    };
    for (const Case &c : cases) {
        VIEWPORT v = viewportFit(800, 480, c.dw, c.dh);
        EXPECT_EQ(v.x, c.want.x) << c.dw << "x" << c.dh;
        EXPECT_EQ(v.y, c.want.y) << c.dw << "x" << c.dh;
        EXPECT_EQ(v.w, c.want.w) << c.dw << "x" << c.dh;
        EXPECT_EQ(v.h, c.want.h) << c.dw << "x" << c.dh;
        EXPECT_FLOAT_EQ(v.scale, c.want.scale) << c.dw << "x" << c.dh;
    }
}

TEST(Viewport, ADrawableOfNoSizeGivesThePictureAtScaleOne) {
    for (auto [dw, dh] : {std::pair{0, 0}, {0, 480}, {-5, 480}}) {
        VIEWPORT v = viewportFit(800, 480, dw, dh);
        EXPECT_EQ(v.w, 800);
        EXPECT_EQ(v.h, 480);
        EXPECT_FLOAT_EQ(v.scale, 1.0f);
    }
    EXPECT_FALSE(viewportHasBars(viewportFit(800, 480, 800, 480), 800, 480));
    EXPECT_TRUE(viewportHasBars(viewportFit(800, 480, 1000, 480), 1000, 480));
}

TEST(Viewport, WindowPointsMapBackToPicturePixels) {
    struct Case {
        int window_w, window_h, dw, dh, x, y, want_x, want_y;
    };
    const Case cases[] = {
        {800, 480, 800, 480, 123, 45, 123, 45},      // one to one
        {1600, 960, 1600, 960, 801, 481, 400, 240},  // twice the size
        {1000, 480, 1000, 480, 50, 10, 0, 10},       // over the left bar: clamped
        {1000, 480, 1000, 480, 999, 479, 799, 479},  // the right bar
        {800, 600, 800, 600, 10, 30, 10, 0},         // the top bar
        {800, 480, 1600, 960, 400, 240, 400, 240},   // high-DPI: two pixels a point
        {960, 600, 1920, 1200, 480, 300, 400, 240},  // high-DPI with bars
    };
    for (const Case &c : cases) {
        VIEWPORT v = viewportFit(800, 480, c.dw, c.dh);
        int x = c.x, y = c.y;
        viewportToPicture(v, 800, 480, c.window_w, c.window_h, c.dw, c.dh, &x, &y);
        EXPECT_EQ(x, c.want_x) << c.window_w << "x" << c.window_h << " at " << c.x << "," << c.y;
        EXPECT_EQ(y, c.want_y) << c.window_w << "x" << c.window_h << " at " << c.x << "," << c.y;
    }
    // Without a window the point stays as the event gave it.
    int x = 900, y = -3;
    viewportToPicture(viewportFit(800, 480, 0, 0), 800, 480, 0, 0, 0, 0, &x, &y);
    EXPECT_EQ(x, 900);
    EXPECT_EQ(y, -3);
}

}  // namespace
