// Start-up without a window and the frame counters.
#include "kelvo.h"

#include <gtest/gtest.h>

namespace {

class Kelvo : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_NE(kl_init_partial("rididoda-test"), nullptr); }
};

TEST_F(Kelvo, PartialStartReportsTheDefaultScreen) {
    KELVO_PLATFORM p = kl_platform_get();
    EXPECT_EQ(p.screen_w, 800u);
    EXPECT_EQ(p.screen_h, 480u);
    EXPECT_EQ(p.fullscreen, 0u);
    EXPECT_EQ(p.platform, 0x00100001u) << "desktop and the Linux system bit on a little-endian host";
}

TEST_F(Kelvo, CountersAreZeroBeforeTheFirstFrame) {
    EXPECT_EQ(kl_fps(), 0);
    EXPECT_EQ(kl_last_frame_time(), 0);
}

TEST_F(Kelvo, LastFrameTimeSurvivesTheTickWrap) {
    kelvo->fps.time_at_last_frame = static_cast<int>(0xFFFFFFF6u);  // 10 ms before the wrap
    kelvo->fps.time_at_flip = 7;
    EXPECT_EQ(kl_last_frame_time(), 17);
    kelvo->fps.time_at_last_frame = 1000;
    kelvo->fps.time_at_flip = 1016;
    EXPECT_EQ(kl_last_frame_time(), 16);
}

TEST(KelvoPure, StrNull) {
    EXPECT_EQ(kl_str_null(nullptr), nullptr);
    EXPECT_EQ(kl_str_null("NULL"), nullptr);
    const char *lower = "null", *empty = "";
    EXPECT_EQ(kl_str_null(lower), lower);
    EXPECT_EQ(kl_str_null(empty), empty);
}

TEST(KelvoPure, PacingDelay) {
    EXPECT_EQ(videoPacingDelay(1003, 1000), 13u);
    EXPECT_EQ(videoPacingDelay(1020, 1000), 0u);
    EXPECT_EQ(videoPacingDelay(1016, 1000), 0u);
    EXPECT_EQ(videoPacingDelay(5, 0xFFFFFFFEu), 9u) << "across the tick wrap";
}

}  // namespace
