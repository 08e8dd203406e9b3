// The game's stroke font drawn into the real window from its compiled data: a title's
// strokes lit where the glyph grid puts them, dark in the counters and between letters, in
// the tint; and every title and HUD line of the game inside the box its position and its
// width (worked out by hand) give.
#include "gl_support.h"
#include "kelvo.h"
#include "strokefont.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using testsupport::pixel;
using Rgb = std::array<int, 3>;

constexpr int WINDOW_H = 480;

// A rectangle of the back buffer read in one go, with lit meaning any colour but black.
class Region {
public:
    Region(int x, int y, int w, int h) : x_(x), y_(y), w_(w), h_(h), rgba_(4 * static_cast<size_t>(w * h)) {
        kl_render_flush();
        glFinish();
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, WINDOW_H - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba_.data());
    }
    // (px, py) in window coordinates, top left origin.
    bool lit(int px, int py) const {
        const size_t at = 4 * (static_cast<size_t>(h_ - 1 - (py - y_)) * w_ + (px - x_));
        return rgba_[at] || rgba_[at + 1] || rgba_[at + 2];
    }
    // The smallest rectangle holding every lit pixel: left, top, right, bottom; all -1 when
    // nothing is lit.
    std::array<int, 4> litBounds() const {
        std::array<int, 4> b{-1, -1, -1, -1};
        for (int py = y_; py < y_ + h_; py++)
            for (int px = x_; px < x_ + w_; px++)
                if (lit(px, py)) {
                    b = b[0] < 0 ? std::array<int, 4>{px, py, px, py}
                                 : std::array<int, 4>{std::min(b[0], px), std::min(b[1], py), std::max(b[2], px),
                                                      std::max(b[3], py)};
                }
        return b;
    }
    // True when a pixel within one of (px, py) is lit: a line may land on either side of a
    // pixel boundary.
    bool litNear(int px, int py) const {
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++)
                if (lit(px + dx, py + dy))
                    return true;
        return false;
    }

private:
    int x_, y_, w_, h_;
    std::vector<unsigned char> rgba_;
};

class StrokeFontDrawing : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::openWindow());
        ASSERT_EQ(stroke_font_init((testsupport::buildDir() + "/data/strokefont.stz").c_str()), 1);
        text = stroke_text_new(32);
        ASSERT_NE(text, nullptr);
        kl_render_offset(0, 0);
        kl_render_tint(255, 255, 255, 255);
        kl_render_blend_disable();
        videoClearScreen();
        kl_render_begin();
    }
    void TearDown() override {
        kl_render_end();
        kl_render_tint(255, 255, 255, 255);
        stroke_text_free(text);
        stroke_font_cleanup();
    }
    STROKE_TEXT *text = nullptr;
};

TEST_F(StrokeFontDrawing, TitleStrokesLieOnTheGridInTheTint) {
    // 48 pixels tall: 8 pixels to a grid unit. H's cell spans x 100 to 132, its bar at y 224;
    // I starts a gap of 16 pixels after it, at 148, its stem at 156; G starts at 180.
    stroke_text_set(text, "highscores", 100, 200, 48);
    kl_render_tint(0, 255, 0, 255);
    stroke_text_draw(text);
    const Region r(60, 160, 560, 130);
    for (int y = 202; y <= 246; y += 4) {
        EXPECT_TRUE(r.litNear(100, y)) << "H's left stem at y " << y;
        EXPECT_TRUE(r.litNear(132, y)) << "H's right stem at y " << y;
        EXPECT_TRUE(r.litNear(156, y)) << "I's stem at y " << y;
    }
    for (int x = 104; x <= 128; x += 4)
        EXPECT_TRUE(r.litNear(x, 224)) << "H's bar at x " << x;
    for (int x = 148; x <= 164; x += 4) {
        EXPECT_TRUE(r.litNear(x, 200)) << "I's top serif at x " << x;
        EXPECT_TRUE(r.litNear(x, 248)) << "I's foot at x " << x;
    }
    for (int y = 195; y <= 255; y++) {
        if (y < 222 || y > 226) {
            EXPECT_FALSE(r.lit(116, y)) << "H's counters, y " << y;
        }
        EXPECT_FALSE(r.lit(140, y)) << "between H and I, y " << y;
        EXPECT_FALSE(r.lit(172, y)) << "between I and G, y " << y;
        if (y > 202 && y < 246) {
            EXPECT_FALSE(r.lit(152, y)) << "between I's serifs, beside its stem, y " << y;
        }
    }
    EXPECT_EQ(pixel(100, 224), (Rgb{0, 255, 0})) << "drawn in the tint";
}

TEST_F(StrokeFontDrawing, EveryTitleAndHudLineLandsInItsBox) {
    // Widths in grid units, worked out from the glyphs' widths (most 4, I 2, the space 2,
    // ':' and ',' 1) and the gap of 2 between glyphs; the comma's tail reaches 1/6 of the
    // height below the baseline.
    struct Case {
        const char *text;
        int x, y, height, width, bottom;
    } cases[] = {
        {"quorvane", 64, 16, 48, 368, 64},        {"game over,", 16, 16, 36, 318, 58},
        {"n00b", 96, 64, 36, 132, 100},           {"game paused", 8, 16, 24, 248, 40},
        {"instruction", 8, 16, 24, 240, 40},      {"highscores", 300, 300, 24, 224, 324},
        {"settings", 500, 200, 24, 176, 224},     {"Score: 00000123", 400, 400, 12, 166, 412},
        {"Grenades: 05", 400, 432, 12, 130, 444},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        videoClearScreen();
        stroke_text_set(text, c.text, c.x, c.y, c.height);
        EXPECT_EQ(text->width, c.width);
        EXPECT_EQ(stroke_text_width(c.text, c.height), c.width);
        stroke_text_draw(text);
        const std::array<int, 4> b = Region(0, 0, 800, WINDOW_H).litBounds();
        EXPECT_NEAR(b[0], c.x, 1) << "left";
        EXPECT_NEAR(b[1], c.y, 1) << "top";
        EXPECT_NEAR(b[2], c.x + c.width, 1) << "right";
        EXPECT_NEAR(b[3], c.bottom, 1) << "bottom";
    }
}

TEST_F(StrokeFontDrawing, ASetMovesTheTextAndADrawRepeatsIt) {
    stroke_text_set(text, "H", 200, 100, 24);
    stroke_text_set(text, "H", 500, 300, 24);
    stroke_text_draw(text);
    stroke_text_draw(text);
    const Region r(0, 0, 800, WINDOW_H);
    const std::array<int, 4> b = r.litBounds();
    const int want[4] = {500, 300, 516, 324};
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(b[i], want[i], 1) << "edge " << i;
    EXPECT_FALSE(r.litNear(200, 110)) << "nothing where the text was first laid";
}

}  // namespace
