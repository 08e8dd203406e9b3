// Render buffers, tilesheets and tilemaps drawn into the real window and read back from the
// back buffer: lines, points, rectangles, tinted tiles of a loaded PNG, the camera offset,
// scrolling tilemaps, animated tiles and alpha sheets.
#include "gl_support.h"
#include "image_fixture.h"
#include "kelvo.h"
#include "test_support.h"
#include "tilemap.h"

#include <gtest/gtest.h>

namespace {

using testsupport::pixel;
using testsupport::rgba;
using testsupport::tempDir;
using testsupport::writeFile;
using testsupport::writeTilePng;
using Rgb = std::array<int, 3>;

// Expected read-backs for an untouched background and for untinted white drawing; pixel() results
// are compared with them channel by channel.
const Rgb BLACK{0, 0, 0}, WHITE_RGB{255, 255, 255};

// The channels must sum to more than 300 of 765, so grey 101 passes and grey 100 does not. A pure
// red pixel sums to 255 and fails, so the check suits only drawing under a light tint.
bool lit(const Rgb &c) {
    return c[0] + c[1] + c[2] > 300;
}

// Each test body runs inside a frame that SetUp opens and TearDown closes, so a test can draw and
// read back at once. A test that needs kl_loop has to end the frame itself and begin another
// before it returns.
class Drawing : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::openWindow());
        // Offset, tint and blending outlive a test: the rectangle test leaves a green tint and the
        // camera test an offset of (50, 20). Without these resets, results would depend on the
        // order of the tests.
        kl_render_offset(0, 0);
        kl_render_tint(255, 255, 255, 255);
        kl_render_blend_disable();
        videoClearScreen();
        kl_render_begin();
    }
    void TearDown() override { kl_render_end(); }
    static std::string path(const std::string &name) { return tempDir() + "/" + name; }
};

TEST_F(Drawing, LineAcrossTheWindowLightsTheDiagonal) {
    KELVO_LINE *line = kl_render_line_new(10, 1);
    kl_render_line_move(line, 0, 0, 0, 800, 480);
    kl_render_line_draw(line, -1);  // the other nine lines are degenerate and show nothing
    for (int x : {100, 250, 400, 550, 700}) {
        // The window's slope is 480 / 800, so x = 250 gives y = 150. Each x in the list divides
        // exactly, and the lowest background check, 420 + 40 = 460, is still inside the window.
        int y = x * 480 / 800;
        // A line one pixel wide may be rasterised into a neighbouring row, so one row of slack is
        // allowed on either side.
        bool on = lit(pixel(x, y)) || lit(pixel(x, y - 1)) || lit(pixel(x, y + 1));
        EXPECT_TRUE(on) << "diagonal at " << x << ", " << y;
        EXPECT_EQ(pixel(x, y + 40), BLACK) << "off the diagonal below " << x;
    }
    EXPECT_EQ(pixel(400, 100), BLACK);
    kl_render_line_free(line);
}

TEST_F(Drawing, PointNeverMovedDrawsAtTheCentre) {
    KELVO_POINT *point = kl_render_point_new(1, 3);
    kl_render_point_draw(point, -1);
    // The centre of an 800 x 480 window lies on the corner between pixels, hence the two
    // candidates diagonally across it.
    EXPECT_TRUE(lit(pixel(400, 240)) || lit(pixel(399, 239))) << "the unmoved point sits at GL (0, 0)";
    EXPECT_EQ(pixel(300, 240), BLACK);
    kl_render_point_move(point, 0, 100, 50);
    // The first drawing has to go, or the check that (400, 240) is black after the move would
    // still find it.
    videoClearScreen();
    kl_render_point_draw(point, 1);
    EXPECT_TRUE(lit(pixel(100, 50)));
    EXPECT_EQ(pixel(400, 240), BLACK);
    kl_render_point_free(point);
}

TEST_F(Drawing, RectangleWithSwappedCornersFillsItsArea) {
    KELVO_RECT *rect = kl_render_rect_new(2);
    // The corners come as right-bottom, then left-top, and cover x 100 to 300 and y 50 to 200. The
    // probes below sit 5 pixels inside two opposite corners and 10 pixels outside the right and
    // bottom edges.
    kl_render_rect_move(rect, 0, 300, 200, 100, 50);
    kl_render_tint(0, 255, 0, 255);
    kl_render_rect_draw(rect, 99);  // clamped to the two rectangles; the second is degenerate
    EXPECT_EQ(pixel(200, 120), (Rgb{0, 255, 0}));
    EXPECT_EQ(pixel(105, 55), (Rgb{0, 255, 0}));
    EXPECT_EQ(pixel(295, 195), (Rgb{0, 255, 0}));
    EXPECT_EQ(pixel(310, 120), BLACK);
    EXPECT_EQ(pixel(200, 210), BLACK);
    // Texturing is back on after the untextured draw.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    kl_render_rect_free(rect);
}

TEST_F(Drawing, CameraOffsetShiftsWhatIsDrawn) {
    KELVO_RECT *rect = kl_render_rect_new(1);
    kl_render_rect_move(rect, 0, 100, 100, 120, 120);
    // Set after the rectangle's coordinates were stored, so the shift has to take effect at
    // drawing time. The square lands on x 50 to 70 and y 80 to 100, which leaves (110, 110) empty.
    kl_render_offset(50, 20);
    kl_render_rect_draw(rect, 1);
    EXPECT_EQ(pixel(60, 90), WHITE_RGB) << "scene (110, 110) drawn at (60, 90)";
    EXPECT_EQ(pixel(110, 110), BLACK);
    kl_render_rect_free(rect);
}

TEST_F(Drawing, CircleOutlineIsDrawn) {
    KELVO_LINE *circle = kl_render_circle_new(36, 2);
    kl_render_circle_move(circle, 400, 240, 100);
    kl_render_circle_draw(circle);
    int lit_count = 0;
    for (int dx = -2; dx <= 2; dx++)
        lit_count += lit(pixel(500 + dx, 240)) + lit(pixel(300 + dx, 240)) + lit(pixel(400, 340 + dx));
    // Fifteen pixels are sampled, five across the outline at each of its right, left and bottom
    // crossings, because the exact column or row it lights may vary.
    EXPECT_GE(lit_count, 3);
    EXPECT_EQ(pixel(400, 240), BLACK) << "an outline, not a disc";
    kl_render_circle_free(circle);
}

TEST_F(Drawing, TileOfALoadedPngWithTint) {
    std::string p = path("tiles.png");
    ASSERT_TRUE(writeTilePng(p, 64, 32, 32, 32, {rgba(255, 0, 0, 255), rgba(255, 255, 255, 255)}));
    void *sheet = kl_render_tilesheet_load(p.c_str(), 32, 32, 0);
    ASSERT_NE(sheet, nullptr);
    kl_render_tilesheet_scale_algorithm(sheet, 1);
    void *buf = kl_render_tile_new(2, sheet);
    kl_render_tile_init(buf, 0, 1, 100, 100);  // the white tile
    kl_render_tile_init(buf, 1, 0, 200, 100);  // the red tile
    // The tint multiplies the texture: white becomes (255, 128, 0), while red stays (255, 0, 0)
    // because its green and blue are already zero. Only the white tile can therefore show that the
    // tint works.
    kl_render_tint(255, 128, 0, 255);
    kl_render_tile_draw(buf, -1);
    Rgb tinted = pixel(116, 116);
    EXPECT_EQ(tinted[0], 255);
    EXPECT_NEAR(tinted[1], 128, 1);
    EXPECT_EQ(tinted[2], 0);
    EXPECT_EQ(pixel(216, 116), (Rgb{255, 0, 0}));
    EXPECT_EQ(pixel(150, 116), BLACK);
    // A blit draws at once.
    kl_render_tint(255, 255, 255, 255);
    kl_render_tile_blit(sheet, 0, 300, 300);
    kl_render_tile_blit(sheet, 2, 400, 300);  // past the sheet: nothing
    EXPECT_EQ(pixel(316, 316), (Rgb{255, 0, 0}));
    EXPECT_EQ(pixel(416, 316), BLACK);
    kl_render_tile_free(buf);
    kl_render_tilesheet_free(sheet);
}

TEST_F(Drawing, PartialUploadShowsInTheTile) {
    void *sheet = kl_render_tilesheet_new(1, 1, 16, 16, 0);
    std::vector<uint32_t> blue(16 * 16, rgba(0, 0, 255, 255));
    kl_render_tilesheet_update(sheet, 0, 0, 16, 16, blue.data());
    std::vector<uint32_t> yellow(8 * 8, rgba(255, 255, 0, 255));
    // Covers texels 8 to 15 both ways, the lower right quarter. Blue at (3, 3) then shows that the
    // rest of the earlier upload survived.
    kl_render_tilesheet_update(sheet, 8, 8, 8, 8, yellow.data());
    kl_render_tilesheet_update(sheet, 12, 12, 8, 8, yellow.data());  // reaches past the texture: refused
    kl_render_tilesheet_scale_algorithm(sheet, 1);
    kl_render_tile_blit(sheet, 0, 0, 0);
    EXPECT_EQ(pixel(3, 3), (Rgb{0, 0, 255}));
    EXPECT_EQ(pixel(12, 12), (Rgb{255, 255, 0}));
    kl_render_tilesheet_free(sheet);
}

TEST_F(Drawing, AlphaSheetKeepsTheImagesAlpha) {
    std::string p = path("alpha.png");
    // Both tiles are black and differ only in alpha, so any magenta read back must come from the
    // tint and not from the image.
    ASSERT_TRUE(writeTilePng(p, 32, 16, 16, 16, {rgba(0, 0, 0, 255), rgba(0, 0, 0, 0)}));
    void *sheet = kl_render_tilesheet_load(p.c_str(), 16, 16, KELVO_PFORMAT_ALPHA);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(static_cast<TILESHEET *>(sheet)->format, unsigned(KELVO_PFORMAT_ALPHA));
    kl_render_blend_enable();
    kl_render_tint(255, 0, 255, 255);
    kl_render_tile_blit(sheet, 0, 100, 100);
    kl_render_tile_blit(sheet, 1, 200, 100);
    EXPECT_EQ(pixel(108, 108), (Rgb{255, 0, 255})) << "an opaque pixel takes the tint's colour";
    EXPECT_EQ(pixel(208, 108), BLACK) << "a transparent pixel leaves the background";
    kl_render_blend_disable();
    kl_render_tilesheet_free(sheet);
}

TEST_F(Drawing, TilemapScrollsWithItsCamera) {
    // Tile 1 red, tile 2 green; the map's columns alternate between them.
    std::string p = path("map_tiles.png");
    ASSERT_TRUE(writeTilePng(p, 64, 16, 16, 16, {rgba(0, 0, 0, 255), rgba(255, 0, 0, 255), rgba(0, 255, 0, 255)}));
    auto *sheet = static_cast<TILESHEET *>(kl_render_tilesheet_load(p.c_str(), 16, 16, 0));
    kl_render_tilesheet_scale_algorithm(sheet, 1);
    TILEMAP_ENTRY *map = tilemapNew(0, sheet, 4095, 100, 40, 0);
    ASSERT_NE(map, nullptr);
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 100; x++)
            map->data[x + y * 100] = 1 + (x % 2);
    // The cells were written straight into the map's data, so the renderer is told to recalculate
    // before it draws.
    renderTilemapForceRecalc(map->render);
    renderTilemapRender(map->render);
    EXPECT_EQ(pixel(8, 8), (Rgb{255, 0, 0}));
    EXPECT_EQ(pixel(24, 8), (Rgb{0, 255, 0}));
    // Eight pixels inside a tile: a translation only.
    videoClearScreen();
    // Screen x 4 now shows world x 12, still column 0, and screen x 12 shows world x 20, column 1.
    renderTilemapCameraMove(map->render, 8, 0);
    renderTilemapRender(map->render);
    EXPECT_EQ(pixel(4, 8), (Rgb{255, 0, 0}));
    EXPECT_EQ(pixel(12, 8), (Rgb{0, 255, 0}));
    // A whole tile and more: a rebuild.
    videoClearScreen();
    // The position is absolute, not added to the earlier 8. The corner probe at x 790 reads world
    // x 810, column 50, which is even and so red; an added 28 would give column 51, green.
    renderTilemapCameraMove(map->render, 20, 16);
    renderTilemapRender(map->render);
    EXPECT_EQ(pixel(6, 8), (Rgb{0, 255, 0})) << "world x 26 is column 1";
    EXPECT_EQ(pixel(14, 8), (Rgb{255, 0, 0})) << "world x 34 is column 2";
    EXPECT_EQ(pixel(790, 470), (Rgb{255, 0, 0})) << "the view is covered to its corner";
    kl_render_state_restore();
    tilemapFree(map);
    kl_render_tilesheet_free(sheet);
}

TEST_F(Drawing, AnimatedTileChangesAfterItsFrameTime) {
    std::string sheet_png = path("anim_sheet.png"), frames_png = path("anim_frames.png");
    ASSERT_TRUE(writeTilePng(sheet_png, 32, 16, 16, 16, {rgba(255, 255, 255, 255), rgba(0, 0, 255, 255)}));
    ASSERT_TRUE(writeTilePng(frames_png, 32, 16, 16, 16, {rgba(255, 0, 0, 255), rgba(0, 255, 0, 255)}));
    // One T block with two F lines animates tile 0 alone: blocks 0 and 1 of the frames image, 100
    // ms each.
    writeFile(path("anim.txt"), frames_png + "\nT\nF 0 0 100\nF 1 0 100\nE\n");
    void *sheet = kl_render_tilesheet_load(sheet_png.c_str(), 16, 16, 0);
    ASSERT_NE(sheet, nullptr);
    kl_render_tilesheet_scale_algorithm(sheet, 1);
    ASSERT_EQ(kl_render_tilesheet_animation_apply(sheet, path("anim.txt").c_str()), 0);
    kl_render_tile_blit(sheet, 0, 0, 0);
    EXPECT_EQ(pixel(8, 8), WHITE_RGB) << "the sheet's own tile until the first change";
    // 16 ms steps: the 100 ms frame changes on the seventh.
    for (int step = 1; step <= 7; step++) {
        // Six steps make 96 ms, short of the 100 ms frame, and the seventh makes 112. The tile
        // goes from its own white straight to green, since red is frame 0, whose time has just run
        // out.
        renderTilesheetAnimateBy(static_cast<TILESHEET *>(sheet), 16);
        kl_render_tile_blit(sheet, 0, 0, 0);
        if (step < 7) {
            ASSERT_EQ(pixel(8, 8), WHITE_RGB) << "step " << step;
        }
    }
    EXPECT_EQ(pixel(8, 8), (Rgb{0, 255, 0})) << "frame 1 (block 1) after 112 ms";
    EXPECT_EQ(pixel(24, 8), BLACK);
    // Real frames: kl_loop steps every registered sheet by the time the frames take.
    const TS_TILE &tile = static_cast<TILESHEET *>(sheet)->animation.tile[0];
    // Both fields are compared because a short frame may only reduce the time left without
    // changing the picture.
    const std::pair<unsigned int, unsigned int> before{tile.frame_at, tile.time_rest};
    auto now = [&tile] { return std::pair<unsigned int, unsigned int>{tile.frame_at, tile.time_rest}; };
    // kl_loop runs between frames, so the one opened by SetUp is closed here and a new one begun
    // after the loop, which TearDown then ends.
    kl_render_end();
    unsigned int start = kl_time_get();
    do
        kl_loop();
    while (now() == before && kl_time_get() - start < 2000);
    kl_render_begin();
    EXPECT_NE(now(), before) << "the frames moved the animation on";
    kl_render_tile_blit(sheet, 0, 0, 0);
    // How long the real frames took is unknown, so the expected colour follows whichever frame the
    // tile has reached.
    EXPECT_EQ(pixel(8, 8), tile.frame_at == 0 ? (Rgb{255, 0, 0}) : (Rgb{0, 255, 0}));
    kl_render_tile_blit(sheet, 1, 16, 0);
    EXPECT_EQ(pixel(24, 8), (Rgb{0, 0, 255})) << "other tiles keep their pixels";
    kl_render_tilesheet_free(sheet);
}

}  // namespace
