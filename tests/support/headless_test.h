// headless_test: the fixture of the unit tests that draw without a window: the library
// started once per program, and the render state of an 800 x 480 picture (headlessPicture),
// so drawing modules fill their buffers while GL calls go nowhere.
#pragma once

#include "gl_support.h"
#include "kelvo.h"

#include <gtest/gtest.h>

namespace testsupport {

class HeadlessTest : public testing::Test {
protected:
    // A fixture that sets up more calls this first, through ASSERT_NO_FATAL_FAILURE, so a
    // library that did not start stops it there.
    static void SetUpTestSuite() {
        ASSERT_NE(kl_init_partial("rididoda-test"), nullptr);
        headlessPicture();
    }
};

}  // namespace testsupport
