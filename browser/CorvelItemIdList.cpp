/*
 * Measures, joins and frees item-id lists by walking their size fields up to the terminator; a
 * joined list is a fresh block that the caller frees with FreeItemIdList.
 */
#include "browser/CorvelItemIdList.h"

#include <cstdlib>
#include <cstring>

namespace {
uint16_t ItemSize(const uint8_t* p) {
  // An item of odd length leaves the next size field unaligned; memcpy reads it at any address.
  uint16_t size;
  std::memcpy(&size, p, 2);
  return size;
}
}  // namespace

size_t ItemIdListItemBytes(const CorvelItemIdList* list) {
  if (!list) return 0;
  size_t bytes = 0;
  // An item shorter than its own size field is no item: the list ends there.
  for (uint16_t size = ItemSize(list); size >= 2; size = ItemSize(list + bytes)) bytes += size;
  return bytes;
}

void FreeItemIdList(CorvelItemIdList** list) {
  if (!list || !*list) return;
  std::free(*list);
  *list = nullptr;
}

bool ConcatItemIdListsInto(const CorvelItemIdList* first, const CorvelItemIdList* second, CorvelItemIdList** out) {
  // The old list goes before the inputs are read, so out must not hold either of them.
  FreeItemIdList(out);
  if (!first && !second) return true;
  const size_t a = ItemIdListItemBytes(first), b = ItemIdListItemBytes(second);
  auto* joined = static_cast<CorvelItemIdList*>(std::malloc(a + b + 2));
  if (!joined) return false;
  if (a) std::memcpy(joined, first, a);
  if (b) std::memcpy(joined + a, second, b);
  std::memset(joined + a + b, 0, 2);
  *out = joined;
  return true;
}

// The pointer is cleared without freeing what it held, so it may come in uninitialised.
bool ConcatItemIdLists(const CorvelItemIdList* first, CorvelItemIdList** out, const CorvelItemIdList* second) {
  *out = nullptr;
  if (ConcatItemIdListsInto(first, second, out)) return true;
  FreeItemIdList(out);
  return false;
}
