#include "os/OsMemory.h"

#include <cerrno>
#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

size_t OsPageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

void* OsAllocPages(size_t bytes) {
  const size_t page = OsPageSize();
  const size_t body = (bytes + page - 1) / page * page;
  if (body < bytes) return nullptr;  // overflow
  const size_t total = body + page;
  void* base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  *static_cast<size_t*>(base) = total;
  return static_cast<char*>(base) + page;
}

int OsFreePages(void* block) {
  if (!block) return 0;
  char* base = static_cast<char*>(block) - OsPageSize();
  const size_t total = *reinterpret_cast<size_t*>(base);
  if (munmap(base, total) != 0) return -errno;
  return 1;
}

uint64_t OsAvailablePhysicalMemory() {
  // The kernel's estimate of what can be had without swapping, page cache
  // and reclaimable caches included; the free pages alone rise and fall with
  // the page cache, so that the same request would fit or not from one
  // moment to the next.
  if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[128];
    unsigned long long kb = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1;
    std::fclose(f);
    if (found) return static_cast<uint64_t>(kb) * 1024u;
  }
  return static_cast<uint64_t>(sysconf(_SC_AVPHYS_PAGES)) * OsPageSize();
}

uint64_t OsTotalPhysicalMemory() {
  return static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) * OsPageSize();
}

int OsProcessorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}
