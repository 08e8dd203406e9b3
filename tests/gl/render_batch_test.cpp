// The render batch in a frame of play: terrain, enemies, their shots, power-ups, the player
// and his HUD, and particles of several colours drawn as the game draws them. Gathered, the
// frame takes a handful of GL draws and has the very pixels of the same frame drawn one
// draw at a time.
#include "enemy.h"
#include "game_fixture.h"
#include "gl_support.h"
#include "kelvo.h"
#include "look.h"
#include "map.h"
#include "particle.h"
#include "play_driver.h"
#include "player.h"
#include "quorvane.h"
#include "render_buffers.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

constexpr int W = 800, H = 480;

class RenderBatch : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(testsupport::openWindow());
        ASSERT_TRUE(testsupport::loadGameFonts());
        testsupport::LevelGrid grid(160, 30, 3);  // objects, floors, walls
        grid.ground(20);
        grid.floor(30, 45, 14);
        grid.wall(50, 19, 12);
        grid.set(0, 40, 19, 0x31);  // a gunman, who shoots at the player
        grid.set(0, 70, 19, 0x32);  // a grenadier
        grid.set(0, 20, 19, 0x50);  // power-ups of both kinds, in their own tints
        grid.set(0, 24, 19, 0x51);
        ASSERT_TRUE(testsupport::enterPlayDir(grid, testsupport::buildDir()));
        testsupport::loadGame();
        ASSERT_TRUE(testsupport::beginPlay(1));
        for (int i = 0; i < 90 && player; i++)
            testsupport::playFrame();
        ASSERT_NE(player, nullptr);
        points = kl_render_point_new(64, 1);
        for (unsigned int i = 0; i < 64; i++)
            kl_render_point_move(points, i, 100 + 9 * static_cast<int>(i), 60 + 3 * static_cast<int>(i % 7));
    }
    static void TearDownTestSuite() {
        points = kl_render_point_free(points);
        renderBatchSetEnabled(true);
        kl_video_line_smooth_set(0);
        kl_render_blend_disable();
    }

    // The play scene as game_render draws it (without the particles, which move as they are
    // drawn), then points in two tints, as particles of two emitters are drawn.
    static std::vector<unsigned char> drawnFrame(bool batched) {
        renderBatchSetEnabled(batched);
        videoClearScreen();
        kl_render_begin();
        map_render_terrain();
        enemy_list_render(true);
        map_render_powerups();
        player_render(true);
        player_draw_stat();
        kl_render_offset(0, 0);
        kl_render_tint(255, 160, 0, 255);
        kl_render_point_draw(points, 32);
        kl_render_tint(90, 200, 255, 255);
        kl_render_offset(-5, -40);
        kl_render_point_draw(points, -1);
        kl_render_offset(0, 0);
        kl_render_tint(255, 255, 255, 255);
        kl_render_end();
        renderBatchSetEnabled(true);
        std::vector<unsigned char> rgba(static_cast<size_t>(W) * H * 4);
        glFinish();
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    static size_t lit(const std::vector<unsigned char> &rgba) {
        size_t n = 0;
        for (size_t i = 0; i < rgba.size(); i += 4)
            n += rgba[i] || rgba[i + 1] || rgba[i + 2];
        return n;
    }

    static KELVO_POINT *points;
};

KELVO_POINT *RenderBatch::points = nullptr;

TEST_F(RenderBatch, APlayFrameTakesAFewDraws) {
    // Particles of two emitters join the frame, as the play renderer draws them.
    PARTICLE *sparks = particle_emitter_new(40, 500, 200, 800, 255, 128, 0, PARTICLE_TYPE_PULSE, 300, 100, 20, 0, 3600);
    PARTICLE *smoke = particle_emitter_new(40, 500, 200, 800, 90, 90, 90, PARTICLE_TYPE_PULSE, 500, 100, 0, 0, 3600);
    ASSERT_NE(sparks, nullptr);
    ASSERT_NE(smoke, nullptr);
    struct Case {
        bool classic;
        unsigned int most;
        const char *what;
    };
    const Case looks[] = {
        {true, 6, "terrain, figures, shots, power-ups, particles, the HUD's bar and texts"},
        {false, 8, "the same, each of the two line batches glowing over a halo drawn first"},
    };
    for (const Case &look : looks) {
        SCOPED_TRACE(look.what);
        look_classic = look.classic;
        unsigned int draws[2] = {};
        for (bool batched : {true, false}) {
            renderBatchSetEnabled(batched);
            const unsigned int before = kelvo->video.draws;
            testsupport::drawPlay();
            draws[batched] = kelvo->video.draws - before;
        }
        renderBatchSetEnabled(true);
        EXPECT_LE(draws[1], look.most);
        EXPECT_GT(draws[0], 20u) << "the frame drawn one by one: every section and figure a draw of its own";
    }
    look_classic = false;
    particle_emitter_free(sparks);
    particle_emitter_free(smoke);
}

TEST_F(RenderBatch, BatchedFrameHasThePixelsOfOneDrawAtATime) {
    struct Case {
        bool blend, smooth;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{true, true}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << "blend " << c.blend << ", smooth " << c.smooth);
        c.blend ? kl_render_blend_enable() : kl_render_blend_disable();
        kl_video_line_smooth_set(c.smooth);
        std::vector<unsigned char> batched = drawnFrame(true);
        std::vector<unsigned char> single = drawnFrame(false);
        EXPECT_GT(lit(batched), 2000u) << "the frame shows its scene";
        size_t differ = 0;
        for (size_t i = 0; i < batched.size(); i++)
            differ += batched[i] != single[i];
        EXPECT_EQ(differ, 0u);
    }
}

// The frame's pending draws reach GL before anything that depends on what lies below:
// a textured draw, a change of blending, a read-back through kl_render_flush.
TEST_F(RenderBatch, GatheredDrawsReachGlBeforeWhatDrawsOverThem) {
    kl_render_blend_disable();
    KELVO_RECT *rect = kl_render_rect_new(1);
    kl_render_rect_move(rect, 0, 10, 10, 30, 30);
    videoClearScreen();
    kl_render_begin();
    kl_render_tint(255, 0, 0, 255);
    kl_render_rect_draw(rect, 1);
    kl_render_blend_enable();  // half green over the red: needs the red drawn first
    kl_render_tint(0, 255, 0, 128);
    kl_render_rect_draw(rect, 1);
    kl_render_end();
    std::array<int, 3> mixed = testsupport::pixel(20, 20);
    EXPECT_NEAR(mixed[0], 127, 2);
    EXPECT_NEAR(mixed[1], 128, 2);
    kl_render_blend_disable();
    kl_render_tint(255, 255, 255, 255);
    kl_render_rect_free(rect);
}

// The warm-up draws every kind of draw out of sight: the picture stays in the clear colour,
// the program's state stays as set, and no frame counts its draws.
TEST_F(RenderBatch, WarmUpLeavesNothingBehind) {
    kl_render_blend_enable();
    kl_render_tint(10, 20, 30, 40);
    kl_render_offset(7, 9);
    const unsigned int draws = kelvo->video.draws;
    kl_render_warm_up();
    EXPECT_EQ(kelvo->video.draws, draws);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    unsigned char r, g, b, a;
    kl_render_tint_get(&r, &g, &b, &a);
    EXPECT_EQ((std::array<int, 4>{r, g, b, a}), (std::array<int, 4>{10, 20, 30, 40}));
    EXPECT_EQ(kelvo->video.mv_x, -7.0f * kelvo->video.swgran);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{400, 240}, std::pair{799, 479}})
        EXPECT_EQ(testsupport::pixel(x, y), (std::array<int, 3>{0, 0, 0})) << x << ", " << y;
    kl_render_offset(0, 0);
    kl_render_tint(255, 255, 255, 255);
    kl_render_blend_disable();
}

}  // namespace
