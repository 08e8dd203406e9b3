// The game's models drawn through their line buffers into the real window and found again
// in the back buffer: a tinted power-up outline, the walk sprite at its screen position,
// and a rotated gun.
#include "gl_support.h"
#include "kelvo.h"
#include "model_support.h"
#include "shapeloader.h"
#include "shapesprite.h"
#include "test_support.h"

#include <gtest/gtest.h>

int camera_x = 0;  // the map module's camera

namespace {

using testsupport::pixel;
using testsupport::releaseSprite;
using Rgb = std::array<int, 3>;

const Rgb BLACK{0, 0, 0};

// True when a pixel within one of (x, y) has the colour: a line may land on either side of
// a pixel boundary.
bool near(int x, int y, const Rgb &colour) {
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++)
            if (pixel(x + dx, y + dy) == colour)
                return true;
    return false;
}

class ModelDrawing : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::openWindow());
        ASSERT_EQ(shape_init((testsupport::buildDir() + "/data/models.stz").c_str()), 1);
        kl_render_offset(0, 0);
        kl_render_tint(255, 255, 255, 255);
        kl_render_blend_disable();
        videoClearScreen();
        kl_render_begin();
    }
    void TearDown() override {
        kl_render_end();
        shape_cleanup();
    }
};

TEST_F(ModelDrawing, PowerUpOutlineLandsAtItsOffsetInItsTint) {
    SHAPE *hp = shape_load("powerup_hp");
    SHAPE_COPY *copy = shape_copy_copy(hp);
    ASSERT_NE(copy, nullptr);
    kl_render_tint(255, 0, 0, 255);
    kl_render_offset(-200, -100);  // the model's origin at (200, 100)
    shape_copy_render(copy);
    kl_render_offset(0, 0);
    kl_render_tint(255, 255, 255, 255);
    const Rgb red{255, 0, 0};
    EXPECT_TRUE(near(200, 92, red)) << "top edge of the cross";
    EXPECT_TRUE(near(200, 108, red)) << "bottom edge";
    EXPECT_TRUE(near(192, 100, red)) << "left arm's end";
    EXPECT_TRUE(near(208, 100, red)) << "right arm's end";
    EXPECT_EQ(pixel(200, 100), BLACK) << "an outline, not filled";
    EXPECT_EQ(pixel(186, 100), BLACK);
    EXPECT_EQ(pixel(200, 86), BLACK);
    EXPECT_EQ(pixel(30, 30), BLACK);
    shape_copy_free(copy);
    shape_free(hp);
}

TEST_F(ModelDrawing, SpriteDrawsItsCurrentFrameAtTheScreenPosition) {
    SHAPE_SPRITE *walker = shapesprite_new("player walk", 2);
    ASSERT_NE(walker, nullptr);
    shapesprite_render(walker, 300, 200);
    EXPECT_EQ(kelvo->video.offset_x, 0) << "the offset is put back";
    EXPECT_EQ(kelvo->video.offset_y, 0);
    const Rgb white{255, 255, 255};
    // Every point of the current frame is lit, and nothing far from the figure.
    const SHAPE_COPY *frame = shapesprite_get_current_shape(walker);
    for (int i = 0; i <= frame->lines; i++)
        EXPECT_TRUE(near(300 + frame->rot[2 * i], 200 + frame->rot[2 * i + 1], white)) << "point " << i;
    EXPECT_EQ(pixel(300, 170), BLACK) << "above the head";
    EXPECT_EQ(pixel(300, 230), BLACK) << "below the feet";
    EXPECT_EQ(pixel(330, 200), BLACK);
    releaseSprite(walker);
}

TEST_F(ModelDrawing, RotatedGunPointsDown) {
    SHAPE *gun = shape_load("gun");
    SHAPE_COPY *copy = shape_copy_copy(gun);
    ASSERT_NE(copy, nullptr);
    shape_copy_rotate(copy, 900);  // the barrel, right along y 4 to 6, now runs down at x -4 to -6
    kl_render_offset(-400, -240);
    shape_copy_render(copy);
    kl_render_offset(0, 0);
    const Rgb white{255, 255, 255};
    EXPECT_TRUE(near(396, 256, white)) << "barrel turned down";
    EXPECT_TRUE(near(395, 264, white)) << "muzzle";
    EXPECT_EQ(pixel(416, 245), BLACK) << "nothing where the unturned barrel lies";
    shape_copy_free(copy);
    shape_free(gun);
}

}  // namespace
