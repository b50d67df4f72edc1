#pragma once
// Item-id lists in the shell's layout: items that each start with their 16-bit
// byte size (the size included), ended by a 16-bit zero. Every list these
// functions make or free comes from one allocator (the C heap here).
#include <cstddef>
#include <cstdint>

using CorvelItemIdList = uint8_t;

// The bytes of a list's items, without the terminator; 0 for null.
size_t ItemIdListItemBytes(const CorvelItemIdList* list);
// Frees the list when there is one and clears the pointer.
void FreeItemIdList(CorvelItemIdList** list);
// out becomes the first list's items followed by the second's, or a copy of
// the one that is there, or null; false when no memory was had.
bool ConcatItemIdListsInto(const CorvelItemIdList* first, const CorvelItemIdList* second, CorvelItemIdList** out);
// The same, with out cleared first and freed again when the join fails.
bool ConcatItemIdLists(const CorvelItemIdList* first, CorvelItemIdList** out, const CorvelItemIdList* second);
