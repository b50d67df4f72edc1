/*
 * Exercises lists of size-prefixed items held in one heap block: measuring them, joining two into
 * a third, and freeing them through a pointer to the pointer. Results are compared by their bytes,
 * not by address. One output pointer is carried through the joins, so a later join has to deal
 * with the list an earlier one left there.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "browser/CorvelItemIdList.h"

namespace {
// A list on the list allocator's heap of items holding the given bytes.
CorvelItemIdList* MakeList(const std::vector<std::vector<uint8_t>>& items) {
  std::vector<uint8_t> bytes;
  for (const auto& item : items) {
    // The size counts its own two bytes and is stored low byte first: {'u'} becomes 3, 0, 'u'. A
    // size of zero closes the list.
    const uint16_t size = static_cast<uint16_t>(item.size() + 2);
    bytes.push_back(static_cast<uint8_t>(size));
    bytes.push_back(static_cast<uint8_t>(size >> 8));
    bytes.insert(bytes.end(), item.begin(), item.end());
  }
  bytes.push_back(0);
  bytes.push_back(0);
  auto* list = static_cast<CorvelItemIdList*>(std::malloc(bytes.size()));
  std::memcpy(list, bytes.data(), bytes.size());
  return list;
}

std::vector<uint8_t> Bytes(const CorvelItemIdList* list) {
  // The two extra bytes are the closing zero size, so comparisons cover the terminator too.
  return std::vector<uint8_t>(list, list + ItemIdListItemBytes(list) + 2);
}
}  // namespace

TEST(ItemIdList, JoinsCopyTheItemsOfBothListsOrOfTheOneThatIsThere) {
  CorvelItemIdList* folder = MakeList({{'h', 'o', 'm', 'e'}, {'u'}});
  CorvelItemIdList* file = MakeList({{'k', 'i', 'c', 'k'}});
  CorvelItemIdList* both = MakeList({{'h', 'o', 'm', 'e'}, {'u'}, {'k', 'i', 'c', 'k'}});
  CorvelItemIdList* empty = MakeList({});
  // Six bytes for "home" and three for "u"; the terminator is not counted.
  EXPECT_EQ(ItemIdListItemBytes(folder), 9u);
  EXPECT_EQ(ItemIdListItemBytes(empty), 0u);
  EXPECT_EQ(ItemIdListItemBytes(nullptr), 0u);

  CorvelItemIdList* out = nullptr;
  ASSERT_TRUE(ConcatItemIdLists(folder, &out, file));
  EXPECT_EQ(Bytes(out), Bytes(both));
  // The old list in out is freed first.
  ASSERT_TRUE(ConcatItemIdListsInto(nullptr, file, &out));
  EXPECT_EQ(Bytes(out), Bytes(file));
  EXPECT_NE(out, file);
  ASSERT_TRUE(ConcatItemIdListsInto(folder, nullptr, &out));
  EXPECT_EQ(Bytes(out), Bytes(folder));
  ASSERT_TRUE(ConcatItemIdListsInto(empty, file, &out));
  EXPECT_EQ(Bytes(out), Bytes(file));
  // With neither list there, out becomes null, not an empty list.
  ASSERT_TRUE(ConcatItemIdListsInto(nullptr, nullptr, &out));
  EXPECT_EQ(out, nullptr);

  // The loop variable is a copy, so the four named pointers are not reset and must not be used
  // after this.
  for (CorvelItemIdList* l : {folder, file, both, empty}) FreeItemIdList(&l);
  FreeItemIdList(&out);  // null: nothing to do
  FreeItemIdList(nullptr);
}

TEST(ItemIdList, AnItemShorterThanItsSizeFieldEndsTheList) {
  CorvelItemIdList* list = MakeList({{'a'}, {'b', 'c'}});
  // The first item takes bytes 0 to 2, so the second size field starts at 3. A size of one cannot
  // cover the field's own two bytes, so counting stops after the first item's three.
  list[3] = 1;  // the second item claims one byte
  list[4] = 0;
  EXPECT_EQ(ItemIdListItemBytes(list), 3u);
  FreeItemIdList(&list);
  EXPECT_EQ(list, nullptr);
}
