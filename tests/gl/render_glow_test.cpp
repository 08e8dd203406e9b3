// The glow line style in the real window: a glowing line's bright core, faint halo and clear
// picture beyond, additive crossings, fading by the tint's alpha, two draws for a whole
// frame of glowing buffers, and plain drawing unchanged before, after and around it.
#include "gl_support.h"
#include "kelvo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr int W = 800, H = 480;

// The back buffer, rows from the top as the picture counts them.
struct Frame {
    std::vector<unsigned char> rgba;
    int green(int x, int y) const { return rgba[(static_cast<size_t>(H - 1 - y) * W + x) * 4 + 1]; }
    int red(int x, int y) const { return rgba[(static_cast<size_t>(H - 1 - y) * W + x) * 4]; }
};

Frame readFrame() {
    kl_render_flush();
    glFinish();
    Frame f{std::vector<unsigned char>(static_cast<size_t>(W) * H * 4)};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, f.rgba.data());
    return f;
}

// A frame of `draw` on the cleared picture, read back before anything is presented.
template <typename Draw>
Frame drawnFrame(Draw draw) {
    videoClearScreen();
    kl_render_begin();
    draw();
    kl_render_end();
    return readFrame();
}

// How many GL draws a presented frame of `draw` took.
template <typename Draw>
int drawsOf(Draw draw) {
    kl_loop();
    kl_render_begin();
    draw();
    kl_render_end();
    kl_loop();
    return kl_render_draws_get();
}

class RenderGlow : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::openWindow());
        kl_render_clearcolor_set(0, 0, 0);
        kl_render_offset(0, 0);
        kl_render_tint(255, 255, 255, 255);
        kl_render_blend_disable();
        kl_video_line_smooth_set(0);
    }
    void TearDown() override {
        kl_render_line_style_set(KELVO_LINE_STYLE_PLAIN, 0.0f, 0.0f, 0);
        renderBatchSetEnabled(true);
        kl_render_tint(255, 255, 255, 255);
        kl_render_offset(0, 0);
        kl_render_blend_disable();
        kl_video_line_smooth_set(0);
    }
};

// The halo of a line 2 drawable pixels wide and 12 wide lies 6 pixels either side of the
// line; inside it, away from the core, it is the tint at a quarter of its alpha (64 / 255):
// 64 of 255 green. The same in drawable pixels at twice the scale, from half the widths.
TEST_F(RenderGlow, ALineHasABrightCoreAFaintHaloAndNothingBeyond) {
    struct Case {
        int logical_w, logical_h, y;
        float width, glow_width;
    };
    for (const Case c : {Case{800, 480, 200, 2.0f, 12.0f}, Case{400, 240, 100, 1.0f, 6.0f}}) {
        SCOPED_TRACE(testing::Message() << "picture " << c.logical_w << " x " << c.logical_h);
        ASSERT_EQ(kl_video_logical_size_set(c.logical_w, c.logical_h), 0);
        KELVO_LINE *line = kl_render_line_new(1, 1);
        kl_render_line_move(line, 0, c.logical_w / 8, c.y, c.logical_w * 7 / 8, c.y);
        kl_render_line_style_set(KELVO_LINE_STYLE_GLOW, c.width, c.glow_width, 64);
        const Frame f = drawnFrame([&] {
            kl_render_tint(0, 255, 0, 255);
            kl_render_line_draw(line, -1);
        });
        // The line runs along drawable row 200's top edge: rows 199 and 200 are its core.
        for (int x : {200, 400, 600}) {
            EXPECT_GE(f.green(x, 199), 250) << x;
            EXPECT_GE(f.green(x, 200), 250) << x;
            EXPECT_NEAR(f.green(x, 196), 64, 3) << x;
            EXPECT_NEAR(f.green(x, 203), 64, 3) << x;
            EXPECT_EQ(f.green(x, 190), 0) << x;
            EXPECT_EQ(f.green(x, 209), 0) << x;
            EXPECT_EQ(f.red(x, 196), 0) << "only the tint's colour: " << x;
        }
        kl_render_line_free(line);
        ASSERT_EQ(kl_video_logical_size_set(0, 0), 0);
    }
}

// Each line alone is 100 green at its core and a quarter of that in its halo, 125 in all;
// where two cross, both add: 250.
TEST_F(RenderGlow, CrossingLinesAddUp) {
    KELVO_LINE *across = kl_render_line_new(1, 1), *down = kl_render_line_new(1, 1);
    kl_render_line_move(across, 0, 100, 240, 700, 240);
    kl_render_line_move(down, 0, 400, 40, 400, 440);
    kl_render_line_style_set(KELVO_LINE_STYLE_GLOW, 2.0f, 10.0f, 64);
    kl_render_tint(0, 100, 0, 255);
    const Frame one = drawnFrame([&] { kl_render_line_draw(across, -1); });
    const Frame both = drawnFrame([&] {
        kl_render_line_draw(across, -1);
        kl_render_line_draw(down, -1);
    });
    EXPECT_NEAR(one.green(399, 239), 125, 3);
    EXPECT_NEAR(both.green(399, 239), 250, 4);
    EXPECT_NEAR(both.green(399, 100), 125, 3) << "the vertical line alone";
    kl_render_line_free(across);
    kl_render_line_free(down);
}

// A tint's alpha fades core and halo alike, vertex by vertex within one batch: the half
// faded line is 128 at its core plus 32 of halo, and 32 in its halo alone.
TEST_F(RenderGlow, TheTintsAlphaFadesBothPasses) {
    KELVO_LINE *upper = kl_render_line_new(1, 1), *lower = kl_render_line_new(1, 1);
    kl_render_line_move(upper, 0, 100, 100, 700, 100);
    kl_render_line_move(lower, 0, 100, 300, 700, 300);
    kl_render_line_style_set(KELVO_LINE_STYLE_GLOW, 2.0f, 12.0f, 64);
    auto draw = [&] {
        kl_render_tint(0, 255, 0, 255);
        kl_render_line_draw(upper, -1);
        kl_render_tint(0, 255, 0, 128);
        kl_render_line_draw(lower, -1);
    };
    const Frame f = drawnFrame(draw);
    EXPECT_GE(f.green(400, 99), 250);
    EXPECT_NEAR(f.green(400, 96), 64, 3);
    EXPECT_NEAR(f.green(400, 299), 160, 4);
    EXPECT_NEAR(f.green(400, 296), 32, 3);
    EXPECT_EQ(drawsOf(draw), 2) << "both lines in one halo draw and one core draw";
    kl_render_line_free(upper);
    kl_render_line_free(lower);
}

// A glowing point is drawn once, at least the style's core across, without a halo, and adds
// to what lies below: two points in one place at 100 green make 200.
TEST_F(RenderGlow, PointsGlowAtTheCoresSize) {
    struct Case {
        unsigned int point_w;
        float width;
        int lit_to, dark_from;  // pixels right of the point's own
    };
    for (const Case c : {Case{1, 6.0f, 2, 4}, Case{10, 4.0f, 4, 6}, Case{3, 0.0f, 1, 3}}) {
        SCOPED_TRACE(testing::Message() << "a point " << c.point_w << " across, core " << c.width);
        KELVO_POINT *point = kl_render_point_new(2, c.point_w);
        kl_render_point_move(point, 0, 400, 240);
        kl_render_point_move(point, 1, 400, 240);
        kl_render_line_style_set(KELVO_LINE_STYLE_GLOW, c.width, 24.0f, 64);
        const Frame f = drawnFrame([&] {
            kl_render_tint(0, 100, 0, 255);
            kl_render_point_draw(point, -1);
        });
        EXPECT_NEAR(f.green(400, 240), 200, 2);
        EXPECT_NEAR(f.green(400 + c.lit_to, 240), 200, 2);
        EXPECT_EQ(f.green(400 + c.dark_from, 240), 0);
        EXPECT_EQ(f.green(400, 240 + c.dark_from + 2), 0) << "no halo";
        kl_render_point_free(point);
    }
}

// Many buffers in many tints and offsets, circles among them, take one halo draw and one core
// draw for the whole frame, smoothed or not, and have the pixels of the same draws made one
// at a time. Without a halo one draw is left. Plain, each buffer keeps its own width, and the widths alternate:
// a draw each.
TEST_F(RenderGlow, AFrameOfGlowingBuffersTakesTwoDraws) {
    std::vector<KELVO_LINE *> buffers;
    for (int i = 0; i < 24; i++) {
        KELVO_LINE *b = i % 4 ? kl_render_line_new(3, 1 + i % 2) : kl_render_circle_new(12, 1);
        if (i % 4) {
            kl_render_line_move(b, 0, 20 * i, 50, 20 * i + 40, 90);
            kl_render_line_move(b, 1, 20 * i + 40, 90, 20 * i, 130);
            kl_render_line_move(b, 2, 20 * i, 130, 20 * i, 50);
        } else {
            kl_render_circle_move(b, 30 + 20 * i, 300, 25);
        }
        buffers.push_back(b);
    }
    auto draw = [&] {
        for (size_t i = 0; i < buffers.size(); i++) {
            const auto n = static_cast<unsigned char>(i);
            kl_render_tint(255 - 9 * n, 40 + 8 * n, 128, 255 - 5 * n);
            kl_render_offset(-static_cast<int>(i % 5) * 7, static_cast<int>(i % 3) * 11);
            kl_render_line_draw(buffers[i], -1);
        }
        kl_render_offset(0, 0);
    };
    struct Case {
        unsigned int style;
        float glow_width;
        unsigned char glow_alpha;
        bool smooth;
        int draws;
    };
    for (const Case c :
         {Case{KELVO_LINE_STYLE_GLOW, 6.0f, 48, false, 2}, Case{KELVO_LINE_STYLE_GLOW, 6.0f, 48, true, 2},
          Case{KELVO_LINE_STYLE_GLOW, 0.0f, 48, false, 1}, Case{KELVO_LINE_STYLE_GLOW, 6.0f, 0, false, 1},
          Case{KELVO_LINE_STYLE_PLAIN, 6.0f, 48, false, 24}}) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << ", halo " << c.glow_width << " at "
                                        << int{c.glow_alpha} << (c.smooth ? ", smoothed" : ""));
        kl_render_line_style_set(c.style, 2.0f, c.glow_width, c.glow_alpha);
        kl_video_line_smooth_set(c.smooth);
        EXPECT_EQ(drawsOf(draw), c.draws);
        const Frame batched = drawnFrame(draw);
        renderBatchSetEnabled(false);
        const Frame single = drawnFrame(draw);
        renderBatchSetEnabled(true);
        size_t lit = 0;
        for (size_t i = 0; i < batched.rgba.size(); i += 4)
            lit += batched.rgba[i] || batched.rgba[i + 1] || batched.rgba[i + 2];
        EXPECT_GT(lit, 2000u) << "the frame shows its lines";
        EXPECT_TRUE(batched.rgba == single.rgba);
    }
    for (KELVO_LINE *b : buffers)
        kl_render_line_free(b);
}

// A scene of every untextured kind, in the program's blending and smoothing, drawn before any
// glow and again after a glowing frame (with the style back to plain) is the same to the byte.
TEST_F(RenderGlow, PlainAfterGlowDrawsAsBefore) {
    KELVO_LINE *lines = kl_render_line_new(2, 3);
    kl_render_line_move(lines, 0, 50, 50, 750, 400);
    kl_render_line_move(lines, 1, 50, 400, 750, 60);
    KELVO_POINT *points = kl_render_point_new(2, 4);
    kl_render_point_move(points, 0, 300, 100);
    kl_render_point_move(points, 1, 500, 100);
    KELVO_RECT *rect = kl_render_rect_new(1);
    kl_render_rect_move(rect, 0, 200, 200, 400, 300);
    auto scene = [&] {
        kl_render_tint(255, 0, 0, 255);
        kl_render_rect_draw(rect, -1);
        kl_render_tint(0, 200, 255, 128);
        kl_render_line_draw(lines, -1);
        kl_render_point_draw(points, -1);
        kl_render_rect_draw(rect, -1);
    };
    struct Case {
        bool blend, smooth;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{true, true}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << "blend " << c.blend << ", smooth " << c.smooth);
        c.blend ? kl_render_blend_enable() : kl_render_blend_disable();
        kl_video_line_smooth_set(c.smooth);
        const Frame before = drawnFrame(scene);
        kl_render_line_style_set(KELVO_LINE_STYLE_GLOW, 2.0f, 8.0f, 48);
        drawnFrame(scene);
        kl_render_line_style_set(KELVO_LINE_STYLE_PLAIN, 2.0f, 8.0f, 48);
        const Frame after = drawnFrame(scene);
        EXPECT_TRUE(before.rgba == after.rgba);
        GLint src = 0, dst = 0;
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        EXPECT_EQ(src, GL_SRC_ALPHA);
        EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
        EXPECT_EQ(glIsEnabled(GL_BLEND), c.blend ? GL_TRUE : GL_FALSE);
    }
    kl_render_line_free(lines);
    kl_render_point_free(points);
    kl_render_rect_free(rect);
}

// Half green over red mixes to half of each whatever came before: a glowing draw in the same
// frame, or a program's own blend function put back by kl_render_state_restore.
TEST_F(RenderGlow, BlendingMixesAgainAfterGlow) {
    KELVO_RECT *rect = kl_render_rect_new(1);
    kl_render_rect_move(rect, 0, 10, 10, 30, 30);
    KELVO_LINE *line = kl_render_line_new(1, 1);
    kl_render_line_move(line, 0, 100, 100, 300, 100);
    struct Case {
        const char *what;
        bool foreign;
    };
    for (const Case c : {Case{"a glowing line first", false}, Case{"the program's own GL and a restore", true}}) {
        SCOPED_TRACE(c.what);
        const Frame f = drawnFrame([&] {
            kl_render_tint(255, 0, 0, 255);
            kl_render_rect_draw(rect, 1);
            kl_render_line_style_set(KELVO_LINE_STYLE_GLOW, 2.0f, 8.0f, 48);
            kl_render_line_draw(line, -1);
            if (c.foreign) {
                kl_render_flush();
                glEnable(GL_BLEND);
                glBlendFunc(GL_ONE, GL_ONE);
                kl_render_state_restore();
            }
            kl_render_line_style_set(KELVO_LINE_STYLE_PLAIN, 0.0f, 0.0f, 0);
            kl_render_blend_enable();
            kl_render_tint(0, 255, 0, 128);
            kl_render_rect_draw(rect, 1);
        });
        EXPECT_NEAR(f.red(20, 20), 127, 2);
        EXPECT_NEAR(f.green(20, 20), 128, 2);
        EXPECT_GE(f.red(200, 100), 250) << "the glowing line, in red";
        kl_render_blend_disable();
    }
    kl_render_line_free(line);
    kl_render_rect_free(rect);
}

// Unknown styles change nothing; widths come into 0 to 64, NaN and negatives as 0. A frame
// drawn with what is kept, the widest halo included, draws.
TEST_F(RenderGlow, BadArgumentsAreKeptInRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        unsigned int style;
        float width, glow_width;
        unsigned int kept_style;
        float kept_width, kept_glow_width;
    };
    kl_render_line_style_set(KELVO_LINE_STYLE_GLOW, 3.0f, 9.0f, 40);
    for (const Case c : {
             Case{2, 1.0f, 1.0f, KELVO_LINE_STYLE_GLOW, 3.0f, 9.0f},
             Case{~0u, 1.0f, 1.0f, KELVO_LINE_STYLE_GLOW, 3.0f, 9.0f},
             Case{KELVO_LINE_STYLE_GLOW, -3.0f, nan, KELVO_LINE_STYLE_GLOW, 0.0f, 0.0f},
             Case{KELVO_LINE_STYLE_GLOW, nan, -inf, KELVO_LINE_STYLE_GLOW, 0.0f, 0.0f},
             Case{KELVO_LINE_STYLE_GLOW, 1e30f, inf, KELVO_LINE_STYLE_GLOW, 64.0f, 64.0f},
             Case{KELVO_LINE_STYLE_GLOW, 2.5f, 64.5f, KELVO_LINE_STYLE_GLOW, 2.5f, 64.0f},
             Case{KELVO_LINE_STYLE_PLAIN, 1e9f, 7.0f, KELVO_LINE_STYLE_PLAIN, 64.0f, 7.0f},
         }) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << ", " << c.width << ", " << c.glow_width);
        kl_render_line_style_set(c.style, c.width, c.glow_width, 40);
        unsigned int style = 99;
        float width = -1.0f, glow_width = -1.0f;
        unsigned char glow_alpha = 0;
        kl_render_line_style_get(&style, &width, &glow_width, &glow_alpha);
        EXPECT_EQ(style, c.kept_style);
        EXPECT_EQ(width, c.kept_width);
        EXPECT_EQ(glow_width, c.kept_glow_width);
        EXPECT_EQ(glow_alpha, 40);
    }
    kl_render_line_style_get(nullptr, nullptr, nullptr, nullptr);
    KELVO_LINE *line = kl_render_line_new(1, 1);
    kl_render_line_move(line, 0, 100, 240, 700, 240);
    kl_render_line_style_set(KELVO_LINE_STYLE_GLOW, 1e30f, 1e30f, 255);
    const Frame widest = drawnFrame([&] {
        kl_render_tint(0, 255, 0, 255);
        kl_render_line_draw(line, -1);
    });
    EXPECT_GE(widest.green(400, 240 + 28), 250) << "64 pixels of core and halo";
    EXPECT_EQ(widest.green(400, 240 + 40), 0);
    kl_render_line_free(line);
}

// Warming up in the glow style leaves what any warm-up leaves: a clear picture, no counted
// draws, and the program's state, the style and blending mixing by alpha included.
TEST_F(RenderGlow, WarmUpInGlowLeavesNothingBehind) {
    kl_render_blend_enable();
    kl_render_line_style_set(KELVO_LINE_STYLE_GLOW, 2.0f, 6.0f, 48);
    const unsigned int draws = kelvo->video.draws;
    kl_render_warm_up();
    EXPECT_EQ(kelvo->video.draws, draws);
    unsigned int style = 0;
    kl_render_line_style_get(&style, nullptr, nullptr, nullptr);
    EXPECT_EQ(style, static_cast<unsigned int>(KELVO_LINE_STYLE_GLOW));
    GLint dst = 0;
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    const Frame f = readFrame();
    for (auto [x, y] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 2}, std::pair{400, 240}})
        EXPECT_EQ(f.green(x, y), 0) << x << ", " << y;
}

}  // namespace
