/*
 * Checks lists whose links live inside the nodes, so that one Node can sit in a plain and a
 * vertical list without either disturbing the other. The tests link nodes in some order and read
 * it back through Walk, which holds the forward chain, the backward chain and the count against
 * each other. A node adds its name to a shared string when it dies, and that string shows which
 * list deletes its nodes and in what order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CorvelLinkList.h"

namespace {

// A buffer that sits in a plain and a vertical list at once, as the streamer's do.
struct Node : CCorvelDoubleLinkObject, CCvVerticalDoubleLinkObject {
  Node(char n, std::string* log) : name(n), deleted(log) {}
  ~Node() override {
    // A null log lets a node die unrecorded, for tests that only look at links.
    if (deleted) *deleted += name;
  }
  char name;
  std::string* deleted;
};

// The two link bases lie at different offsets in a Node, so the cast has to start from the right
// base type. The overloads let Walk pick it from the list's own node pointer.
Node* AsNode(CCorvelSingleLinkObject* p) { return static_cast<Node*>(p); }
Node* AsNode(CCvVerticalSingleLinkObject* p) { return static_cast<Node*>(p); }

// Forward walk and backward walk must agree, and the count must match.
template <typename List>
std::string Walk(List& list) {
  std::string fwd, back;
  int32_t n = 0;
  // kNext is a pointer to member, so the same loop follows whichever chain the list type uses.
  for (auto* p = list.GetFirst(); p; p = p->*List::kNext, ++n) fwd += AsNode(p)->name;
  for (auto* p = list.GetLast(); p; p = list.Previous(p)) back.insert(back.begin(), AsNode(p)->name);
  EXPECT_EQ(fwd, back);
  EXPECT_EQ(n, list.GetCount());
  return fwd;
}

TEST(CorvelLinkLists, LinkingInBothChainsIndependently) {
  std::string deleted;
  Node a('a', &deleted), b('b', &deleted), c('c', &deleted), d('d', &deleted);
  CCorvelDoubleLinkList plain;
  CCvVerticalDoubleLinkList vertical;
  plain.Append(&a);
  plain.Append(&b);
  plain.Prepend(&c);
  // The plain order grows as a, ab, cab and then cadb.
  plain.InsertAfter(&a, &d);
  vertical.Append(&b);
  // Inserting after null puts the node at the front, so b becomes ab.
  vertical.InsertAfter(nullptr, &a);
  vertical.InsertAfter(&b, &c);
  EXPECT_EQ(Walk(plain), "cadb");
  EXPECT_EQ(Walk(vertical), "abc");

  EXPECT_TRUE(plain.Remove(&d));
  EXPECT_FALSE(plain.Remove(&d));
  EXPECT_TRUE(plain.Remove(&b));  // the last one
  EXPECT_TRUE(plain.Remove(&c));  // the first one
  EXPECT_EQ(Walk(plain), "a");
  EXPECT_EQ(Walk(vertical), "abc");
  EXPECT_EQ(vertical.RemoveFirst(), &a);
  EXPECT_EQ(Walk(vertical), "bc");

  // Clear unlinks without deleting. The plain list would otherwise delete these stack nodes when
  // it goes out of scope.
  plain.Clear();
  vertical.Clear();
  EXPECT_TRUE(plain.IsEmpty());
  EXPECT_EQ(a.next, nullptr);
  EXPECT_EQ(b.verticalNext, nullptr);
  EXPECT_EQ(c.verticalPrevious, nullptr);
  EXPECT_TRUE(deleted.empty());
}

TEST(CorvelLinkLists, SingleListWalksForPrevious) {
  std::string deleted;
  CCorvelSingleLinkList list;
  auto* a = new Node('a', &deleted);
  auto* b = new Node('b', &deleted);
  auto* c = new Node('c', &deleted);
  list.Append(a);
  list.Append(b);
  list.Append(c);
  EXPECT_EQ(list.Previous(a), nullptr);
  EXPECT_EQ(list.Previous(c), b);
  Node stranger('s', nullptr);
  EXPECT_EQ(list.Previous(&stranger), c);  // not in the list: the last node
  EXPECT_FALSE(list.Remove(&stranger));
  // Removing the tail has to move the last pointer back to b, or the next Append would hang c on
  // the wrong node.
  EXPECT_TRUE(list.Remove(c));
  EXPECT_EQ(list.GetLast(), b);
  list.Append(c);
  EXPECT_EQ(Walk(list), "abc");
  EXPECT_TRUE(list.Contains(b));
  list.DeleteAll();
  EXPECT_EQ(deleted, "abc");
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetFirst(), nullptr);
  EXPECT_EQ(list.GetLast(), nullptr);
}

TEST(CorvelLinkLists, PlainListOwnsItsNodesAndTheVerticalDoesNot) {
  std::string deleted;
  {
    CCvVerticalSingleLinkList vertical;
    {
      CCorvelDoubleLinkList plain;
      for (char n : std::string("xyz")) {
        auto* node = new Node(n, &deleted);
        plain.Append(node);
        vertical.Prepend(node);
      }
      EXPECT_EQ(Walk(vertical), "zyx");
      // The vertical list outlives the plain one, whose end deletes the nodes, so it lets go of
      // them first.
      vertical.Clear();
    }
    EXPECT_EQ(deleted, "xyz");
  }
  EXPECT_EQ(deleted, "xyz");
}

TEST(CorvelLinkLists, DoubleRemoveThroughTheBaseKeepsPreviousLinks) {
  Node a('a', nullptr), b('b', nullptr), c('c', nullptr);
  CCorvelDoubleLinkList list;
  CCorvelSingleLinkList& base = list;
  base.Append(&a);
  base.Append(&b);
  base.Append(&c);
  // Remove is called through the single-link base, yet it must also repair the backward link from
  // c to a.
  EXPECT_TRUE(base.Remove(&b));
  EXPECT_EQ(c.previous, &a);
  EXPECT_EQ(Walk(list), "ac");
  list.Clear();
}

}  // namespace
