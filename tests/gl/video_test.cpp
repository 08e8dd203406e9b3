// The window, frame pacing and the render state, read back from the frame buffer.
#include "gl_support.h"
#include "kelvo.h"

#include <gtest/gtest.h>

namespace {

using testsupport::fillRect;
using testsupport::pixel;
using Rgb = std::array<int, 3>;

// Offset, tint and picture are set afresh for each test. Fade, clear colour and logic operation
// are not set here, so tests that change them finish with them back at none or black.
class Video : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::openWindow());
        kl_render_offset(0, 0);
        kl_render_tint(255, 255, 255, 255);
        videoClearScreen();
    }
    // Runs frames until the fade reaches the status, at most for the given time.
    static bool framesUntilFade(int status, unsigned int limit_ms) {
        // The status is tested before any frame runs, so a fade already there returns true at
        // once. The limit is looked at between frames, so one slow frame can overrun it.
        unsigned int start = kl_time_get();
        while (kl_render_fade_status() != status) {
            if (kl_time_get() - start > limit_ms)
                return false;
            kl_loop();
        }
        return true;
    }
};

TEST_F(Video, WindowHasTheRequestedSize) {
    KELVO_PLATFORM p = kl_platform_get();
    EXPECT_EQ(p.screen_w, 800u);
    EXPECT_EQ(p.screen_h, 480u);
    EXPECT_EQ(p.fullscreen, 0u);
    // Asks OpenGL as well, since the platform record could hold the requested size while the
    // drawing area differs.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 480);
}

TEST_F(Video, FramesAreNeverShorterThan16Ms) {
    // Gives video.time a fresh value from a paced frame before the measuring starts.
    kl_loop();
    unsigned int first = kelvo->video.time;
    for (int i = 0; i < 20; i++) {
        unsigned int before = kelvo->video.time;
        kl_loop();
        EXPECT_GE(kelvo->video.time - before, 16u) << "frame " << i << ": from one pacing sleep's end to the next";
    }
    EXPECT_GE(kelvo->video.time - first, 20u * 16u);
}

TEST_F(Video, FpsReportsTheLastWholeSecond) {
    unsigned int start = kl_time_get();
    // 2100 ms holds at least one complete second wherever in a second the loop begins. Frames of
    // 16 ms or more allow at most 62.5 a second, hence the upper bound of 63; the lower bound
    // leaves room for a busy machine.
    while (kl_time_get() - start < 2100)
        kl_loop();
    EXPECT_GE(kl_fps(), 40);
    EXPECT_LE(kl_fps(), 63);
}

TEST_F(Video, TintReadsBackAndIsTheGlColour) {
    kl_render_tint(255, 128, 0, 255);
    unsigned char r = 1, g = 1, b = 1, a = 1;
    kl_render_tint_get(&r, &g, &b, &a);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 128);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(a, 255);
    // Null is accepted for channels the caller doesn't want.
    kl_render_tint_get(nullptr, &g, nullptr, nullptr);
    // Tries all 256 values because a conversion to a fraction and back that rounds down would lose
    // only some of them.
    for (int v = 0; v < 256; v++) {
        kl_render_tint(static_cast<unsigned char>(v), 0, 0, 0);
        kl_render_tint_get(&r, nullptr, nullptr, nullptr);
        ASSERT_EQ(r, v);
    }
    kl_render_tint(0, 255, 0, 255);
    fillRect(10, 10, 4, 4);
    EXPECT_EQ(pixel(11, 11), (Rgb{0, 255, 0}));
}

TEST_F(Video, CameraOffsetMovesTheSceneAndStateRestoreKeepsIt) {
    kl_render_offset(100, 50);
    fillRect(100, 50, 10, 10);  // scene pixel (100, 50) lands at the top-left corner
    // The offset is subtracted, so the rectangle covers window pixels 0 to 9 both ways; (105, 55),
    // where it would lie without a camera, stays black.
    EXPECT_EQ(pixel(5, 5), (Rgb{255, 255, 255}));
    EXPECT_EQ(pixel(105, 55), (Rgb{0, 0, 0}));
    videoClearScreen();
    // Must apply the stored offset once, neither dropping it nor adding it a second time; either
    // would move the rectangle off (5, 5).
    kl_render_state_restore();
    fillRect(100, 50, 10, 10);
    EXPECT_EQ(pixel(5, 5), (Rgb{255, 255, 255}));
    kl_render_offset(0, 0);
    videoClearScreen();
    fillRect(100, 50, 10, 10);
    EXPECT_EQ(pixel(105, 55), (Rgb{255, 255, 255}));
}

TEST_F(Video, ClearColourFillsTheNextFrame) {
    kl_render_clearcolor_set(0, 0, 255);
    kl_loop();
    EXPECT_EQ(pixel(400, 240), (Rgb{0, 0, 255}));
    // Back to black, which other tests expect as their background.
    kl_render_clearcolor_set(0, 0, 0);
    kl_loop();
    EXPECT_EQ(pixel(400, 240), (Rgb{0, 0, 0}));
}

TEST_F(Video, FadeInAndOutOverRealFrames) {
    // The status runs 1 while fading in, 2 when full, -1 while fading out and 0 when there is no
    // fade.
    kl_render_fade_in(200, 255, 0, 0);
    EXPECT_EQ(kl_render_fade_status(), 1);
    ASSERT_TRUE(framesUntilFade(2, 2000));
    // Called directly so the fade is drawn into the very buffer that pixel reads next.
    renderFadeLoop();  // fully faded: drawn at full opacity every frame
    EXPECT_EQ(pixel(400, 240), (Rgb{255, 0, 0}));
    kl_render_fade_in(200, 0, 255, 0);  // while fully faded: nothing changes
    renderFadeLoop();
    EXPECT_EQ(pixel(400, 240), (Rgb{255, 0, 0}));
    EXPECT_EQ(kl_render_fade_status(), 2);

    unsigned int start = kl_time_get();
    kl_render_fade_out(200);
    EXPECT_EQ(kl_render_fade_status(), -1);
    ASSERT_TRUE(framesUntilFade(0, 2000));
    // Kept below the requested 200 ms so that timing by whole frames doesn't fail it.
    EXPECT_GE(kl_time_get() - start, 150u) << "the fade out takes about its duration";
    videoClearScreen();
    renderFadeLoop();
    EXPECT_EQ(pixel(400, 240), (Rgb{0, 0, 0})) << "nothing drawn once the fade is over";
}

TEST_F(Video, FadeOutWithNothingFadedChangesNothing) {
    kl_render_fade_out(500);
    EXPECT_EQ(kl_render_fade_status(), 0);
    // The direction must stay 0 as well; a leftover direction could start moving the opacity in a
    // later frame.
    EXPECT_EQ(kelvo->video.fade.fadedir, 0.0f);
}

// Long fades, and frames run until the fade is a third of the way: a loaded machine may take
// a few hundred milliseconds for a frame, which must not decide where the fade stands.
TEST_F(Video, HalfwayFadeOutContinuesFromTheReachedOpacity) {
    kl_render_fade_in(3000, 255, 255, 255);
    unsigned int start = kl_time_get();
    // Stops at the first frame at or past 0.3; the time limit ends the loop if the fade never gets
    // there.
    while (kelvo->video.fade.a < 0.3f && kl_time_get() - start < 5000)
        kl_loop();
    float reached = kelvo->video.fade.a;
    EXPECT_GE(reached, 0.3f);
    // Leaves the fade in clearly unfinished, so a fade out that started from full opacity could be
    // told apart.
    EXPECT_LT(reached, 0.9f);
    kl_render_fade_out(3000);
    kl_loop();
    // At the pace of a full 3000 ms fade, 0.15 is 450 ms, enough slack for one slow frame.
    EXPECT_NEAR(kelvo->video.fade.a, reached, 0.15f) << "one frame on from where the fade in stood";
    ASSERT_TRUE(framesUntilFade(0, 8000));
}

TEST_F(Video, ZeroMsFadesCompleteAtOnce) {
    kl_render_fade_in(0, 0, 0, 255);
    // Checked before any frame has run: a fade in of 0 ms is full as soon as it is asked for.
    EXPECT_EQ(kl_render_fade_status(), 2);
    kl_loop();
    EXPECT_EQ(kl_render_fade_status(), 2);
    renderFadeLoop();
    EXPECT_EQ(pixel(10, 10), (Rgb{0, 0, 255}));
    kl_render_fade_out(0);
    // The fade out, unlike the fade in, is checked after a frame has run.
    kl_loop();
    EXPECT_EQ(kl_render_fade_status(), 0);
    EXPECT_EQ(kelvo->video.fade.a, 0.0f);

    kl_render_fade_in(0, 0, 0, 255);  // a 0 ms fade in, then a real fade out from full
    // With no frame between the two calls, the fade out has to find the opacity already at full.
    // The 0.8 below allows about 60 of the 300 ms to pass in the first frame.
    kl_render_fade_out(300);
    kl_loop();
    EXPECT_GT(kelvo->video.fade.a, 0.8f);
    ASSERT_TRUE(framesUntilFade(0, 2000));
}

TEST_F(Video, LogicOperations) {
    // White over black gives white, and white over white gives black again.
    kl_render_logic_op(5);  // XOR: drawing twice restores the background
    fillRect(20, 20, 8, 8);
    EXPECT_EQ(pixel(22, 22), (Rgb{255, 255, 255}));
    fillRect(20, 20, 8, 8);
    EXPECT_EQ(pixel(22, 22), (Rgb{0, 0, 0}));
    // A number outside the table still turns logic operations on, with plain copying as the mode.
    kl_render_logic_op(7);
    EXPECT_TRUE(glIsEnabled(GL_COLOR_LOGIC_OP));
    GLint mode = 0;
    glGetIntegerv(GL_LOGIC_OP_MODE, &mode);
    EXPECT_EQ(mode, GL_COPY);
    const std::pair<unsigned int, GLenum> table[] = {{1, GL_AND}, {2, GL_NAND}, {3, GL_OR}, {4, GL_NOR}, {5, GL_XOR}};
    for (auto [op, gl] : table) {
        kl_render_logic_op(op);
        glGetIntegerv(GL_LOGIC_OP_MODE, &mode);
        EXPECT_EQ(static_cast<GLenum>(mode), gl) << op;
    }
    // 0 switches them off altogether; left on, they would alter what later tests draw.
    kl_render_logic_op(0);
    EXPECT_FALSE(glIsEnabled(GL_COLOR_LOGIC_OP));
}

TEST_F(Video, BlendingFollowsTheFlagThroughStateRestore) {
    kl_render_blend_enable();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // Changes OpenGL behind the renderer's back; the restore has to go by the renderer's own flag,
    // not by the current OpenGL state.
    glDisable(GL_BLEND);  // foreign GL code
    kl_render_state_restore();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    kl_render_tint(255, 255, 255, 128);
    fillRect(30, 30, 4, 4);
    Rgb half = pixel(31, 31);
    // An alpha of 128 over black gives 255 * 128 / 255 = 128. Without blending the pixel would be
    // full white.
    EXPECT_NEAR(half[0], 128, 2);
    kl_render_blend_disable();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    // The restore must follow the flag in this direction too and not simply switch blending on.
    kl_render_state_restore();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST(VideoFullscreen, RefusedModeFallsBackToAWindowAndStillReportsFullscreen) {
    // Capturing starts before the window is made, and the whole text is compared, so any further
    // message on stderr fails the test. It also needs a display that refuses this fullscreen mode.
    testing::internal::CaptureStderr();
    ASSERT_NE(kl_init_custom("rididoda fullscreen test", 800, 480, 1, "rididoda-test", nullptr), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "WARNING: Unable to enter fullscreen, will run in a window..\n");
    // The platform record keeps what was asked for, so a caller can't tell from it that a window
    // was opened instead.
    EXPECT_EQ(kl_platform_get().fullscreen, 1u);
    EXPECT_EQ(kl_platform_get().screen_w, 800u);
}

}  // namespace
