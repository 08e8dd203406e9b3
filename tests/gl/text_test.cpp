// Text surfaces drawn into the real window and read back: glyph pixels fall inside the box the
// measures predict and take the tint's colour; a coloured surface keeps each character's
// colour; the camera offset moves text like everything else; a null font draws nothing.
#include "gl_support.h"
#include "kelvo.h"
#include "test_support.h"
#include "text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// The size openWindow gives the window. The read-back and the row flip in Frame both depend on it.
constexpr int W = 800, H = 480;

// The back buffer, read once, in window coordinates.
struct Frame {
    std::vector<unsigned char> rgba;
    // Reads the back buffer, so a Frame has to be built after the drawing it checks and before
    // anything clears or swaps it. It is a snapshot: later drawing doesn't show in it.
    Frame() : rgba(static_cast<size_t>(W) * H * 4) {
        glFinish();
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
    // OpenGL returns the bottom row first, so y is flipped: (100, 120) lies in row 479 - 120 =
    // 359, at byte (359 * 800 + 100) * 4 = 1149200. There is no range check; x and y must be
    // inside the window.
    const unsigned char *at(int x, int y) const { return &rgba[(static_cast<size_t>(H - 1 - y) * W + x) * 4]; }
    bool lit(int x, int y) const {
        const unsigned char *p = at(x, y);
        return p[0] + p[1] + p[2] > 0;
    }
};

struct Box {
    // Starts inside out, so the first lit pixel sets all four edges through min and max. With
    // nothing lit, count stays 0 and the edges keep these values, which is why tests check count
    // before they trust the box.
    int x0 = W, y0 = H, x1 = -1, y1 = -1;
    int count = 0;
};

Box litBox(const Frame &f) {
    Box b;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            if (f.lit(x, y)) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
                b.count++;
            }
    // The edges are inclusive: a single lit pixel gives x0 == x1 and a count of 1.
    return b;
}

class TextDrawing : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::openWindow());
        font = kl_font_load((testsupport::buildDir() + "/data/vectroid.ttf").c_str(), 32, 512, 512);
        ASSERT_NE(font, nullptr);
        kl_render_offset(0, 0);
        kl_render_tint(255, 255, 255, 255);
        // Blending lets a glyph's partly covered edge pixels mix with the black background, which
        // the colour checks below count on.
        kl_render_blend_enable();
        videoClearScreen();
        kl_render_begin();
    }
    void TearDown() override {
        // Drawing is ended before the font it used is freed.
        kl_render_end();
        textFontFree(static_cast<TEXT_FONT *>(font));
    }
    void *font = nullptr;
};

// Draws white text under an orange tint, then checks position against the font's own measures and
// colour pixel by pixel.
TEST_F(TextDrawing, GlyphsLieInsideTheMeasuredBoxInTheTintsColour) {
    const char *text = "HELLO";
    void *s = kl_text_surface_new(font, 16, 0xFFFFFFFFu, 100, 120);
    kl_text_surface_string_append(s, text);
    kl_render_tint(255, 128, 0, 255);
    kl_text_surface_draw(s);
    Frame f;
    Box b = litBox(f);
    const int width = kl_font_string_w(font, text), line = kl_font_glyph_hs(font);
    ASSERT_GT(b.count, 200) << "the text drew too little";
    EXPECT_GE(b.x0, 100);
    EXPECT_LE(b.x1, 100 + width);
    EXPECT_GE(b.y0, 120);
    EXPECT_LE(b.y1, 120 + line);
    EXPECT_GT(b.x1 - b.x0, width * 3 / 4) << "all five letters show";

    // Every lit pixel is the tint scaled by the glyph's coverage: orange, never another hue;
    // the cores of the strokes are the tint itself.
    int full = 0;
    for (int y = b.y0; y <= b.y1; y++)
        for (int x = b.x0; x <= b.x1; x++) {
            const unsigned char *p = f.at(x, y);
            if (p[0] + p[1] + p[2] == 0)
                continue;
            EXPECT_LE(p[2], 8) << x << "," << y;
            // Over black, coverage scales red and green alike, so green stays half of red: full
            // coverage gives 255 and 128, half gives about 128 and 64. Doubling green doubles its
            // rounding error too, hence the wide tolerance.
            EXPECT_NEAR(p[1] * 2, p[0], 24) << x << "," << y;
            // Adds 1 for a pixel at practically full coverage. Without this count, text drawn too
            // faint throughout would still pass the hue checks.
            full += p[0] >= 248 && std::abs(p[1] - 128) <= 8;
        }
    EXPECT_GT(full, 50);
    kl_text_surface_free(s);
}

// A character the title font lacks (its missing glyph is empty) draws as an outlined box:
// its four sides lit, its middle dark, in the room the measures give it.
TEST_F(TextDrawing, ACharacterTheFontLacksDrawsAnOutlinedBox) {
    void *title = kl_font_load((testsupport::buildDir() + "/data/univox.ttf").c_str(), 32, 512, 512);
    ASSERT_NE(title, nullptr);
    const char *lacked = "\xE4\xB8\xAD";  // U+4E2D
    void *s = kl_text_surface_new(title, 8, 0xFFFFFFFFu, 200, 100);
    kl_text_surface_string_append(s, lacked);
    kl_text_surface_draw(s);
    Frame f;
    Box b = litBox(f);
    ASSERT_GT(b.count, 40) << "the box drew";
    EXPECT_GE(b.x0, 200);
    EXPECT_LE(b.x1, 200 + kl_font_string_w(title, lacked));
    EXPECT_GE(b.y0, 100);
    EXPECT_LE(b.y1, 100 + kl_font_glyph_hs(title));
    EXPECT_GT(b.x1 - b.x0, 8);
    EXPECT_GT(b.y1 - b.y0, 12);
    const int mx = (b.x0 + b.x1) / 2, my = (b.y0 + b.y1) / 2;
    EXPECT_TRUE(f.lit(mx, b.y0) && f.lit(mx, b.y1) && f.lit(b.x0, my) && f.lit(b.x1, my)) << "four sides";
    EXPECT_FALSE(f.lit(mx, my)) << "an outline, not a block";
    kl_text_surface_free(s);
    textFontFree(static_cast<TEXT_FONT *>(title));
}

TEST_F(TextDrawing, ColouredSurfaceKeepsEachCharactersColour) {
    void *s = kl_text_surface_color_new(font, 16, 0xFFFFFFFFu, 100, 120);
    // A colour applies to the characters appended after it, so "HH" is red and the last H green.
    kl_text_surface_color_next(s, 255, 0, 0);
    kl_text_surface_string_append(s, "HH");
    kl_text_surface_color_next(s, 0, 255, 0);
    kl_text_surface_string_append(s, "H");
    kl_text_surface_draw(s);
    Frame f;
    // Where the third letter's cell begins: the surface's x plus the measured width of the two red
    // letters.
    const int split = 100 + kl_font_string_w(font, "HH");
    int red = 0, green = 0;
    for (int y = 100; y < 180; y++)
        for (int x = 90; x < 220; x++) {
            const unsigned char *p = f.at(x, y);
            if (p[0] + p[1] + p[2] == 0)
                continue;
            EXPECT_EQ(p[2], 0) << x << "," << y;
            // Edge pixels fade towards black without changing hue, so any red at all marks a pixel
            // of the first two letters and must come with no green.
            if (p[0] > 0) {
                EXPECT_EQ(p[1], 0) << x << "," << y;
                EXPECT_LT(x, split) << "red beyond the first two letters at " << x << "," << y;
                red++;
            } else {
                EXPECT_GE(x, split) << "green within the first two letters at " << x << "," << y;
                green++;
            }
        }
    EXPECT_GT(red, 100);
    EXPECT_GT(green, 50);
    // Drawing a coloured surface leaves the tint as the current colour.
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[1], 1.0f);
    kl_text_surface_free(s);
}

TEST_F(TextDrawing, CameraOffsetMovesTextAndDrawingKeepsIt) {
    void *s = kl_text_surface_new(font, 16, 0xFFFFFFFFu, 200, 200);
    kl_text_surface_string_append(s, "HH");
    kl_text_surface_draw(s);
    Box at_origin = litBox(Frame());
    // Without this the first drawing would stay in the buffer and stretch the second box.
    videoClearScreen();
    kl_render_offset(30, -20);
    kl_text_surface_draw(s);
    // Were a translation left behind, the second copy would land elsewhere and widen the box,
    // failing the width check below.
    kl_text_surface_draw(s);  // the surface takes its own translation back every time
    Box moved = litBox(Frame());
    ASSERT_GT(at_origin.count, 0);
    // The offset is subtracted: text laid at (200, 200) under a camera at (30, -20) shows at (170,
    // 220).
    EXPECT_EQ(moved.x0, at_origin.x0 - 30);
    EXPECT_EQ(moved.y0, at_origin.y0 + 20);
    EXPECT_EQ(moved.x1 - moved.x0, at_origin.x1 - at_origin.x0);
    kl_render_offset(0, 0);
    kl_text_surface_free(s);
}

// Covers three ways to have nothing to draw: no font, no characters yet, and characters removed by
// a reset. They share one read-back at the end, so a single lit pixel from any of them fails the
// test.
TEST_F(TextDrawing, NullFontAndEmptySurfacesDrawNothing) {
    void *s = kl_text_surface_new(nullptr, 8, 0xFFFFFFFFu, 100, 100);
    kl_text_surface_string_append(s, "HELLO");
    kl_text_surface_draw(s);
    void *empty = kl_text_surface_new(font, 8, 0xFFFFFFFFu, 100, 100);
    kl_text_surface_draw(empty);
    kl_text_surface_string_append(empty, "HI");
    kl_text_surface_reset(empty);
    kl_text_surface_draw(empty);
    EXPECT_EQ(litBox(Frame()).count, 0);
    kl_text_surface_free(s);
    kl_text_surface_free(empty);
}

}  // namespace
