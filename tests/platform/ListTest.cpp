/*
 * Checks a list of owned object pointers in which an entry may be empty and still keeps its index.
 * Fill turns a pattern such as "a.c" into entries and Show turns the list back into a pattern, so
 * the expected results read as strings. Items log their name to the fixture's vector when they
 * die, which tells a moved or detached item from a deleted one. Many tests therefore look at the
 * log while the list is still alive, before its destructor adds the remaining items.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/CorvelList.h"

namespace {

// Items that record their deletion, so ownership mistakes show.
struct Item : CCorvelObject {
  Item(char n, std::vector<char>* log) : name(n), deleted(log) {}
  ~Item() override { deleted->push_back(name); }
  char name;
  std::vector<char>* deleted;
};

class ItemList : public CCorvelList {
 public:
  // The tests supply every item themselves, so creating and cloning yield nothing.
  CCorvelObject* CreateItem() override { return nullptr; }
  CCorvelObject* CloneItem(CCorvelObject*) override { return nullptr; }
};

// Lists written as strings: a letter per item, '.' per empty entry.
struct CorvelListTest : ::testing::Test {
  std::vector<char> deleted;
  Item* New(char c) { return new Item(c, &deleted); }
  void Fill(CCorvelList& list, const std::string& pattern) {
    // A failed ASSERT here returns from Fill only; the calling test carries on.
    for (char c : pattern) ASSERT_TRUE(list.Append(c == '.' ? nullptr : New(c)));
  }
  static std::string Show(const CCorvelList& list) {
    std::string s;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
      auto* item = list.GetAtAs<Item>(i);
      s += item ? item->name : '.';
    }
    return s;
  }
};

TEST_F(CorvelListTest, ReplaceAt) {
  // An index past the end fills the space between with empty entries: "ab" with index 5 gets
  // empties at 2, 3 and 4 and then x. Only an occupied entry causes a deletion.
  const struct { const char* before; int32_t index; const char* after; std::vector<char> deleted; } cases[] = {
      {"ab", 5, "ab...x", {}},
      {"abc", 1, "axc", {'b'}},
      {"a.c", 1, "axc", {}},
      {"ab", 2, "abx", {}},
      {"", 0, "x", {}},
  };
  for (const auto& c : cases) {
    // The previous round's list logged its remaining items when it was destroyed.
    deleted.clear();
    {
      ItemList list;
      Fill(list, c.before);
      EXPECT_TRUE(list.ReplaceAt(New('x'), c.index));
      EXPECT_EQ(Show(list), c.after) << c.before << " @" << c.index;
      EXPECT_EQ(deleted, c.deleted) << c.before << " @" << c.index;
    }
  }
}

TEST_F(CorvelListTest, ReplaceAtRefusesBadIndicesAndLeavesTheItemToTheCaller) {
  ItemList list;
  Fill(list, "ab");
  // kMaxIndex itself is refused, so valid indices stay below it.
  for (int32_t index : {-1, CCorvelList::kMaxIndex, 0x7FFFFFFF}) {
    // The item is on the stack, so a list that kept it after returning false would delete memory
    // it must not.
    Item x('x', &deleted);
    EXPECT_FALSE(list.ReplaceAt(&x, index)) << index;
    EXPECT_EQ(Show(list), "ab");
  }
  EXPECT_EQ(deleted, (std::vector<char>{'x', 'x', 'x'}));  // only the stack items themselves
}

TEST_F(CorvelListTest, LookupsOutOfRange) {
  ItemList list;
  Fill(list, "a.c");
  EXPECT_EQ(list.GetAt(-1), nullptr);
  EXPECT_EQ(list.GetAt(3), nullptr);
  // Entry 1 is empty, but searching for null does not find it.
  EXPECT_EQ(list.IndexOf(nullptr), -1);
  EXPECT_EQ(list.IndexOf(list.GetAt(2)), 2);
  Item stranger('z', &deleted);
  EXPECT_EQ(list.IndexOf(&stranger), -1);
}

TEST_F(CorvelListTest, FreeIndices) {
  // Without an empty entry the searches answer the count, the place where an append would go. A
  // start beyond the end comes back unchanged (7 for "ab") and a negative one counts as 0.
  // FindFreeRun does not offer index 0, so an empty list gives 1. A run may also reach past the
  // end: ".." has room for three from index 1.
  const struct { const char* list; int32_t start, fromStart, free, run1, run2, run3; } cases[] = {
      // list      start  from  free  run(1) run(2) run(3)
      {"a.b..c", 0, 1, 1, 1, 3, 6},
      {"a.b..c", 2, 3, 1, 1, 3, 6},
      {"ab", 0, 2, 2, 2, 2, 2},
      {"ab", 7, 7, 2, 2, 2, 2},
      {"a", 0, 1, 1, 1, 1, 1},
      {"..", -3, 0, 0, 1, 1, 1},
      {"", 0, 0, 0, 1, 1, 1},
      {".a.bc...", 0, 0, 0, 2, 5, 5},
  };
  for (const auto& c : cases) {
    ItemList list;
    Fill(list, c.list);
    EXPECT_EQ(list.FindFreeIndexFrom(c.start), c.fromStart) << c.list;
    EXPECT_EQ(list.FindFreeIndex(), c.free) << c.list;
    EXPECT_EQ(list.FindFreeRun(1), c.run1) << c.list;
    EXPECT_EQ(list.FindFreeRun(2), c.run2) << c.list;
    EXPECT_EQ(list.FindFreeRun(3), c.run3) << c.list;
  }
}

TEST_F(CorvelListTest, Placing) {
  // The second method leaves index 0 alone even when it is empty: ".a" becomes ".ax", and an empty
  // list first gets an empty entry 0.
  const struct { const char* before; const char* first; int32_t at; const char* fromOne; int32_t atOne; } cases[] = {
      {"", "x", 0, ".x", 1},
      {"a", "ax", 1, "ax", 1},
      {".a", "xa", 0, ".ax", 2},
      {"a.b.", "axb.", 1, "axb.", 1},
      {"ab.", "abx", 2, "abx", 2},
  };
  for (const auto& c : cases) {
    // Each method gets its own copy of the pattern, since placing changes the list.
    ItemList a, b;
    Fill(a, c.before);
    Fill(b, c.before);
    EXPECT_EQ(a.PlaceAtFirstFree(New('x')), c.at) << c.before;
    EXPECT_EQ(Show(a), c.first) << c.before;
    EXPECT_EQ(b.PlaceAtFirstFreeFromOne(New('x')), c.atOne) << c.before;
    EXPECT_EQ(Show(b), c.fromOne) << c.before;
  }
}

TEST_F(CorvelListTest, MoveIntoFreeSlotsOf) {
  // Empty source entries are skipped, and items that find no free slot are appended. For "xyz"
  // into ".a.", x takes 0, y takes 2 and z goes to the end.
  const struct { const char* from; const char* into; const char* result; } cases[] = {
      {"x.y", "a.", "axy"},
      {"xy", "", "xy"},
      {"...", "a", "a"},
      {"xyz", ".a.", "xayz"},
  };
  for (const auto& c : cases) {
    deleted.clear();
    ItemList from, into;
    Fill(from, c.from);
    Fill(into, c.into);
    from.MoveIntoFreeSlotsOf(into);
    EXPECT_EQ(Show(into), c.result) << c.from << " into " << c.into;
    EXPECT_EQ(from.GetCount(), 0) << c.from;
    EXPECT_TRUE(deleted.empty()) << c.from;
  }
}

TEST_F(CorvelListTest, MovingAndSharingEntries) {
  ItemList a, b, c;
  Fill(a, "p.q");
  Fill(b, "r");
  ASSERT_TRUE(a.MoveAllTo(b));
  EXPECT_EQ(Show(b), "rp.q");
  EXPECT_EQ(a.GetCount(), 0);
  // Moving a list into itself is refused and leaves the entries as they were.
  EXPECT_FALSE(b.MoveAllTo(b));
  EXPECT_EQ(Show(b), "rp.q");

  ASSERT_TRUE(c.AppendEntriesOf(b));  // shared: only one of them may delete
  EXPECT_EQ(Show(c), "rp.q");
  EXPECT_EQ(c.GetAt(1), b.GetAt(1));
  // DetachAt empties an entry without deleting its item and keeps the count. Both lists hold the
  // same pointers here, so c must give them up before its destructor runs.
  for (int32_t i = 0; i < c.GetCount(); ++i) c.DetachAt(i);
  EXPECT_EQ(Show(c), "....");
  EXPECT_TRUE(deleted.empty());
}

TEST_F(CorvelListTest, DetachRemoveAndPrepend) {
  ItemList list;
  Fill(list, "abc");
  CCorvelObject* b = list.DetachAt(1);
  EXPECT_EQ(Show(list), "a.c");
  // Unlike DetachAt, RemoveAt closes the gap, so the count drops from 3 to 2.
  CCorvelObject* c = list.RemoveAt(2);
  EXPECT_EQ(Show(list), "a.");
  EXPECT_EQ(list.RemoveAt(5), nullptr);
  EXPECT_TRUE(list.Prepend(c));
  EXPECT_TRUE(list.Prepend(nullptr));
  EXPECT_EQ(Show(list), ".ca.");
  EXPECT_TRUE(list.Detach(c));
  EXPECT_FALSE(list.Detach(c));
  EXPECT_TRUE(deleted.empty());
  // Detached and removed items belong to the caller, so the test deletes them.
  delete b;
  delete c;
  ItemList empty;
  EXPECT_TRUE(empty.Prepend(New('z')));
  EXPECT_EQ(Show(empty), "z");
}

TEST_F(CorvelListTest, RetainItemsInKeepsOnlyTheSameObjects) {
  ItemList bank, preview;
  Fill(bank, "ab");
  Fill(preview, "...");
  Item* copy = New('a');  // an equal copy, not the same object
  preview.ReplaceAt(copy, 0);
  preview.DetachAt(1);
  Item* shared = bank.GetAtAs<Item>(1);
  preview.ReplaceAt(shared, 1);
  preview.RetainItemsIn(bank);
  EXPECT_EQ(Show(preview), ".b.");
  EXPECT_TRUE(deleted.empty());  // nulled, never deleted
  // The bank still owns b; leaving it in both lists would delete it twice.
  preview.DetachAt(1);
  // RetainItemsIn emptied the copy's entry without deleting it, so no list owns it any more.
  delete copy;
}

TEST_F(CorvelListTest, DeleteAllDeletesEachItemOnceAndStaysUsable) {
  {
    ItemList list;
    Fill(list, "a.b");
    list.DeleteAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(deleted, (std::vector<char>{'a', 'b'}));
    // This item is deleted by the list's destructor. The log then also shows that a and b were not
    // deleted a second time.
    Fill(list, "c");
  }
  EXPECT_EQ(deleted, (std::vector<char>{'a', 'b', 'c'}));
}

}  // namespace
