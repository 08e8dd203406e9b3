// alloc_count: the replaced allocation functions; see alloc_count.h.
#include "alloc_count.h"

#include <cstddef>
#include <new>

#include <pthread.h>

namespace testsupport {

std::atomic<bool> alloc_counting{false};
std::atomic<long> alloc_count{0};
std::atomic<unsigned long long> alloc_largest{0};

}  // namespace testsupport

namespace {

void noteSize(size_t size) {
    unsigned long long seen = testsupport::alloc_largest;
    while (size > seen && !testsupport::alloc_largest.compare_exchange_weak(seen, size)) {
    }
}

}  // namespace

#ifndef RIDIDODA_COUNTING_ALLOCATIONS

// The sanitizer runtime's hook (sanitizer/allocator_interface.h, not always installed).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *, size_t),
                                                         void (*free_hook)(const volatile void *));

namespace {

const pthread_t hook_thread = pthread_self();

void sizeHook(const volatile void *, size_t size) {
    if (testsupport::alloc_counting && pthread_equal(pthread_self(), hook_thread))
        noteSize(size);
}

// The runtime refuses a pair with either hook missing.
void freeHook(const volatile void *) {}

[[maybe_unused]] const int hooks_installed = __sanitizer_install_malloc_and_free_hooks(sizeHook, freeHook);

}  // namespace

#endif

#ifdef RIDIDODA_COUNTING_ALLOCATIONS

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void __libc_free(void *);
extern "C" char __executable_start, etext;

namespace {

const pthread_t main_thread = pthread_self();

// Every request of the main thread counts for the largest, since a size cap must hold inside
// the system's decoders too; only the program's own ones are counted.
void countFrom(const void *caller, size_t size) {
    if (!testsupport::alloc_counting || !pthread_equal(pthread_self(), main_thread))
        return;
    noteSize(size);
    if (caller >= &__executable_start && caller < &etext)
        testsupport::alloc_count++;
}

}  // namespace

extern "C" void *malloc(size_t size) {
    countFrom(__builtin_return_address(0), size);
    return __libc_malloc(size);
}

extern "C" void *calloc(size_t n, size_t size) {
    countFrom(__builtin_return_address(0), n * size);
    return __libc_calloc(n, size);
}

extern "C" void *realloc(void *p, size_t size) {
    countFrom(__builtin_return_address(0), size);
    return __libc_realloc(p, size);
}

void *operator new(size_t size) {
    countFrom(__builtin_return_address(0), size);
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
