// The frame loop allocates nothing: every malloc of the process is counted while frames
// with input, a fade and pacing run. (Counting replaces malloc, which the sanitizer build
// owns; there the test is skipped.)
#include "gl_support.h"
#include "hov.h"
#include "kelvo.h"

#include <gtest/gtest.h>

#include <atomic>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

extern "C" void *malloc(size_t size) {
    if (counting)
        allocations++;
    return __libc_malloc(size);
}

extern "C" void *calloc(size_t n, size_t size) {
    if (counting)
        allocations++;
    return __libc_calloc(n, size);
}

extern "C" void *realloc(void *p, size_t size) {
    if (counting)
        allocations++;
    return __libc_realloc(p, size);
}
#define RIDIDODA_COUNTING_ALLOCATIONS 1
#endif

namespace {

TEST(FrameAlloc, FramesAllocateNothing) {
#ifndef RIDIDODA_COUNTING_ALLOCATIONS
    GTEST_SKIP() << "malloc belongs to the sanitizer in this build";
#else
    ASSERT_TRUE(testsupport::openWindow());
    for (int i = 0; i < 30; i++)  // let the system libraries settle their buffers
        kl_loop();
    kl_render_fade_in(2000, 0, 0, 0);
    counting = true;
    for (int i = 0; i < 60; i++) {
        HOV_EVENT e{};
        e.type = i % 2 ? HOV_EVENT_TYPE_KEYUP : HOV_EVENT_TYPE_KEYDOWN;
        e.key.keysym = HOV_KEY_RETURN;
        hov_event_push(e);
        kl_loop();
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
#endif
}

}  // namespace
