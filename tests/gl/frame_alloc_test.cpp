// The frame loop allocates nothing: while frames with input, a fade and pacing run, every
// malloc and new made by code of this program (the library is linked in statically) is
// counted; what the system's GL and SDL libraries allocate inside themselves is theirs.
// Only the main thread counts: the GL driver's worker threads run compilers of their own.
// Counting replaces malloc, which the sanitizer builds own; there the test is skipped.
#include "gl_support.h"
#include "hov.h"
#include "kelvo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <pthread.h>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define RIDIDODA_COUNTING_ALLOCATIONS 1

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" char __executable_start, etext;

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
pthread_t main_thread = pthread_self();

void countFrom(const void *caller) {
    if (counting && caller >= &__executable_start && caller < &etext && pthread_equal(pthread_self(), main_thread))
        allocations++;
}
}  // namespace

extern "C" void *malloc(size_t size) {
    countFrom(__builtin_return_address(0));
    return __libc_malloc(size);
}

extern "C" void *calloc(size_t n, size_t size) {
    countFrom(__builtin_return_address(0));
    return __libc_calloc(n, size);
}

extern "C" void *realloc(void *p, size_t size) {
    countFrom(__builtin_return_address(0));
    return __libc_realloc(p, size);
}

void *operator new(size_t size) {
    countFrom(__builtin_return_address(0));
    if (void *p = __libc_malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

extern "C" void __libc_free(void *);

void operator delete(void *p) noexcept {
    __libc_free(p);
}

void operator delete(void *p, size_t) noexcept {
    __libc_free(p);
}
#endif

namespace {

TEST(FrameAlloc, FramesAllocateNothing) {
#ifndef RIDIDODA_COUNTING_ALLOCATIONS
    GTEST_SKIP() << "malloc belongs to the sanitizer in this build";
#else
    ASSERT_TRUE(testsupport::openWindow());
    kl_render_fade_in(4000, 0, 0, 0);
    for (int i = 0; i < 10; i++)  // the driver compiles what the frames draw once, at first
        kl_loop();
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

    counting = true;  // the counter itself sees the library's allocations
    void *block = kl_util_path_translate("a/b");
    counting = false;
    EXPECT_EQ(allocations.load(), 1);
    free(block);
#endif
}

}  // namespace
