// The frame loop allocates nothing: while frames with input, a fade and pacing run, every
// malloc and new made by code of this program on the main thread is counted. Counting
// replaces malloc, which the sanitizer builds own; there the test is skipped.
#include "alloc_count.h"
#include "gl_support.h"
#include "hov.h"
#include "input_support.h"
#include "kelvo.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameAlloc, FramesAllocateNothing) {
#ifndef RIDIDODA_COUNTING_ALLOCATIONS
    GTEST_SKIP() << "malloc belongs to the sanitizer in this build";
#else
    ASSERT_TRUE(testsupport::openWindow());
    kl_render_fade_in(4000, 0, 0, 0);
    for (int i = 0; i < 10; i++)  // the driver compiles what the frames draw once, at first
        kl_loop();
    testsupport::alloc_counting = true;
    for (int i = 0; i < 60; i++) {
        testsupport::pushKey(i % 2 ? HOV_EVENT_TYPE_KEYUP : HOV_EVENT_TYPE_KEYDOWN, HOV_KEY_RETURN);
        kl_loop();
    }
    testsupport::alloc_counting = false;
    EXPECT_EQ(testsupport::alloc_count.load(), 0);

    testsupport::alloc_counting = true;  // the counter itself sees the library's allocations
    void *block = kl_util_path_translate("a/b");
    testsupport::alloc_counting = false;
    EXPECT_EQ(testsupport::alloc_count.load(), 1);
    free(block);
#endif
}

}  // namespace
