#pragma once
// Counting the allocations of guarded threads. A test program replaces the
// global allocation functions by writing TARROW_COUNT_ALLOCATIONS once, in
// one of its sources; then every allocation a thread makes while an
// AllocationGuard of it lives is counted, so that a real-time path that
// allocates fails its test.
#include <atomic>
#include <cstdlib>
#include <new>

// The sanitizer build brings its own allocator, which a replacement would
// fight; the count runs in the normal build.
#if defined(__SANITIZE_ADDRESS__)
#define TARROW_ALLOCATION_GUARD 0
#else
#define TARROW_ALLOCATION_GUARD 1
#endif

namespace allocation_guard {
inline thread_local bool tGuarded = false;
inline std::atomic<int> gCounted{0};
[[maybe_unused]] inline void* Allocate(std::size_t n) {
  if (tGuarded) gCounted.fetch_add(1);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace allocation_guard

// Counts the allocations of the thread that makes it, for as long as it lives.
struct AllocationGuard {
  AllocationGuard() { allocation_guard::tGuarded = true; }
  ~AllocationGuard() { allocation_guard::tGuarded = false; }
  AllocationGuard(const AllocationGuard&) = delete;
  AllocationGuard& operator=(const AllocationGuard&) = delete;
};

// Every guarded allocation of the program so far.
inline int GuardedAllocations() { return allocation_guard::gCounted.load(); }

#if TARROW_ALLOCATION_GUARD
#define TARROW_COUNT_ALLOCATIONS                                                              \
  void* operator new(std::size_t n) { return allocation_guard::Allocate(n); }                 \
  void* operator new[](std::size_t n) { return allocation_guard::Allocate(n); }               \
  void operator delete(void* p) noexcept { std::free(p); }                                    \
  void operator delete[](void* p) noexcept { std::free(p); }                                  \
  void operator delete(void* p, std::size_t) noexcept { std::free(p); }                       \
  void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#else
#define TARROW_COUNT_ALLOCATIONS
#endif
