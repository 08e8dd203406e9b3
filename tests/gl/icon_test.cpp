// The window icon: an image named at start-up becomes the window's icon; one that cannot be
// loaded leaves start-up going without it.
#include "image_fixture.h"
#include "kelvo.h"
#include "process.h"
#include "test_support.h"
#include "x_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Reads the icon back through xprop, a separate process, so the check sees what the X server holds
// for the window and not the library's own state.
TEST(Icon, LoadedImageBecomesTheWindowIcon) {
    std::string data = testsupport::tempDir() + "/data";
    testsupport::writeFile(data + "/.keep", "");
    // One colour per pixel: 16 x 16 = 256 entries, all opaque red.
    ASSERT_TRUE(testsupport::writePng(data + "/icon.png", 16, 16,
                                      std::vector<uint32_t>(256, testsupport::rgba(255, 0, 0, 255))));
    setenv("RIDIDODA_DATA_DIR", data.c_str(), 1);
    ASSERT_NE(kl_init_custom("rididoda icon test", 800, 480, 0, "rididoda-test", "icon.png"), nullptr);
    kl_loop();
    // The anchors demand the whole title, so a window that merely contains this text does not
    // match.
    std::string window = testsupport::findWindow("^rididoda icon test$");
    ASSERT_FALSE(window.empty());
    // The size comes ahead of the pixels in xprop's output; 200 characters keep it and a failure
    // message short.
    std::string icon = testsupport::run({"xprop", "-id", window, "_NET_WM_ICON"}).output.substr(0, 200);
    EXPECT_NE(icon.find("Icon (16 x 16)"), std::string::npos) << icon;
}

TEST(Icon, MissingImageLeavesStartUpGoing) {
    // Capture has to begin before start-up, or the message checked below would be missed.
    testing::internal::CaptureStderr();
    void *context = kl_init_custom("rididoda icon test", 800, 480, 0, "rididoda-test", "no-such-icon.png");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(context, nullptr);
    EXPECT_NE(err.find("no-such-icon.png"), std::string::npos) << err;
}

}  // namespace
