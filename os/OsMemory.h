#pragma once
#include <cstddef>
#include <cstdint>

// Page allocations: zero-filled, page-aligned anonymous mappings. The size of
// each block is remembered in a header page in front of it, so freeing needs
// only the pointer.
void* OsAllocPages(size_t bytes);
// 0 for null, non-zero on success, else the system error code (negated errno).
int OsFreePages(void* block);
size_t OsPageSize();

uint64_t OsAvailablePhysicalMemory();
uint64_t OsTotalPhysicalMemory();
int OsProcessorCount();
