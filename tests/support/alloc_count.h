// alloc_count: counts the allocations that this program's own code (the library is linked in
// statically) makes on the main thread, by replacing malloc, calloc, realloc and operator
// new; what the system's GL and SDL libraries allocate inside themselves is theirs, and the
// GL driver's worker threads run compilers of their own. Link alloc_count.cpp into the one
// program that counts. Sanitizer builds own malloc: there nothing is replaced, and
// RIDIDODA_COUNTING_ALLOCATIONS stays undefined; only the largest request is kept there.
#pragma once

#include <atomic>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define RIDIDODA_COUNTING_ALLOCATIONS 1
#endif

namespace testsupport {

extern std::atomic<bool> alloc_counting;  // count while true
extern std::atomic<long> alloc_count;
// The largest single request the main thread made while counting, in bytes, the system's
// libraries' requests included. Kept in sanitizer builds too, through the sanitizer's
// allocation hook, so a size cap can be tested in both.
extern std::atomic<unsigned long long> alloc_largest;

}  // namespace testsupport
