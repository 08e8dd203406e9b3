// The level build from code layers made in memory: drawn and collision segments of each line
// kind, sections, the camera's stop, power-ups, the terrain tests, enemies, and hostile
// levels (unknown codes, lines without an end, levels over every limit). The section
// buffers are real line buffers, read back against the render module's own conversion.
#include "enemy.h"
#include "game.h"
#include "headless_test.h"
#include "kelvo.h"
#include "map.h"
#include "model_support.h"
#include "player.h"
#include "quorvane.h"
#include "render.h"
#include "render_buffers.h"
#include "shapeloader.h"
#include "shapesprite.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A level of code layers, layer 0 for objects and the others for terrain.
struct Level {
    std::vector<std::vector<unsigned int>> cells;
    std::vector<KELVO_TILEMAP> tilemaps;
    std::vector<KELVO_MAP_LAYER> layers;
    KELVO_MAP map{};

    Level(int w, int h, int terrain_layers = 1) {
        for (int l = 0; l <= terrain_layers; l++)
            add_layer(w, h);
    }
    void add_layer(int w, int h) {
        cells.emplace_back(static_cast<size_t>(w) * static_cast<size_t>(h), 0u);
        tilemaps.push_back(KELVO_TILEMAP{w, h, nullptr, nullptr});
    }
    void set(unsigned int layer, int x, int y, unsigned int code) {
        cells[layer][static_cast<size_t>(y) * static_cast<size_t>(tilemaps[layer].w) + static_cast<size_t>(x)] = code;
    }
    // Installs the level in slot 0 and starts a new game on it, as the menu does; the
    // level must outlive the build's use.
    int load() {
        layers.clear();
        for (size_t l = 0; l < cells.size(); l++) {
            tilemaps[l].data = cells[l].data();
            KELVO_MAP_LAYER layer{};
            layer.tilemap = &tilemaps[l];
            layers.push_back(layer);
        }
        map.layer = layers.data();
        map.layers = static_cast<unsigned int>(layers.size());
        map_level_set(0, &map);
        return game_begin();
    }
};

class Map : public testsupport::HeadlessTest {
protected:
    static void SetUpTestSuite() {
        ASSERT_NO_FATAL_FAILURE(HeadlessTest::SetUpTestSuite());
        kelvo->render_params = RENDER_PARAMS{0, 0, 0, 0};
        testsupport::useSquareModels();  // models for everything: an 8 x 8 square
    }
    void TearDown() override {
        game_end();
        map_level_set(0, nullptr);
    }
};

struct Drawn {
    LINE drawn, collision;
};

void expect_drawn(int section, unsigned int i, const LINE &drawn) {
    auto *buf = static_cast<KELVO_RENDER_LINE_BUFFER *>(map_section_buffer(section));
    ASSERT_NE(buf, nullptr);
    LINE_CACHE expected;
    renderLineCalc(&expected, drawn.x1, drawn.y1, drawn.x2, drawn.y2);
    EXPECT_FLOAT_EQ(buf->lc[i].x1, expected.x1);
    EXPECT_FLOAT_EQ(buf->lc[i].y1, expected.y1);
    EXPECT_FLOAT_EQ(buf->lc[i].x2, expected.x2);
    EXPECT_FLOAT_EQ(buf->lc[i].y2, expected.y2);
}

void expect_line(const LINE *got, const LINE &want) {
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->x1, want.x1);
    EXPECT_EQ(got->y1, want.y1);
    EXPECT_EQ(got->x2, want.x2);
    EXPECT_EQ(got->y2, want.y2);
}

TEST_F(Map, EachLineKindGivesItsDrawnAndCollisionSegment) {
    struct Case {
        unsigned int start;
        int sx, sy, ex, ey;
        LINE drawn, collision;
        int right, left;  // slope reported moving right, and moving left (or standing)
    };
    const Case cases[] = {
        {0x90, 4, 10, 4, 6, {32, 88, 32, 56}, {32, 80, 32, 56}, MAP_SLOPE_VERTICAL, MAP_SLOPE_VERTICAL},
        {0x91, 2, 10, 5, 10, {24, 88, 48, 88}, {16, 80, 48, 80}, MAP_SLOPE_NONE, MAP_SLOPE_NONE},
        {0x92, 0, 10, 1, 9, {8, 88, 16, 80}, {0, 80, 16, 80}, MAP_SLOPE_NONE, MAP_SLOPE_NONE},
        {0x92, 1, 10, 4, 7, {16, 88, 40, 64}, {8, 80, 40, 64}, MAP_SLOPE_UP, MAP_SLOPE_DOWN},
        {0x93, 3, 5, 6, 8, {32, 48, 56, 72}, {24, 40, 56, 72}, MAP_SLOPE_DOWN, MAP_SLOPE_UP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "start code 0x" << std::hex << c.start << " at " << std::dec << c.sx << ", "
                                        << c.sy);
        Level level(16, 16);
        level.set(1, c.sx, c.sy, c.start);
        level.set(1, c.ex, c.ey, c.start + 0x10);
        ASSERT_EQ(level.load(), 1);
        ASSERT_EQ(map_section_lines(0), 1u);
        expect_line(map_section_line(0, 0), c.collision);
        expect_drawn(0, 0, c.drawn);
        EXPECT_EQ(map_slope_direction(1, 0, 0), c.right);
        EXPECT_EQ(map_slope_direction(-1, 0, 0), c.left);
        EXPECT_EQ(map_slope_direction(0, 0, 0), c.left);
    }
}

TEST_F(Map, ALineEndsAtTheNearestEndCodeInItsLayer) {
    Level level(40, 8, 2);
    level.set(1, 1, 2, 0x91);
    level.set(1, 4, 2, 0xA1);  // nearest
    level.set(1, 9, 2, 0xA1);
    level.set(1, 5, 2, 0xA2);  // another kind's end: not this line's
    level.set(2, 2, 2, 0xA1);  // another layer: not this line's
    ASSERT_EQ(level.load(), 1);
    ASSERT_EQ(map_section_lines(0), 1u);
    expect_line(map_section_line(0, 0), LINE{8, 16, 40, 16});
}

TEST_F(Map, SegmentsAreStoredInTheOrderTheirStartCellsAreMet) {
    Level level(48, 16, 2);
    level.set(2, 3, 1, 0x91);  // column 3, layer 2
    level.set(2, 6, 1, 0xA1);
    level.set(1, 3, 5, 0x91);  // column 3, lower row: after the row above
    level.set(1, 7, 5, 0xA1);
    level.set(1, 1, 9, 0x91);  // column 1: first
    level.set(1, 2, 9, 0xA1);
    level.set(1, 20, 9, 0x91);  // column 20: section 1
    level.set(1, 22, 9, 0xA1);
    ASSERT_EQ(level.load(), 1);
    EXPECT_EQ(map_last_section(), 2);
    ASSERT_EQ(map_section_lines(0), 3u);
    EXPECT_EQ(map_section_line(0, 0)->x1, 8);
    EXPECT_EQ(map_section_line(0, 1)->y1, 8);
    EXPECT_EQ(map_section_line(0, 2)->y1, 40);
    ASSERT_EQ(map_section_lines(1), 1u);
    EXPECT_EQ(map_section_line(1, 0)->x1, 160);
    EXPECT_EQ(map_section_lines(2), 0u);
}

TEST_F(Map, ALongLineIsFeltOnlyFromTheSectionOfItsStartCell) {
    Level level(64, 32);
    level.set(1, 2, 20, 0x91);  // pixels 16 to 328, colliding at y 160
    level.set(1, 40, 20, 0xA1);
    ASSERT_EQ(level.load(), 1);
    EXPECT_EQ(map_section_lines(0), 1u);
    EXPECT_EQ(map_section_lines(1), 0u);
    expect_drawn(0, 0, LINE{24, 168, 328, 168});
    int post[4] = {0, -10, 0, 10};                 // a vertical post 20 pixels high, one segment
    int wide[6] = {0, -5, 20, 5, 0, -5};           // points spanning 20 pixels (the last is not counted)
    EXPECT_EQ(map_collide(post, 1, 100, 160), 1);  // section 0
    EXPECT_EQ(map_collide(post, 1, 200, 160), 0);  // section 1: the line is not there
    EXPECT_EQ(map_collide(wide, 2, 120, 160), 1);  // 120 to 140: sections 0 and 1
    EXPECT_EQ(map_collide(wide, 2, 130, 160), 0);  // 130 to 150: section 1 only
    EXPECT_EQ(map_collide_dir(post, 1, 200, 160, 1), -1);
    EXPECT_EQ(map_collide_dir(post, 1, 100, 160, 1), MAP_SLOPE_NONE);
}

TEST_F(Map, TheSectionRangeSpansTheObjectsPoints) {
    // A wall in section 1 and a floor in section 0: an object reaching both feels the floor
    // from its first section first; one inside section 1 only feels the wall.
    Level level(64, 32);
    level.set(1, 17, 20, 0x90);  // x 136, y 160 up to 120
    level.set(1, 17, 15, 0xA0);
    level.set(1, 0, 20, 0x91);  // y 160 from 0 to 128
    level.set(1, 15, 20, 0xA1);
    ASSERT_EQ(level.load(), 1);
    int bar[6] = {0, 0, 20, 0, 0, 0};
    EXPECT_EQ(map_collide_dir(bar, 2, 120, 160, 1), MAP_SLOPE_NONE);  // x 120 to 140
    EXPECT_EQ(map_collide_dir(bar, 2, 130, 150, 1), MAP_SLOPE_VERTICAL);
    EXPECT_EQ(map_collide_dir(bar, 2, 140, 150, 1), -1);
}

TEST_F(Map, AWallInTheFirstSectionWinsAndIsFeltOnePixelLower) {
    Level level(32, 32);
    level.set(1, 4, 10, 0x90);  // collides from (32, 80) up to (32, 56)
    level.set(1, 4, 6, 0xA0);
    level.set(1, 0, 8, 0x91);  // a floor at y 64 crossing it, stored before the wall
    level.set(1, 10, 8, 0xA1);
    ASSERT_EQ(level.load(), 1);
    int cross[6] = {-10, 0, 10, 0, 0, 0};
    // Touching the floor and the wall at once: the wall answers first.
    int stick[4] = {0, -8, 0, 8};
    EXPECT_EQ(map_collide_dir(stick, 1, 30, 64, 1), MAP_SLOPE_NONE);
    EXPECT_EQ(map_collide_dir(cross, 2, 30, 64, 1), MAP_SLOPE_VERTICAL);
    // One pixel below the wall's foot: only the lowered wall reaches it.
    EXPECT_EQ(map_collide_dir(cross, 2, 30, 81, -1), MAP_SLOPE_VERTICAL);
    EXPECT_EQ(map_collide(cross, 2, 30, 81), 0);
    EXPECT_EQ(map_collide_dir(cross, 2, 30, 82, -1), -1);
    EXPECT_EQ(map_collide(cross, 2, 30, 80), 1);
}

TEST_F(Map, SectionsFollowTheLevelsWidthAndTheCameraStopsAtItsEnd) {
    struct Case {
        int w, sections, stop_px;
    };
    for (Case c : {Case{100, 6, -32}, Case{2048, 127, 15456}, Case{16, 0, -800}, Case{17, 1, -672}}) {
        SCOPED_TRACE(c.w);
        Level level(c.w, 4, 1);
        ASSERT_EQ(level.load(), 1);
        EXPECT_EQ(map_last_section(), c.sections);
        EXPECT_EQ(camera_x, 0);
        EXPECT_EQ(camera_scroll_speed, 48);
        score = 10000;
        camera_x = 1000 * c.stop_px - 1;
        map_loop();
        if (c.stop_px > 0) {
            EXPECT_EQ(camera_scroll_speed, 50);  // 48, and one more per 5000 points
            camera_x = 1000 * c.stop_px;
            map_loop();
        }
        EXPECT_EQ(camera_scroll_speed, 0);
        camera_x = 0;  // stopped for good, wherever the camera is later put
        map_loop();
        EXPECT_EQ(camera_scroll_speed, 0);
        score = 0;
    }
}

TEST_F(Map, PowerUpsArePickedUpStrictlyInsideTenPixels) {
    struct Case {
        int x, y;
        bool taken;
    };
    const Case cases[] = {{96, 96, true},  {105, 87, true},  {87, 105, true}, {106, 96, false},
                          {86, 96, false}, {96, 106, false}, {96, 86, false}, {200, 200, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        Level level(32, 32);
        level.set(0, 12, 12, 0x50);  // at (96, 96)
        ASSERT_EQ(level.load(), 1);
        ASSERT_EQ(map_powerups(), 1);
        EXPECT_EQ(map_powerup(0)->x, 96);
        EXPECT_EQ(map_powerup(0)->y, 96);
        ASSERT_NE(player, nullptr);
        MAP_PICKUP got = map_check_powerup(c.x, c.y);
        EXPECT_EQ(map_powerup(0)->taken, c.taken ? 1 : 0);
        EXPECT_EQ(got.hp, c.taken ? 1 : 0);
        EXPECT_EQ(got.grenades, 0);
    }
}

TEST_F(Map, HealthIsCappedAndGrenadesAreNot) {
    Level level(32, 32);
    level.set(0, 2, 2, 0x50);
    level.set(0, 6, 2, 0x50);
    level.set(0, 2, 6, 0x51);
    level.set(0, 6, 6, 0x51);
    ASSERT_EQ(level.load(), 1);
    ASSERT_NE(player, nullptr);
    player->health = 20;
    player_pick_up(map_check_powerup(16, 16));
    EXPECT_EQ(player->health, 70);
    player_pick_up(map_check_powerup(16, 16));  // taken: nothing more
    EXPECT_EQ(player->health, 70);
    player->health = 80;
    player_pick_up(map_check_powerup(48, 16));
    EXPECT_EQ(player->health, 100);
    player->grenades = 99;
    player_pick_up(map_check_powerup(16, 48));
    player_pick_up(map_check_powerup(48, 48));
    EXPECT_EQ(player->grenades, 103);
}

TEST_F(Map, ObjectCodesSpawnEnemiesInScanOrder) {
    Level level(32, 32);
    level.set(0, 20, 1, 0x33);
    level.set(0, 3, 9, 0x31);
    level.set(0, 3, 4, 0x30);
    level.set(0, 5, 2, 0x32);
    level.set(0, 6, 2, 0x40);  // a turn marker is no object
    ASSERT_EQ(level.load(), 1);
    ASSERT_EQ(enemy_count(), 4u);
    const ENEMY_TYPE types[] = {ENEMY_TYPE_NORMAL, ENEMY_TYPE_GUNMAN, ENEMY_TYPE_GRENADIER, ENEMY_TYPE_BOSS};
    for (unsigned int i = 0; i < 4; i++)
        EXPECT_EQ(enemy_get(i)->type, types[i]) << i;
    EXPECT_EQ(enemy_get(0)->x, 24000);
    EXPECT_EQ(enemy_get(0)->y, 32000);
    EXPECT_NE(enemy_get(0)->weapon.normal.right, nullptr);
    EXPECT_EQ(enemy_get(0)->health, 100);
    EXPECT_EQ(enemy_get(3)->health, 600);
    EXPECT_EQ(map_get_tile(49, 16, 0), 0x40u);
    EXPECT_EQ(map_get_tile(48, 23, 0), 0x40u);
    EXPECT_EQ(map_get_tile(47, 16, 0), 0x32u);
    EXPECT_EQ(map_get_tile(47, 24, 0), 0u);
    EXPECT_EQ(map_get_tile(256, 16, 0), 0u);  // past the grid
    EXPECT_EQ(map_get_tile(48, 16, 2), 0u);   // past the layers
}

TEST_F(Map, EnemyCollisionFindsTheFirstLivingEnemy) {
    Level level(32, 32);
    level.set(0, 4, 4, 0x31);  // (32, 32)
    level.set(0, 5, 4, 0x32);  // (40, 32): its square touches the first one's
    ASSERT_EQ(level.load(), 1);
    SHAPE_COPY *probe = shape_copy_copy(testsupport::squareModel());
    EXPECT_EQ(enemy_collide(probe, 36000, 36000), enemy_get(0));
    enemy_get(0)->health = 0;
    EXPECT_EQ(enemy_collide(probe, 36000, 36000), enemy_get(1));
    EXPECT_EQ(enemy_collide(probe, 100000, 100000), nullptr);
    shape_copy_free(probe);
}

TEST_F(Map, TheEndOfPlayAndANewGameReleaseTheLevelsRecords) {
    // Under the sanitizer build a record left behind or released twice shows up here.
    Level level(32, 32);
    level.set(0, 4, 4, 0x30);
    level.set(0, 8, 4, 0x33);
    level.set(0, 9, 9, 0x51);
    ASSERT_EQ(level.load(), 1);
    EXPECT_EQ(map_placement_count(), 2u);
    game_end();  // the end of play releases them
    EXPECT_EQ(enemy_count(), 0u);
    EXPECT_EQ(map_powerups(), 0);
    ASSERT_EQ(game_begin(), 1);
    EXPECT_EQ(enemy_count(), 2u);
    ASSERT_EQ(game_begin(), 1);  // a game abandoned from the pause screen, never ended
    EXPECT_EQ(enemy_count(), 2u);
    EXPECT_EQ(map_powerups(), 1);
}

TEST_F(Map, NoLevelMeansNoPlay) {
    map_level_set(0, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(map_load(0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "level0: no level to play\n");
    EXPECT_EQ(map_last_section(), -1);
    EXPECT_EQ(map_get_tile(0, 0, 0), 0u);
    int post[4] = {0, -10, 0, 10};
    EXPECT_EQ(map_collide(post, 1, 10, 10), 0);
    KELVO_MAP empty{};
    map_level_set(0, &empty);
    testing::internal::CaptureStderr();
    EXPECT_EQ(map_load(0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "level0: no level to play\n");
}

// ---- hostile levels --------------------------------------------------------------------

std::string build_stderr(Level &level) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(level.load(), 1);
    return testing::internal::GetCapturedStderr();
}

TEST_F(Map, UnknownObjectCodesAreReportedAndIgnored) {
    Level level(32, 32);
    level.set(0, 1, 1, 0x34);
    level.set(0, 2, 1, 0x3F);
    level.set(0, 3, 1, 0x52);
    level.set(0, 4, 1, 0x5F);
    level.set(0, 5, 1, 0x31);
    level.set(0, 6, 1, 0x77);  // no object family: nothing, silently
    std::string err = build_stderr(level);
    EXPECT_EQ(err, "level0: 4 object codes the game does not know, ignored (first 0x34 in cell 1, 1)\n");
    EXPECT_EQ(enemy_count(), 1u);
    EXPECT_EQ(map_powerups(), 0);
}

TEST_F(Map, AStartCodeWithoutAnEndIsReportedAndIgnored) {
    Level level(32, 32, 2);
    level.set(1, 3, 3, 0x91);  // the only end lies behind it
    level.set(1, 1, 3, 0xA1);
    level.set(2, 30, 5, 0x92);  // runs off the top edge
    level.set(2, 5, 0, 0x90);   // nothing above row 0
    level.set(1, 7, 7, 0x93);
    level.set(1, 9, 9, 0xA3);
    std::string err = build_stderr(level);
    EXPECT_EQ(err, "level0: 3 line start codes without an end code, ignored (first in layer 1, cell 3, 3)\n");
    EXPECT_EQ(map_section_lines(0), 1u);
}

TEST_F(Map, LimitsAreKeptWhateverTheLevelHolds) {
    // 3000 columns, of which the first 2048 are built, 560 lines in section 0, and 10,240
    // enemies and as many power-ups in the built part: far past the lists' limits.
    Level level(3000, 80, 1);
    for (int y = 0; y < 70; y++) {
        for (int x = 0; x < 16; x += 2) {
            level.set(1, x, y, 0x91);
            level.set(1, x + 1, y, 0xA1);
        }
    }
    for (int x = 0; x < 3000; x++)
        for (int y = 70; y < 80; y++)
            level.set(0, x, y, x % 2 ? 0x50 : 0x30);
    std::string err = build_stderr(level);
    EXPECT_NE(err.find("level0: 3000 x 80 cells, only the first 2048 x 80 are built\n"), std::string::npos) << err;
    EXPECT_NE(err.find("level0: more than 1024 enemies, 9216 ignored\n"), std::string::npos) << err;
    EXPECT_NE(err.find("level0: more than 50 power-ups, 10190 ignored\n"), std::string::npos) << err;
    EXPECT_EQ(map_last_section(), 127);
    EXPECT_EQ(enemy_count(), 1024u);
    EXPECT_EQ(map_powerups(), 50);
    EXPECT_EQ(map_section_lines(0), 560u);
}

TEST_F(Map, ASectionOfMoreThan1024LinesKeepsTheFirst) {
    Level level(32, 1100, 1);
    for (int y = 0; y < 1100; y++) {
        level.set(1, 0, y, 0x91);
        level.set(1, 2, y, 0xA1);
    }
    level.set(1, 20, 5, 0x91);  // section 1 is not affected
    level.set(1, 21, 5, 0xA1);
    std::string err = build_stderr(level);
    EXPECT_NE(err.find("level0: 1 sections start more than 1024 lines, 76 lines ignored\n"), std::string::npos) << err;
    EXPECT_EQ(map_section_lines(0), 1024u);
    expect_line(map_section_line(0, 1023), LINE{0, 8 * 1023, 24, 8 * 1023});
    EXPECT_EQ(map_section_lines(1), 1u);
}

TEST_F(Map, LayersOfOtherSizesReadAsEmptyOutsideThemselves) {
    Level level(64, 16, 0);
    level.add_layer(4, 4);  // far smaller than the object layer
    level.add_layer(128, 32);
    level.set(1, 0, 2, 0x91);
    level.set(1, 3, 2, 0xA1);
    level.set(2, 1, 20, 0x91);  // below the object layer's rows: not read
    level.set(2, 5, 20, 0xA1);
    level.set(2, 60, 3, 0x91);  // ends past the object layer's width: not found
    level.set(2, 100, 3, 0xA1);
    std::string err = build_stderr(level);
    EXPECT_NE(err.find("level0: layer 1 is 4 x 4 cells, not 64 x 16 like the first; cells outside it are empty\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("layer 2 is 128 x 32"), std::string::npos) << err;
    EXPECT_NE(err.find("1 line start codes without an end code"), std::string::npos) << err;
    EXPECT_EQ(map_section_lines(0), 1u);
}

}  // namespace
