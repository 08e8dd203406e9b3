// alloc_count: the replaced allocation functions; see alloc_count.h.
#include "alloc_count.h"

#include <cstddef>
#include <new>

#include <pthread.h>

namespace testsupport {

std::atomic<bool> alloc_counting{false};
std::atomic<long> alloc_count{0};

}  // namespace testsupport

#ifdef RIDIDODA_COUNTING_ALLOCATIONS

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void __libc_free(void *);
extern "C" char __executable_start, etext;

namespace {

const pthread_t main_thread = pthread_self();

void countFrom(const void *caller) {
    if (testsupport::alloc_counting && caller >= &__executable_start && caller < &etext &&
        pthread_equal(pthread_self(), main_thread))
        testsupport::alloc_count++;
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

void operator delete(void *p) noexcept {
    __libc_free(p);
}

void operator delete(void *p, size_t) noexcept {
    __libc_free(p);
}

#endif
