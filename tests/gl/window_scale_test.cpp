// The picture scaled into windows of other sizes: one scene drawn at a logical 800 x 480 and
// read back from the whole drawable at several window sizes and through full-screen toggles.
// It must land scaled and centred, with lines as wide as the scale, black bars around it,
// its textures intact, and the mouse read back in picture pixels.
#include "gl_support.h"
#include "hov.h"
#include "input_support.h"
#include "kelvo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Rgb = std::array<int, 3>;

const Rgb BLACK{0, 0, 0}, BACKGROUND{0, 0, 96}, GREEN{0, 255, 0}, RED{255, 0, 0}, WHITE{255, 255, 255};

// The whole back buffer, rows from the top.
struct Frame {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;

    Rgb at(int x, int y) const {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return {-1, -1, -1};
        const unsigned char *p = &rgba[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
        return {p[0], p[1], p[2]};
    }
};

Frame readFrame() {
    Frame f{kelvo->video.drawable_w, kelvo->video.drawable_h, {}};
    f.rgba.resize(static_cast<size_t>(f.w) * f.h * 4);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, f.w, f.h, GL_RGBA, GL_UNSIGNED_BYTE, f.rgba.data());
    return f;
}

// Where the picture lies in the drawable, from the library's own report.
struct Placement {
    int x, y, w, h;
    float scale;

    // The drawable pixel at the centre of picture pixel (px, py).
    int dx(double px) const { return x + static_cast<int>(std::floor((px + 0.5) * scale)); }
    int dy(double py) const { return y + static_cast<int>(std::floor((py + 0.5) * scale)); }
};

Placement placement() {
    Placement p{};
    kl_video_drawable_get(&p.x, &p.y, &p.w, &p.h, &p.scale);
    return p;
}

// Runs frames until the drawable has the size (the window system answers a resize later).
bool framesUntilDrawable(int w, int h) {
    for (int i = 0; i < 200; i++) {
        kl_loop();
        if (kelvo->video.drawable_w == w && kelvo->video.drawable_h == h)
            return true;
    }
    return false;
}

class WindowScale : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::openWindow());
        ASSERT_EQ(kl_video_logical_size_set(800, 480), 0);
        testsupport::drainEvents();
        lines = kl_render_line_new(2, 1);
        kl_render_line_move(lines, 0, 100, 100, 300, 100);
        kl_render_line_move(lines, 1, 500, 50, 500, 250);
        rect = kl_render_rect_new(1);
        kl_render_rect_move(rect, 0, 600, 300, 700, 400);
        // A texture made before any resize or toggle, drawn after them.
        sheet = kl_render_tilesheet_new(1, 1, 16, 16, 0);
        std::vector<unsigned int> red(16 * 16, 0xFF0000FFu);  // RGBA bytes ff 00 00 ff
        kl_render_tilesheet_update(sheet, 0, 0, 16, 16, red.data());
    }
    void TearDown() override {
        kl_render_line_free(lines);
        kl_render_rect_free(rect);
        kl_render_tilesheet_free(sheet);
    }

    void drawScene() {
        kl_render_clearcolor_set(BACKGROUND[0], BACKGROUND[1], BACKGROUND[2]);
        videoClearScreen();
        kl_render_offset(0, 0);
        kl_render_blend_disable();
        kl_render_begin();
        kl_render_tint(255, 255, 255, 255);
        kl_render_tile_blit(sheet, 0, 40, 300);
        kl_render_line_draw(lines, -1);
        kl_render_tint(0, 255, 0, 255);
        kl_render_rect_draw(rect, -1);
        kl_render_tint(255, 255, 255, 255);
        kl_render_end();
    }

    // The scene as drawn at the placement the library reports, in a drawable of dw x dh.
    static void expectScene(const Frame &f, const Placement &p, int dw, int dh) {
        ASSERT_EQ(f.w, dw);
        ASSERT_EQ(f.h, dh);
        EXPECT_EQ(f.at(p.dx(20), p.dy(20)), BACKGROUND);
        EXPECT_EQ(f.at(p.dx(650), p.dy(350)), GREEN);
        EXPECT_EQ(f.at(p.dx(601), p.dy(301)), GREEN) << "the rectangle's corners scale too";
        EXPECT_EQ(f.at(p.dx(698), p.dy(398)), GREEN);
        EXPECT_EQ(f.at(p.dx(598), p.dy(350)), BACKGROUND);
        EXPECT_EQ(f.at(p.dx(650), p.dy(402)), BACKGROUND);
        EXPECT_EQ(f.at(p.dx(48), p.dy(308)), RED) << "the texture is still there";
        // A 1-pixel line is as wide as the picture is scaled (GL rounds the width).
        const int width = std::max(1, static_cast<int>(std::lround(p.scale)));
        int rows = 0, columns = 0;
        for (int y = p.dy(95); y <= p.dy(105); y++)
            rows += f.at(p.dx(200), y) == WHITE;
        for (int x = p.dx(495); x <= p.dx(505); x++)
            columns += f.at(x, p.dy(150)) == WHITE;
        EXPECT_EQ(rows, width) << "the horizontal line at scale " << p.scale;
        EXPECT_EQ(columns, width) << "the vertical line at scale " << p.scale;
        // Every bar is black, whatever the clear colour.
        if (p.x > 0) {
            EXPECT_EQ(f.at(p.x / 2, dh / 2), BLACK) << "left bar";
            EXPECT_EQ(f.at(p.x + p.w + (dw - p.x - p.w) / 2, dh / 2), BLACK) << "right bar";
        }
        if (p.y > 0) {
            EXPECT_EQ(f.at(dw / 2, p.y / 2), BLACK) << "top bar";
            EXPECT_EQ(f.at(dw / 2, p.y + p.h + (dh - p.y - p.h) / 2), BLACK) << "bottom bar";
        }
    }

    KELVO_LINE *lines = nullptr;
    KELVO_RECT *rect = nullptr;
    void *sheet = nullptr;
};

struct SizeCase {
    int w, h;
    Placement want;  // scale checked separately
};

class WindowSizes : public WindowScale, public testing::WithParamInterface<SizeCase> {};

TEST_P(WindowSizes, TheSceneLandsScaledAndCentredBehindBlackBars) {
    const SizeCase c = GetParam();
    ASSERT_EQ(kl_video_window_size_set(c.w, c.h), 0);
    ASSERT_TRUE(framesUntilDrawable(c.w, c.h));
    const Placement p = placement();
    EXPECT_EQ(p.x, c.want.x);
    EXPECT_EQ(p.y, c.want.y);
    EXPECT_EQ(p.w, c.want.w);
    EXPECT_EQ(p.h, c.want.h);
    EXPECT_FLOAT_EQ(p.scale, c.want.scale);
    drawScene();
    expectScene(readFrame(), p, c.w, c.h);
    // The picture keeps its size in its own pixels.
    EXPECT_EQ(kl_platform_get().screen_w, 800u);
    EXPECT_EQ(kl_platform_get().screen_h, 480u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowSizes,
                         testing::Values(SizeCase{800, 480, {0, 0, 800, 480, 1.0f}},
                                         SizeCase{1600, 960, {0, 0, 1600, 960, 2.0f}},
                                         SizeCase{1000, 480, {100, 0, 800, 480, 1.0f}},
                                         SizeCase{800, 600, {0, 60, 800, 480, 1.0f}}),
                         [](const testing::TestParamInfo<SizeCase> &info) {
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

// The pointer reports window points; the game reads picture pixels, clamped to the picture
// when the pointer is over a bar.
TEST_F(WindowScale, TheMouseReadsInPicturePixels) {
    struct Case {
        int window_w, window_h, x, y, want_x, want_y;
    };
    const Case cases[] = {
        {800, 480, 123, 45, 123, 45},    {1600, 960, 801, 481, 400, 240}, {1600, 960, 0, 959, 0, 479},
        {1000, 480, 500, 240, 400, 240}, {1000, 480, 50, 10, 0, 10},      {1000, 480, 999, 479, 799, 479},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(kl_video_window_size_set(c.window_w, c.window_h), 0);
        ASSERT_TRUE(framesUntilDrawable(c.window_w, c.window_h));
        HOV_EVENT e{};
        e.type = HOV_EVENT_TYPE_MOUSEMOVE;
        e.mouse.x = c.x;
        e.mouse.y = c.y;
        hov_event_push(e);
        kl_loop();
        KELVO_MOUSE m = kl_mouse_get();
        EXPECT_EQ(m.x, static_cast<unsigned int>(c.want_x)) << c.window_w << "x" << c.window_h << " at " << c.x;
        EXPECT_EQ(m.y, static_cast<unsigned int>(c.want_y)) << c.window_w << "x" << c.window_h << " at " << c.y;
    }
}

// Full screen covers the display without a mode change and comes back to the window's size;
// GL state, the texture and the buffers made before carry over every time. (The test display
// runs no window manager, which is what resizes a window for full screen, so the picture is
// read back in the window, before and after each toggle.)
TEST_F(WindowScale, FullScreenTogglesKeepTheSceneWhole) {
    int desktop_w = 0, desktop_h = 0;
    ASSERT_EQ(kl_video_desktop_size_get(&desktop_w, &desktop_h), 0);
    EXPECT_EQ(desktop_w, 1680) << "the test display's size";
    EXPECT_EQ(desktop_h, 1050);
    for (int round = 0; round < 3; round++) {
        ASSERT_EQ(kl_video_fullscreen_set(1), 0) << "round " << round;
        EXPECT_EQ(kl_video_fullscreen_get(), 1);
        EXPECT_EQ(kl_video_fullscreen_set(1), 0) << "asking again changes nothing";
        for (int i = 0; i < 5; i++)
            kl_loop();
        ASSERT_EQ(kl_video_fullscreen_set(0), 0);
        EXPECT_EQ(kl_video_fullscreen_get(), 0);
        ASSERT_TRUE(framesUntilDrawable(800, 480)) << "round " << round;
        drawScene();
        expectScene(readFrame(), placement(), 800, 480);
    }
}

// A smoothed line fades out at its edges; an unsmoothed one is all or nothing, at any scale.
TEST_F(WindowScale, SmoothedLinesHaveSoftEdges) {
    ASSERT_EQ(kl_video_window_size_set(1600, 960), 0);
    ASSERT_TRUE(framesUntilDrawable(1600, 960));
    KELVO_LINE *diagonal = kl_render_line_new(1, 1);
    kl_render_line_move(diagonal, 0, 100, 100, 400, 300);
    auto partlyLit = [&](bool smooth) {
        kl_video_line_smooth_set(smooth);
        kl_render_clearcolor_set(0, 0, 0);
        videoClearScreen();
        kl_render_blend_disable();
        kl_render_begin();
        kl_render_line_draw(diagonal, -1);
        kl_render_end();
        const Frame f = readFrame();
        int lit = 0, partly = 0;
        for (int y = 200; y < 600; y++)
            for (int x = 200; x < 800; x++) {
                int red = f.at(x, y)[0];
                lit += red > 0;
                partly += red > 20 && red < 235;
            }
        EXPECT_GT(lit, 600) << (smooth ? "smoothed" : "hard");
        return partly;
    };
    EXPECT_EQ(partlyLit(false), 0);
    EXPECT_GT(partlyLit(true), 300);
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "blending is back off after a smoothed line";
    kl_video_line_smooth_set(0);
    kl_render_line_free(diagonal);
}

TEST_F(WindowScale, BadSizesAreRefusedAndChangeNothing) {
    for (auto [w, h] : {std::pair{0, 480}, {800, 0}, {-1, 480}, {800, 20000}}) {
        EXPECT_EQ(kl_video_logical_size_set(w, h), -1) << w << "x" << h;
        EXPECT_EQ(kl_video_window_size_set(w, h), -1) << w << "x" << h;
    }
    EXPECT_EQ(kl_platform_get().screen_w, 800u);
    // Back to the window's own size: the same picture, since the window opened at 800 x 480.
    EXPECT_EQ(kl_video_logical_size_set(0, 0), 0);
    EXPECT_EQ(kl_platform_get().screen_w, 800u);
    EXPECT_EQ(kelvo->video.logical, 0);
}

// A window larger than the desktop's usable part is held to it: on the test display (1680 x
// 1050, no panels) a 3200 x 1920 window would reach 760 pixels past each side.
TEST_F(WindowScale, AWindowLargerThanTheDesktopIsHeldToIt) {
    int usable_w = 0, usable_h = 0;
    ASSERT_EQ(kl_video_desktop_usable_get(&usable_w, &usable_h), 0);
    EXPECT_EQ(usable_w, 1680);
    EXPECT_EQ(usable_h, 1050);
    EXPECT_EQ(kl_video_desktop_usable_get(nullptr, nullptr), 0);
    struct Case {
        int w, h, want_w, want_h;
    };
    for (const Case c : {Case{3200, 1920, 1680, 1050}, Case{1600, 960, 1600, 960}, Case{800, 5000, 800, 1050}}) {
        ASSERT_EQ(kl_video_window_size_set(c.w, c.h), 0);
        ASSERT_TRUE(framesUntilDrawable(c.want_w, c.want_h)) << c.w << "x" << c.h;
        int w = 0, h = 0;
        hov_window_size(&w, &h);
        EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
    }
    ASSERT_EQ(kl_video_window_size_set(800, 480), 0);
    ASSERT_TRUE(framesUntilDrawable(800, 480));
}

// Without a display to sync to (the test display has none) the loop keeps its own pacing.
TEST_F(WindowScale, WithoutDisplaySyncTheLoopPacesItself) {
    int mode = kl_video_vsync_set(1);
    EXPECT_EQ(kl_video_vsync_get(), mode);
    EXPECT_GE(mode, 0);
    EXPECT_LE(mode, 2);
    kl_loop();
    for (int i = 0; i < 10; i++) {
        unsigned int before = kelvo->video.time;
        kl_loop();
        EXPECT_GE(kelvo->video.time - before, mode ? 1u : 16u) << "frame " << i;
    }
    EXPECT_EQ(kl_video_vsync_set(0), 0);
}

}  // namespace
