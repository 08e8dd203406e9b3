// Tilemaps without a window: the visible window, rebuilds only on tile crossings, hidden and
// masked cells, negative and extreme cameras, the isometric geometry and rows, caches of
// small maps with tiny tiles, maps read from images.
#include "headless_test.h"
#include "image_fixture.h"
#include "isometric.h"
#include "kelvo.h"
#include "test_support.h"
#include "tilemap.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include <malloc.h>

namespace {

using testsupport::rgba;
using testsupport::tempDir;
using testsupport::writePng;

class Tilemaps : public testsupport::HeadlessTest {
protected:
    void TearDown() override {
        tilemapFree(map);
        renderTilesheetFree(sheet);
    }
    // An orthogonal map of w x h cells whose cell (x, y) holds tile x + 1 (mod the sheet).
    void makeMap(unsigned int tile, int w, int h, unsigned int inv_div = 0, unsigned int mask = 4095,
                 unsigned int iso = 0) {
        sheet = renderNewTilesheet(32, 32, tile, tile, 0);  // 1024 tiles
        ASSERT_NE(sheet, nullptr);
        map = tilemapNew(inv_div, sheet, mask, w, h, iso);
        ASSERT_NE(map, nullptr);
    }
    // The sheet tile a quad shows, found from its texture's top-left corner.
    unsigned int tileOf(const TILE_CACHE &c) const {
        unsigned int col = static_cast<unsigned int>(std::lround(c.vertex[0].tex.u / sheet->tile[1].r));
        unsigned int row = static_cast<unsigned int>(std::lround(c.vertex[0].tex.v / sheet->tile[32].s));
        return row * 32 + col;
    }
    TILESHEET *sheet = nullptr;
    TILEMAP_ENTRY *map = nullptr;
};

TEST_F(Tilemaps, OrthogonalWindowAndRebuilds) {
    makeMap(32, 100, 40);
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 100; x++)
            map->data[x + y * 100] = static_cast<unsigned int>(x + 1);
    RENDER_TILEMAP *r = map->render;
    renderTilemapForceRecalc(r);
    EXPECT_EQ(r->w, 27);
    EXPECT_EQ(r->h, 17);
    EXPECT_EQ(r->cache_used, 27 * 17);
    EXPECT_EQ(tileOf(r->cache[0]), 1u);
    EXPECT_EQ(tileOf(r->cache[17]), 2u) << "quads run column by column";

    std::vector<TILE_CACHE> before(r->cache, r->cache + r->cache_used);
    renderTilemapCameraMove(r, 31, 31);
    EXPECT_EQ(r->cam_xi, 0);
    EXPECT_EQ(r->cam_yi, 0);
    EXPECT_EQ(std::memcmp(before.data(), r->cache, before.size() * sizeof(TILE_CACHE)), 0) << "nothing rebuilt";
    EXPECT_FLOAT_EQ(r->cam_x, -31 * 2.0f / 800.0f);
    EXPECT_FLOAT_EQ(r->cam_y, 31 * 2.0f / 480.0f);

    renderTilemapCameraMove(r, 32, 0);
    EXPECT_EQ(r->cam_xi, 1);
    EXPECT_EQ(tileOf(r->cache[0]), 2u) << "the rebuild starts at column 1";
    EXPECT_FLOAT_EQ(r->cache[0].vertex[0].coord.x, -1.0f);
    EXPECT_FLOAT_EQ(r->cam_x, 0.0f);

    // Changing cells shows only after a rebuild.
    map->data[1] = 7;
    EXPECT_EQ(tileOf(r->cache[0]), 2u);
    renderTilemapForceRecalc(r);
    EXPECT_EQ(tileOf(r->cache[0]), 7u);
}

TEST_F(Tilemaps, HiddenAndMaskedCells) {
    struct Case {
        unsigned int value, inv_div;
        bool drawn;
        unsigned int tile;
    };
    const Case cases[] = {
        {0, 4095, false, 0},          {4095, 4095, false, 0},   {0, 0, true, 0},
        {0x12345, 4095, true, 0x345}, {1023, 4095, true, 1023}, {1024, 4095, false, 0},  // past the sheet
        {8190, 4095, false, 0},                                                          // 8190 & 4095 = 4095
    };
    for (const Case &c : cases) {
        sheet = renderNewTilesheet(32, 32, 32, 32, 0);
        map = tilemapNew(c.inv_div, sheet, 4095, 1, 1, 0);
        ASSERT_NE(map, nullptr);
        map->data[0] = c.value;
        renderTilemapForceRecalc(map->render);
        EXPECT_EQ(map->render->cache_used, c.drawn ? 1 : 0) << std::hex << c.value;
        if (c.drawn) {
            EXPECT_EQ(tileOf(map->render->cache[0]), c.tile) << std::hex << c.value;
        }
        map = tilemapFree(map);
        sheet = renderTilesheetFree(sheet);
    }
}

TEST_F(Tilemaps, CamerasOutsideTheMapBuildOnlyCellsInside) {
    makeMap(32, 10, 5);
    for (unsigned int &cell : std::span(map->data, 50))
        cell = 3;
    RENDER_TILEMAP *r = map->render;
    renderTilemapCameraMove(r, -100, -40);  // tile (-4, -2), 28 and 8 pixels into it
    EXPECT_EQ(r->cam_xi, -4);
    EXPECT_EQ(r->cam_yi, -2);
    EXPECT_FLOAT_EQ(r->cam_x, -28 * 2.0f / 800.0f);
    EXPECT_FLOAT_EQ(r->cam_y, 24 * 2.0f / 480.0f);
    EXPECT_EQ(r->cache_used, 50);
    // The first quad is map cell (0, 0), four columns and two rows into the view.
    EXPECT_FLOAT_EQ(r->cache[0].vertex[0].coord.x, 4 * 32 * 2.0f / 800.0f - 1.0f);
    EXPECT_FLOAT_EQ(r->cache[0].vertex[0].coord.y, 1.0f - 2 * 32 * 2.0f / 480.0f);
    renderTilemapCameraMove(r, 10000, 10000);
    EXPECT_EQ(r->cache_used, 0);
}

TEST_F(Tilemaps, IsometricConversions) {
    int sx = 0, sy = 0, x = 0, y = 0;
    isometricToScreen(3, 1, &sx, &sy, 64, 32, 0, 0);
    EXPECT_EQ(sx, 64);
    EXPECT_EQ(sy, 64);
    isometricFromScreen(64, 64, &x, &y, 64, 32, 0, 0);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 1);
    isometricFromScreen(-64, 0, &x, &y, 64, 32, 0, 0);  // truncation towards zero
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, 1);
    isometricFromScreen(5, 5, &x, &y, 1, 1, 0, 0);  // a grid too small to divide by
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST_F(Tilemaps, IsometricRowsStandOnTheirBottoms) {
    makeMap(64, 12, 12, 0, 4095, 32);
    for (unsigned int &cell : std::span(map->data, 144))
        cell = 5;
    RENDER_TILEMAP *r = map->render;
    renderTilemapForceRecalc(r);
    EXPECT_EQ(r->isometric, 1u);
    EXPECT_EQ(r->w, 800 / 64 + 4);
    EXPECT_EQ(r->h, (480 / 32 + 64 / 32) * 2 + 3);
    ASSERT_GT(r->cache_used, 0);
    unsigned int sum = 0;
    for (int i = 0; i < r->h; i++) {
        EXPECT_LE(r->tile_row[i], static_cast<unsigned int>(r->w));
        sum += r->tile_row[i];
    }
    EXPECT_EQ(sum, static_cast<unsigned int>(r->cache_used));
    const float h_p = sheet->tile[5].h_p, x_step = 64 * 2.0f / 800.0f;
    for (int q = 0; q < r->cache_used; q++) {
        const TILE_CACHE &c = r->cache[q];
        EXPECT_NEAR(c.vertex[0].coord.y - c.vertex[2].coord.y, h_p, 1e-5) << q;
        EXPECT_NEAR(c.vertex[1].coord.x - c.vertex[0].coord.x, x_step, 1e-5) << q;
    }
    // Cell (0, 0) stands with its reference point half a tile right of the quad's left edge.
    const TILE_CACHE &first = r->cache[0];
    EXPECT_NEAR(first.vertex[0].coord.x + x_step / 2, -1.0f, 1e-5) << "cell (0, 0) is at world x 0";
    // A camera far away builds nothing and does not overrun.
    renderTilemapCameraMove(r, -5000, -5000);
    EXPECT_EQ(r->cache_used, 0);
    renderTilemapCameraMove(r, 300, 150);
    EXPECT_LE(r->cache_used, r->w * r->h);
}

// Where the quads of a small map of one-pixel-wide tiles must land, cell by cell, whatever the
// window: an orthogonal cell at its column and row from the camera tile, an isometric cell
// centred on its reference point and standing on its row's bottom, one row below it.
struct TinyCase {
    const char *name;
    unsigned int tile_w, tile_h, iso;  // iso: the row height, 0 for an orthogonal map
    int cam_x, cam_y;
};

void PrintTo(const TinyCase &c, std::ostream *os) {
    *os << c.name;
}

class TinyTiles : public Tilemaps, public testing::WithParamInterface<TinyCase> {
protected:
    static void expectOrthogonalQuad(const RENDER_TILEMAP *r, const TILE_CACHE &c, int x, int y) {
        const TILESHEET *ts = r->ts;
        EXPECT_FLOAT_EQ(c.vertex[0].coord.x, ts->sw * static_cast<float>(x - r->cam_xi) - 1.0f) << x << "," << y;
        EXPECT_FLOAT_EQ(c.vertex[0].coord.y, 1.0f - ts->sh * static_cast<float>(y - r->cam_yi)) << x << "," << y;
    }
    static void expectIsometricQuad(const RENDER_TILEMAP *r, const TILE_CACHE &c, int x, int y) {
        const TILESHEET *ts = r->ts;
        long long hw = ts->wsq / 2, hr = r->r_h / 2;
        float centre = (c.vertex[0].coord.x + c.vertex[1].coord.x) / 2;
        EXPECT_NEAR(centre, ts->swgran * static_cast<float>(hw * (x - y) - r->cam_xp) - 1.0f, 1e-5) << x << "," << y;
        EXPECT_NEAR(c.vertex[2].coord.y, 1.0f - ts->shgran * static_cast<float>(hr * (x + y) + r->r_h - r->cam_yp),
                    1e-5)
            << x << "," << y;
    }
};

TEST_P(TinyTiles, SmallMapKeepsASmallCacheAndDrawsEveryCell) {
    const TinyCase &c = GetParam();
    constexpr int W = 4, H = 3;
    sheet = renderNewTilesheet(32, 32, c.tile_w, c.tile_h, 0);
    ASSERT_NE(sheet, nullptr);
    map = tilemapNew(0, sheet, 4095, W, H, c.iso);
    ASSERT_NE(map, nullptr);
    for (int i = 0; i < W * H; i++)
        map->data[i] = static_cast<unsigned int>(i + 1);  // cell (x, y) shows tile 1 + x + y * W
    RENDER_TILEMAP *r = map->render;
    // At most one quad per cell could ever be shown; the window alone would ask for megabytes.
    EXPECT_GT(static_cast<size_t>(r->w) * r->h, 10000u);
    EXPECT_LE(malloc_usable_size(r->cache), 2 * W * H * sizeof(TILE_CACHE));

    renderTilemapCameraMove(r, c.cam_x, c.cam_y);
    renderTilemapForceRecalc(r);
    ASSERT_EQ(r->cache_used, W * H) << "the whole map is in view";
    std::vector<bool> seen(W * H);
    for (int q = 0; q < r->cache_used; q++) {
        unsigned int cell = tileOf(r->cache[q]) - 1;
        ASSERT_LT(cell, static_cast<unsigned int>(W * H)) << q;
        EXPECT_FALSE(seen[cell]) << "cell " << cell << " drawn twice";
        seen[cell] = true;
        int x = static_cast<int>(cell) % W, y = static_cast<int>(cell) / W;
        if (c.iso)
            expectIsometricQuad(r, r->cache[q], x, y);
        else
            expectOrthogonalQuad(r, r->cache[q], x, y);
    }
}

const TinyCase tiny_cases[] = {
    {"Orthogonal", 1, 1, 0, 0, 0},
    {"OrthogonalMapInsideTheWindow", 1, 1, 0, -300, -200},
    {"OrthogonalWideTiles", 1, 5, 0, -7, -11},
    {"Isometric", 2, 2, 2, -300, -200},
    {"IsometricTallTiles", 2, 6, 2, -301, -199},
};
INSTANTIATE_TEST_SUITE_P(Tilemaps, TinyTiles, testing::ValuesIn(tiny_cases),
                         [](const testing::TestParamInfo<TinyCase> &info) { return std::string(info.param.name); });

// Cameras at the very ends of the int range: the tile under the camera and the sub-tile
// translation are still the floor quotient and remainder, and a map far away builds nothing.
TEST_F(Tilemaps, CamerasAtTheEndsOfTheIntRange) {
    struct Case {
        unsigned int tile, iso;
        int cam_x, cam_y;
    };
    const Case cases[] = {
        {3, 0, INT_MIN, INT_MIN},   {3, 0, INT_MAX, INT_MAX},   {3, 0, INT_MIN + 1, INT_MAX - 1},
        {32, 0, INT_MIN, INT_MAX},  {3, 3, INT_MIN, INT_MIN},   {3, 3, INT_MAX, INT_MAX},
        {64, 32, INT_MIN, INT_MAX}, {64, 32, INT_MAX, INT_MIN}, {5, 3, INT_MIN + 2, INT_MIN + 1},
    };
    for (const Case &c : cases) {
        sheet = renderNewTilesheet(32, 32, c.tile, c.tile, 0);
        ASSERT_NE(sheet, nullptr);
        map = tilemapNew(0, sheet, 4095, 8, 8, c.iso);
        ASSERT_NE(map, nullptr);
        for (unsigned int &cell : std::span(map->data, 64))
            cell = 1;
        RENDER_TILEMAP *r = map->render;
        long long W = c.tile, R = c.iso ? c.iso : c.tile;
        long long mod_x = ((c.cam_x % W) + W) % W, mod_y = ((c.cam_y % R) + R) % R;
        std::string where = std::to_string(c.tile) + "/" + std::to_string(c.iso) + " at " + std::to_string(c.cam_x) +
                            "," + std::to_string(c.cam_y);
        renderTilemapCameraMove(r, c.cam_x, c.cam_y);
        EXPECT_EQ(r->cam_xi, (c.cam_x - mod_x) / W) << where;
        EXPECT_EQ(r->cam_yi, (c.cam_y - mod_y) / R) << where;
        EXPECT_FLOAT_EQ(r->cam_x, -sheet->swgran * static_cast<float>(mod_x)) << where;
        EXPECT_FLOAT_EQ(r->cam_y, sheet->shgran * static_cast<float>(mod_y)) << where;
        if (c.iso) {
            EXPECT_EQ(r->cam_xp, c.cam_x - mod_x) << where;
            EXPECT_EQ(r->cam_yp, c.cam_y - mod_y) << where;
        }
        EXPECT_EQ(r->cache_used, 0) << where;
        renderTilemapFixSprites(r);  // the sprite rows start from the same cell as the tiles
        renderTilemapCameraMove(r, 0, 0);
        EXPECT_GT(r->cache_used, 0) << where << ", then back at the origin";
        map = tilemapFree(map);
        sheet = renderTilesheetFree(sheet);
    }
}

// Isometric grid products stay inside 64 bits for rows up to 2^30 pixels high; higher rows
// make no renderer at all.
TEST_F(Tilemaps, IsometricRowsTallerThanTheGridAllowsAreRefused) {
    sheet = renderNewTilesheet(4, 4, 64, 32, 0);
    ASSERT_NE(sheet, nullptr);
    map = tilemapNew(0, sheet, 4095, 4, 4, (1u << 30) + 1);
    EXPECT_EQ(map, nullptr);
    map = tilemapNew(0, sheet, 4095, 4, 4, 1u << 30);
    ASSERT_NE(map, nullptr);
    renderTilemapCameraMove(map->render, INT_MIN, INT_MIN);
    EXPECT_EQ(map->render->cam_yp, -(1LL << 31));
    renderTilemapCameraMove(map->render, INT_MAX, INT_MAX);
    EXPECT_EQ(map->render->cam_yp, 1LL << 30);
}

TEST_F(Tilemaps, MapFromAnImage) {
    std::string p = tempDir() + "/cells.png";
    ASSERT_TRUE(writePng(p, 2, 1, {rgba(0x1F, 0x2F, 0x3F, 0x4F), rgba(0xFF, 0, 0, 0)}));
    sheet = renderNewTilesheet(4, 4, 32, 32, 0);
    map = tilemapLoad(p.c_str(), 0, sheet, 4095, 0);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->w, 2);
    EXPECT_EQ(map->h, 1);
    EXPECT_EQ(map->data[0], 0x4321u);
    EXPECT_EQ(map->data[1], 0x000Fu);
    testing::internal::CaptureStderr();
    EXPECT_EQ(tilemapLoad((tempDir() + "/none.png").c_str(), 0, sheet, 4095, 0), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(tilemapNew(0, nullptr, 4095, 4, 4, 0), nullptr);
    EXPECT_EQ(tilemapNew(0, sheet, 4095, -1, 4, 0), nullptr);
    EXPECT_EQ(tilemapFree(nullptr), nullptr);
}

}  // namespace
