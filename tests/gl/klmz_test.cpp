// KLMZ maps loaded whole: each layer's tilesheet chosen from its own or the map's
// properties (with the map's animation), tilemaps placed at the layer offsets, camera
// moves, isometric row heights under a tile-size override, and failures that leave
// nothing behind. The maps come from the Tiled fixtures through tmx2klmz; the tileset
// images are written here into the working directory, where the file layer finds them.
#include "gl_support.h"
#include "image_fixture.h"
#include "kelvo.h"
#include "klmz.h"
#include "process.h"
#include "render_tilemap.h"
#include "test_support.h"
#include "tilemap.h"
#include "tilesheet.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using testsupport::buildDir;
using testsupport::pixel;
using testsupport::rgba;
using testsupport::sourceDir;
using testsupport::tempDir;
using testsupport::writeFile;
using testsupport::writeTilePng;

constexpr uint32_t RED = rgba(255, 0, 0, 255), GREEN = rgba(0, 255, 0, 255), BLUE = rgba(0, 0, 255, 255),
                   WHITE = rgba(255, 255, 255, 255);

class MapLoad : public testing::Test {
protected:
    std::string cwd;
    KELVO_MAP *map = nullptr;

    void SetUp() override {
        ASSERT_TRUE(testsupport::openWindow());
        cwd = tempDir() + "/cwd";
        std::filesystem::create_directories(cwd);
        ASSERT_EQ(chdir(cwd.c_str()), 0);
        ASSERT_TRUE(writeTilePng("tiles.png", 64, 16, 16, 16, {0, RED, GREEN, BLUE}));
        ASSERT_TRUE(writeTilePng("other.png", 128, 32, 32, 16, {0, WHITE, GREEN}));
        ASSERT_TRUE(writeTilePng("codes.png", 128, 128, 8, 8, {0, RED}));
        ASSERT_TRUE(writeTilePng("blocks.png", 256, 64, 64, 64, {0, RED, GREEN, BLUE}));
        ASSERT_TRUE(writeTilePng("anim.png", 16, 16, 16, 16, {WHITE}));
        writeFile(cwd + "/water.txt", "anim.png\nT\nF 0 1 100\nE\n");
        compile("ortho.tmx", "ortho.klmz");
        compile("iso.tmx", "iso.klmz");
    }
    void TearDown() override { map = kl_map_unload(map); }

    void compile(const char *tmx, const char *out) {
        ASSERT_EQ(testsupport::run({buildDir() + "/tools/tmx2klmz", sourceDir() + "/fixtures/data/" + tmx, out}).status,
                  0)
            << tmx;
    }

    KLMZ_LAYER &layer(unsigned int i) const { return reinterpret_cast<KLMZ_MAP *>(map)->layer[i]; }
    RENDER_TILEMAP *render(unsigned int i) const { return layer(i).tilemap->render; }
};

TEST_F(MapLoad, LayersTakeTheirOwnTilesetOverTheMaps) {
    map = kl_map_load("ortho.klmz");
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->layers, 3u);
    EXPECT_EQ(layer(0).ts->wsq, 16u);
    EXPECT_EQ(layer(0).ts->tiles, 4u);
    EXPECT_EQ(layer(0).ts->animation.tiles, 1) << "the map's animation goes with the map's tileset";
    EXPECT_EQ(layer(1).ts->wsq, 32u) << "the layer's own tileset";
    EXPECT_EQ(layer(1).ts->animation.tiles, 0);
    EXPECT_EQ(layer(2).ts->wsq, 8u);
    EXPECT_NE(layer(0).ts, layer(1).ts);

    // The cells live in the tilemaps, in host order, under mask and divisor 4095.
    KELVO_TILEMAP *tm = map->layer[2].tilemap;
    EXPECT_EQ(tm->w, 4);
    EXPECT_EQ(tm->h, 3);
    EXPECT_EQ(tm->data[0], 0x30u);
    EXPECT_EQ(tm->data[6], 0x51u);
    EXPECT_EQ(render(2)->mask, 4095u);
    EXPECT_EQ(render(2)->inv_div, 4095u);
}

TEST_F(MapLoad, CameraKeepsTheLayerOffsets) {
    map = kl_map_load("ortho.klmz");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(render(0)->cam_xi_c, 0);
    EXPECT_EQ(render(1)->cam_xi_c, -10) << "placed at its offsets after loading";
    EXPECT_EQ(render(1)->cam_yi_c, 4);
    kl_map_camera_move(map, 100, 0);
    EXPECT_EQ(map->cam_x, 100);
    EXPECT_EQ(render(0)->cam_xi_c, 100);
    EXPECT_EQ(render(1)->cam_xi_c, 90);
    EXPECT_EQ(render(1)->cam_yi_c, 4);
    EXPECT_EQ(render(2)->cam_xi_c, 100);
}

TEST_F(MapLoad, LayerTilesAreDrawnFromTheirSheet) {
    map = kl_map_load("ortho.klmz");
    ASSERT_NE(map, nullptr);
    kl_render_begin();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    renderTilemapRender(render(0));
    // Row 0 of the ground layer: empty, tile 1 (red), empty, tile 3 (blue).
    EXPECT_EQ(pixel(8, 8), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(pixel(24, 8), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(pixel(56, 8), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(pixel(40, 24), (std::array<int, 3>{0, 255, 0}));
    kl_render_end();
    kl_render_state_restore();
}

TEST_F(MapLoad, IsometricRowHeightFollowsATileHeightOverride) {
    map = kl_map_load("iso.klmz");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->isometric, 1u);
    EXPECT_EQ(render(0)->isometric, 1u);
    EXPECT_EQ(render(0)->r_h, 32u);
    EXPECT_EQ(layer(0).ts->hsq, 64u);
    map = kl_map_unload(map);

    map = kl_map_load_override("iso.klmz", -1, 32);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(render(0)->r_h, 16u);
    EXPECT_EQ(layer(0).ts->hsq, 32u);
    EXPECT_EQ(layer(0).ts->wsq, 64u);
}

TEST_F(MapLoad, OverrideOfTheWidthAlone) {
    map = kl_map_load_override("ortho.klmz", 16, 0);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->layer[1].tile_w, 16u);
    EXPECT_EQ(map->layer[1].tile_h, 16u);
    EXPECT_EQ(map->layer[2].tile_w, 16u);
    EXPECT_EQ(map->layer[2].tile_h, 8u);
    EXPECT_EQ(layer(2).ts->hsq, 8u);
}

TEST_F(MapLoad, MissingTilesetsFailTheLoad) {
    std::filesystem::remove("other.png");
    EXPECT_EQ(kl_map_load("ortho.klmz"), nullptr) << "a layer's image that cannot be loaded";
    ASSERT_TRUE(writeTilePng("other.png", 128, 32, 32, 16, {0, WHITE}));

    // A map with no "tileset" anywhere: the tool adds none when the map has no tilesets.
    writeFile(cwd + "/bare.tmx",
              "<?xml version=\"1.0\"?>\n<map orientation=\"orthogonal\" width=\"1\" height=\"1\" tilewidth=\"8\" "
              "tileheight=\"8\">\n <layer name=\"l\" width=\"1\" height=\"1\"><data "
              "encoding=\"csv\">0</data></layer>\n</map>\n");
    ASSERT_EQ(testsupport::run({buildDir() + "/tools/tmx2klmz", "bare.tmx", "bare.klmz"}).status, 0);
    EXPECT_EQ(kl_map_load("bare.klmz"), nullptr);

    // Nothing of the failed loads stays registered: the next load builds fresh sheets.
    map = kl_map_load("ortho.klmz");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(layer(0).ts->ref_count, 1u);
    EXPECT_EQ(layer(1).ts->ref_count, 1u);
}

}  // namespace
