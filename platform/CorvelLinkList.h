#pragma once
#include <cstdint>

// Intrusive linked lists of the real-time side (engine voices, zones and
// effects, the streamer's buffers). Nodes carry their own links, so linking
// and unlinking never allocate and may run on the audio thread. An object
// that derives from both the plain and the vertical node bases sits in two
// lists at once, one through each pair of links.
//
// Node destructors unlink nothing: take a node out of its lists first.

class CCorvelSingleLinkObject {
 public:
  virtual ~CCorvelSingleLinkObject() = default;
  CCorvelSingleLinkObject* next = nullptr;
};

class CCorvelDoubleLinkObject : public CCorvelSingleLinkObject {
 public:
  CCorvelSingleLinkObject* previous = nullptr;
};

class CCvVerticalSingleLinkObject {
 public:
  virtual ~CCvVerticalSingleLinkObject() = default;
  CCvVerticalSingleLinkObject* verticalNext = nullptr;
};

class CCvVerticalDoubleLinkObject : public CCvVerticalSingleLinkObject {
 public:
  CCvVerticalSingleLinkObject* verticalPrevious = nullptr;
};

// A singly linked chain through one next link of its nodes. The lists below
// are this chain over the plain or the vertical links.
template <typename NodeT, NodeT* NodeT::*NextLink>
class CorvelLinkChain {
 public:
  using Node = NodeT;
  static constexpr NodeT* NodeT::*kNext = NextLink;

  CorvelLinkChain() = default;
  virtual ~CorvelLinkChain() = default;
  CorvelLinkChain(const CorvelLinkChain&) = delete;
  CorvelLinkChain& operator=(const CorvelLinkChain&) = delete;

  // The node whose next link is `node`: null for the first node, the last
  // node when `node` is not in the list.
  virtual Node* Previous(Node* node) {
    Node* before = nullptr;
    for (Node* p = first_; p && p != node; p = p->*NextLink) before = p;
    return before;
  }

  virtual void Append(Node* node) {
    node->*NextLink = nullptr;
    if (last_)
      last_->*NextLink = node;
    else
      first_ = node;
    last_ = node;
    ++count_;
  }
  virtual void Prepend(Node* node) {
    node->*NextLink = first_;
    first_ = node;
    if (!last_) last_ = node;
    ++count_;
  }
  // A null `after` prepends.
  virtual void InsertAfter(Node* after, Node* node) {
    if (!after) return Prepend(node);
    node->*NextLink = after->*NextLink;
    after->*NextLink = node;
    if (last_ == after) last_ = node;
    ++count_;
  }
  // False when the node is not in the list.
  virtual bool Remove(Node* node) {
    if (!node) return false;
    Node* before = nullptr;
    Node* p = first_;
    for (; p && p != node; p = p->*NextLink) before = p;
    if (!p) return false;
    (before ? before->*NextLink : first_) = node->*NextLink;
    if (last_ == node) last_ = before;
    node->*NextLink = nullptr;
    --count_;
    return true;
  }
  Node* RemoveFirst() {
    Node* node = first_;
    if (node) Remove(node);
    return node;
  }
  // Unlinks every node without deleting any.
  virtual void Clear() {
    for (Node* p = first_; p;) {
      Node* n = p->*NextLink;
      p->*NextLink = nullptr;
      p = n;
    }
    Reset();
  }
  bool Contains(const Node* node) const {
    for (const Node* p = first_; p; p = p->*NextLink)
      if (p == node) return true;
    return false;
  }

  int32_t GetCount() const { return count_; }
  Node* GetFirst() const { return first_; }
  Node* GetLast() const { return last_; }
  bool IsEmpty() const { return first_ == nullptr; }

 protected:
  // Deletes every node, each through its virtual destructor.
  void DeleteNodes() {
    for (Node* p = first_; p;) {
      Node* n = p->*NextLink;
      delete p;
      p = n;
    }
    Reset();
  }
  void Reset() {
    count_ = 0;
    first_ = last_ = nullptr;
  }

  int32_t count_ = 0;
  Node* first_ = nullptr;
  Node* last_ = nullptr;
};

// Adds the previous links: Previous and Remove take constant time. Every node
// of such a list must be a DoubleNode.
template <typename Chain, typename DoubleNode, typename Chain::Node* DoubleNode::*PreviousLink>
class CorvelDoubleLinkChain : public Chain {
 public:
  using Node = typename Chain::Node;

  Node* Previous(Node* node) override { return node ? AsDouble(node)->*PreviousLink : nullptr; }

  void Append(Node* node) override {
    AsDouble(node)->*PreviousLink = this->last_;
    Chain::Append(node);
  }
  void Prepend(Node* node) override {
    AsDouble(node)->*PreviousLink = nullptr;
    if (this->first_) AsDouble(this->first_)->*PreviousLink = node;
    Chain::Prepend(node);
  }
  void InsertAfter(Node* after, Node* node) override {
    if (!after) return Prepend(node);
    AsDouble(node)->*PreviousLink = after;
    if (Node* n = after->*Chain::kNext) AsDouble(n)->*PreviousLink = node;
    Chain::InsertAfter(after, node);
  }
  bool Remove(Node* node) override {
    if (!node) return false;
    Node* before = AsDouble(node)->*PreviousLink;
    Node* after = node->*Chain::kNext;
    // Links that do not agree with the list mean the node is not in it.
    if ((before ? before->*Chain::kNext : this->first_) != node) return false;
    if ((after ? AsDouble(after)->*PreviousLink : this->last_) != node) return false;
    (before ? before->*Chain::kNext : this->first_) = after;
    (after ? AsDouble(after)->*PreviousLink : this->last_) = before;
    node->*Chain::kNext = nullptr;
    AsDouble(node)->*PreviousLink = nullptr;
    --this->count_;
    return true;
  }
  void Clear() override {
    for (Node* p = this->first_; p; p = p->*Chain::kNext) AsDouble(p)->*PreviousLink = nullptr;
    Chain::Clear();
  }

 private:
  static DoubleNode* AsDouble(Node* node) { return static_cast<DoubleNode*>(node); }
};

// Owns its nodes: the destructor deletes every node.
class CCorvelSingleLinkList : public CorvelLinkChain<CCorvelSingleLinkObject, &CCorvelSingleLinkObject::next> {
 public:
  ~CCorvelSingleLinkList() override { DeleteNodes(); }
  void DeleteAll() { DeleteNodes(); }
};

class CCorvelDoubleLinkList
    : public CorvelDoubleLinkChain<CCorvelSingleLinkList, CCorvelDoubleLinkObject, &CCorvelDoubleLinkObject::previous> {
};

// The second chain of nodes that also sit in a plain list: the plain list
// owns them, so this one deletes nothing.
class CCvVerticalSingleLinkList
    : public CorvelLinkChain<CCvVerticalSingleLinkObject, &CCvVerticalSingleLinkObject::verticalNext> {};

class CCvVerticalDoubleLinkList
    : public CorvelDoubleLinkChain<CCvVerticalSingleLinkList, CCvVerticalDoubleLinkObject,
                                   &CCvVerticalDoubleLinkObject::verticalPrevious> {};
