// Render buffers without a window: the vertex layouts they store, the pixel <-> GL conversions
// and their read-backs, the guards on indices and counts. The video scale is set as an
// 800 x 480 window would set it.
#include "headless_test.h"
#include "kelvo.h"
#include "render_buffers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class Buffers : public testsupport::HeadlessTest {
protected:
    static void SetUpTestSuite() {
        ASSERT_NO_FATAL_FAILURE(HeadlessTest::SetUpTestSuite());
        kelvo->render_params = RENDER_PARAMS{0, 0, 0, 0};
    }
};

TEST_F(Buffers, LineAcrossTheWindowSpansGlSpace) {
    auto *buf = static_cast<KELVO_RENDER_LINE_BUFFER *>(kl_render_line_new(10, 1));
    ASSERT_NE(buf, nullptr);
    kl_render_line_move(buf, 0, 0, 0, 800, 480);
    EXPECT_FLOAT_EQ(buf->lc[0].x1, -1.0f);
    EXPECT_FLOAT_EQ(buf->lc[0].y1, 1.0f);
    EXPECT_NEAR(buf->lc[0].x2, 1.0f, 1e-6);
    EXPECT_NEAR(buf->lc[0].y2, -1.0f, 1e-6);
    // A line never moved is degenerate at the centre.
    for (unsigned int i = 1; i < 10; i++)
        EXPECT_EQ(buf->lc[i].x1 == 0.0f && buf->lc[i].y1 == 0.0f && buf->lc[i].x2 == 0.0f && buf->lc[i].y2 == 0.0f,
                  true);
    EXPECT_EQ(kl_render_line_free(buf), nullptr);
}

TEST_F(Buffers, OutOfRangeIndicesChangeNothing) {
    auto *line = static_cast<KELVO_RENDER_LINE_BUFFER *>(kl_render_line_new(10, 1));
    auto *rect = static_cast<KELVO_RENDER_RECT_BUFFER *>(kl_render_rect_new(2));
    auto *point = static_cast<KELVO_RENDER_POINT_BUFFER *>(kl_render_point_new(3, 1));
    kl_render_line_move(line, 10, 1, 2, 3, 4);
    kl_render_line_move(line, ~0u, 1, 2, 3, 4);
    kl_render_rect_move(rect, 2, 1, 2, 3, 4);
    kl_render_point_move(point, 3, 1, 2);
    // Null buffers are ignored by every operation.
    kl_render_line_move(nullptr, 0, 1, 2, 3, 4);
    kl_render_line_draw(nullptr, -1);
    kl_render_tile_move(nullptr, 0, 1, 2);
    kl_render_circle_move(nullptr, 1, 2, 3);
    int x1 = 7, y1 = 7, x2 = 7, y2 = 7;
    kl_render_line_get(line, 10, &x1, &y1, &x2, &y2);
    kl_render_rect_get(rect, 2, &x1, &y1, &x2, &y2);
    EXPECT_EQ(x1 + y1 + x2 + y2, 28);
    static const LINE_CACHE zero_line{};
    static const RECT_CACHE zero_rect{};
    for (unsigned int i = 0; i < 10; i++)
        EXPECT_EQ(std::memcmp(&line->lc[i], &zero_line, sizeof zero_line), 0) << i;
    for (unsigned int i = 0; i < 2; i++)
        EXPECT_EQ(std::memcmp(&rect->rc[i], &zero_rect, sizeof zero_rect), 0) << i;
    for (unsigned int i = 0; i < 3; i++)
        EXPECT_TRUE(point->pc[i].coord.x == 0.0f && point->pc[i].coord.y == 0.0f) << "unmoved points sit at the centre";
    kl_render_line_free(line);
    kl_render_rect_free(rect);
    kl_render_point_free(point);
}

TEST_F(Buffers, ReadBackTruncatesTheQuotient) {
    struct Case {
        int stored, expected;
    };
    // On an 800-pixel window 10 becomes 9.99999... and truncates to 9.
    const Case xs[] = {{0, 0}, {10, 9}, {100, 100}, {400, 400}};
    auto *line = kl_render_line_new(1, 1);
    auto *rect = kl_render_rect_new(1);
    for (const Case &c : xs) {
        int x1, y1, x2, y2;
        kl_render_line_move(line, 0, c.stored, 0, c.stored, 0);
        kl_render_line_get(line, 0, &x1, &y1, &x2, &y2);
        EXPECT_EQ(x1, c.expected) << c.stored;
        EXPECT_EQ(x2, c.expected) << c.stored;
        EXPECT_EQ(y1, 0);
        kl_render_rect_move(rect, 0, c.stored, 0, c.stored, 0);
        kl_render_rect_get(rect, 0, &x1, nullptr, &x2, nullptr);
        EXPECT_EQ(x1, c.expected) << c.stored;
        EXPECT_EQ(x2, c.expected) << c.stored;
    }
    // Every end point read back, and a corner pair given bottom-right first. On a 480-pixel
    // window 120 and 240 come back one lower, as truncating 119.99... and 239.99... gives.
    int x1, y1, x2, y2;
    kl_render_line_move(line, 0, 100, 120, 400, 240);
    kl_render_line_get(line, 0, &x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, 100);
    EXPECT_EQ(y1, 119);
    EXPECT_EQ(x2, 400);
    EXPECT_EQ(y2, 239);
    kl_render_rect_move(rect, 0, 400, 240, 100, 120);
    kl_render_rect_get(rect, 0, &x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, 400);
    EXPECT_EQ(y1, 239);
    EXPECT_EQ(x2, 100);
    EXPECT_EQ(y2, 119);
    kl_render_line_free(line);
    kl_render_rect_free(rect);
}

TEST_F(Buffers, RectangleVerticesKeepTheCornersAsGiven) {
    auto *rect = static_cast<KELVO_RENDER_RECT_BUFFER *>(kl_render_rect_new(1));
    kl_render_rect_move(rect, 0, 800, 480, 0, 0);
    const float L = 1.0f, T = -1.0f, R = -1.0f, B = 1.0f;  // swapped corners are not reordered
    const float xs[6] = {L, R, R, R, L, L}, ys[6] = {T, T, B, B, B, T};
    for (int i = 0; i < 6; i++) {
        EXPECT_NEAR(rect->rc[0].coord[i].x, xs[i], 1e-6) << i;
        EXPECT_NEAR(rect->rc[0].coord[i].y, ys[i], 1e-6) << i;
    }
    kl_render_rect_free(rect);
}

TEST_F(Buffers, DrawCountsClampUnsigned) {
    EXPECT_EQ(renderClampCount(-1, 10), 10u);
    EXPECT_EQ(renderClampCount(-1000, 10), 10u);
    EXPECT_EQ(renderClampCount(5, 10), 5u);
    EXPECT_EQ(renderClampCount(11, 10), 10u);
    EXPECT_EQ(renderClampCount(0, 10), 0u);
}

struct Point {
    int x, y;
};

// The circle's lines run through the given pixel points in turn, line i from point i to
// point i + 1. The points are pinned values: the fixed-point sine scaled by the radius and
// shifted down, so fractions round towards minus infinity (64, not 65, left of the centre).
// The stored ends are taken back to pixels by the window's own convention (x from -1 to 1
// over 800 pixels, y from 1 to -1 over 480), not by the conversion the buffer used.
void expectCircle(const KELVO_RENDER_LINE_BUFFER *buf, const std::vector<Point> &points) {
    ASSERT_EQ(buf->lines + 1, points.size());
    for (unsigned int i = 0; i < buf->lines; i++) {
        const LINE_CACHE &c = buf->lc[i];
        EXPECT_NEAR((c.x1 + 1.0f) * 400.0f, points[i].x, 1e-3) << "line " << i;
        EXPECT_NEAR((1.0f - c.y1) * 240.0f, points[i].y, 1e-3) << "line " << i;
        EXPECT_NEAR((c.x2 + 1.0f) * 400.0f, points[i + 1].x, 1e-3) << "line " << i;
        EXPECT_NEAR((1.0f - c.y2) * 240.0f, points[i + 1].y, 1e-3) << "line " << i;
    }
}

TEST_F(Buffers, CircleOfEightSegmentsEndsWhereItBegan) {
    auto *buf = static_cast<KELVO_RENDER_LINE_BUFFER *>(kl_render_circle_new(8, 1));
    kl_render_circle_move(buf, 100, 100, 50);
    // Nine lines of 45 degrees from (150, 100): the ninth repeats the first.
    expectCircle(buf, {{150, 100},
                       {135, 135},
                       {100, 150},
                       {64, 135},
                       {50, 100},
                       {64, 64},
                       {100, 50},
                       {135, 64},
                       {150, 100},
                       {135, 135}});
    kl_render_circle_free(buf);
}

TEST_F(Buffers, CircleOfSevenSegmentsClosesTheGap) {
    auto *buf = static_cast<KELVO_RENDER_LINE_BUFFER *>(kl_render_circle_new(7, 1));
    kl_render_circle_move(buf, 200, 200, 80);
    // Steps of 51.4 degrees: the eighth line, from 359.8 to 411.2 degrees, closes the circle.
    expectCircle(
        buf,
        {{280, 200}, {249, 262}, {182, 278}, {127, 234}, {127, 165}, {182, 122}, {249, 137}, {279, 199}, {250, 262}});
    kl_render_circle_free(buf);
}

TEST_F(Buffers, CircleOfTooFewLinesIsLeftAlone) {
    // A circle buffer of 0 segments holds one line: no step can be had, nothing is laid out.
    auto *buf = static_cast<KELVO_RENDER_LINE_BUFFER *>(kl_render_circle_new(0, 1));
    kl_render_circle_move(buf, 10, 10, 5);
    static const LINE_CACHE zero{};
    EXPECT_EQ(std::memcmp(&buf->lc[0], &zero, sizeof zero), 0);
    kl_render_circle_free(buf);
    EXPECT_EQ(kl_render_circle_new(~0u, 1), nullptr);
}

class Tiles : public Buffers {
protected:
    void SetUp() override {
        sheet = renderNewTilesheet(4, 2, 32, 16, KELVO_PFORMAT_RGBA8);
        ASSERT_NE(sheet, nullptr);
        buf = static_cast<KELVO_RENDER_BUFFER *>(kl_render_tile_new(3, sheet));
        ASSERT_NE(buf, nullptr);
    }
    void TearDown() override {
        kl_render_tile_free(buf);
        renderTilesheetFree(sheet);
    }
    TILESHEET *sheet = nullptr;
    KELVO_RENDER_BUFFER *buf = nullptr;
};

// Corner pixels of a placed quad, read back through the pixel convention.
void quadPixels(const TILE_CACHE &c, float *l, float *t, float *r, float *b) {
    *l = (c.vertex[0].coord.x + 1.0f) * 400.0f;
    *t = (1.0f - c.vertex[0].coord.y) * 240.0f;
    *r = (c.vertex[2].coord.x + 1.0f) * 400.0f;
    *b = (1.0f - c.vertex[2].coord.y) * 240.0f;
}

TEST_F(Tiles, PlacementAndTextureFollowTheQuadOrder) {
    kl_render_tile_init(buf, 1, 5, 64, 48);  // tile 5: row 1, column 1 of a 128 x 32 texture
    const TILE_CACHE &c = buf->tc[1];
    float l, t, r, b;
    quadPixels(c, &l, &t, &r, &b);
    EXPECT_NEAR(l, 64, 1e-3);
    EXPECT_NEAR(t, 48, 1e-3);
    EXPECT_NEAR(r, 96, 1e-3);
    EXPECT_NEAR(b, 64, 1e-3);
    // TL, TR, BR, BR, BL, TL with the texture's corners in the same order.
    const float us[6] = {0.25f, 0.5f, 0.5f, 0.5f, 0.25f, 0.25f};
    const float vs[6] = {0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 0.5f};
    for (int i = 0; i < 6; i++) {
        EXPECT_FLOAT_EQ(c.vertex[i].tex.u, us[i]) << i;
        EXPECT_FLOAT_EQ(c.vertex[i].tex.v, vs[i]) << i;
    }
    EXPECT_EQ(c.vertex[2].coord.x, c.vertex[3].coord.x);
    EXPECT_EQ(c.vertex[0].coord.y, c.vertex[5].coord.y);
}

TEST_F(Tiles, SheetTileOutOfRangeKeepsTheTexture) {
    kl_render_tile_set(buf, 0, 3);
    TILE_CACHE before = buf->tc[0];
    kl_render_tile_set(buf, 0, 8);
    kl_render_tile_set(buf, 0, ~0u);
    EXPECT_EQ(std::memcmp(&before, &buf->tc[0], sizeof before), 0);
    kl_render_tile_move(buf, 3, 10, 10);  // past the buffer
    EXPECT_EQ(std::memcmp(&before, &buf->tc[0], sizeof before), 0);
}

TEST_F(Tiles, SizeSetKeepsTheTopLeftCorner) {
    kl_render_tile_move(buf, 0, 10, 10);
    kl_render_tile_size_set(buf, 0, 64, 16);
    float l, t, r, b;
    quadPixels(buf->tc[0], &l, &t, &r, &b);
    EXPECT_NEAR(l, 10, 1e-3);
    EXPECT_NEAR(t, 10, 1e-3);
    EXPECT_NEAR(r, 74, 1e-3);
    EXPECT_NEAR(b, 26, 1e-3);
    EXPECT_EQ(buf->tc[0].vertex[4].coord.x, buf->tc[0].vertex[0].coord.x);
    EXPECT_EQ(buf->tc[0].vertex[1].coord.y, buf->tc[0].vertex[0].coord.y);
}

TEST_F(Tiles, SheetRegionAndClear) {
    kl_render_tile_move(buf, 2, 100, 100);
    kl_render_tile_tilesheet_coord_set(buf, 2, 16, 8, 48, 16);
    const TILE_CACHE &c = buf->tc[2];
    float l, t, r, b;
    quadPixels(c, &l, &t, &r, &b);
    EXPECT_NEAR(r - l, 48, 1e-3);
    EXPECT_NEAR(b - t, 16, 1e-3);
    EXPECT_FLOAT_EQ(c.vertex[0].tex.u, 16.0f / 128.0f);
    EXPECT_FLOAT_EQ(c.vertex[0].tex.v, 8.0f / 32.0f);
    EXPECT_FLOAT_EQ(c.vertex[2].tex.u, 64.0f / 128.0f);
    EXPECT_FLOAT_EQ(c.vertex[2].tex.v, 24.0f / 32.0f);
    kl_render_tile_clear(buf, 2);
    static const TILE_CACHE zero{};
    EXPECT_EQ(std::memcmp(&buf->tc[2], &zero, sizeof zero), 0);
}

TEST_F(Tiles, ColouredCornersCarryTheColourEverywhere) {
    TILE_COLOR_TEX_CACHE c;
    const unsigned char rgba[4] = {1, 2, 3, 4};
    renderSetTileCoordinatesColor(&c, -0.5f, -0.25f, 0.5f, 0.25f, 0.0f, 0.0f, 1.0f, 1.0f, rgba);
    EXPECT_EQ(c.vertex[0].coord.x, -0.5f);
    EXPECT_EQ(c.vertex[0].coord.y, 0.25f);   // y2 is the top
    EXPECT_EQ(c.vertex[4].coord.y, -0.25f);  // y the bottom
    for (const COLOR_TEX_VERTEX &v : c.vertex)
        EXPECT_EQ(std::memcmp(v.col.rgba, rgba, 4), 0);
}

}  // namespace
