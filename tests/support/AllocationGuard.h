#pragma once
// Counting the allocations of guarded threads. A test program replaces the
// global allocation functions by writing TARROW_COUNT_ALLOCATIONS once, in
// one of its sources; then every allocation a thread makes while an
// AllocationGuard of it lives is counted, so that a real-time path that
// allocates fails its test.
#include <atomic>
#include <cstdlib>
#include <new>

// The sanitizer builds bring their own allocators, which a replacement would
// fight (and ThreadSanitizer would take what Qt's own threads free for this
// program's frees, outside the libraries whose hand-overs it is told to leave
// out); the count runs in the normal build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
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
