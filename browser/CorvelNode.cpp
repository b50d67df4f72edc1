/*
 * Implements the tree that browser nodes share: ownership, notices, population, paths and lookup.
 * A parent owns its children; Attach enters a node in the parent's list, and Delete takes it out
 * before destroying it. Both tell the parent's observers and then the clients registered at the
 * root. EnsurePopulated builds a subtree once, guarded by the populated flag, while Refresh
 * rebuilds it and RefreshPopulated updates the parts already built. Loops that call out to nodes
 * or clients run over copies, because the calls may change the lists.
 */
#include "browser/CorvelNode.h"

#include <algorithm>

CorvelNode::CorvelNode(CorvelNode* parent, CorvelTag tag, uint32_t flags, uint32_t maxNameLength)
    : maxNameLength_(maxNameLength), typeTag_(tag), flags_(flags), parent_(parent) {}

CorvelNode::~CorvelNode() {
  // Delete has unlinked the node already; this only holds for a node that
  // never went through it (the root as a member), whose subtree still goes
  // while the fields below are alive.
  if (!unlinked_) Unlink();
}

void CorvelNode::Delete(CorvelNode* node) {
  if (!node) return;
  // Unlinking before the delete lets clients see a node whose derived part is still whole; inside
  // the base destructor its virtual calls would no longer reach the derived class.
  node->Unlink();
  delete node;
}

void CorvelNode::Unlink() {
  unlinked_ = true;
  DeleteChildrenFromLast();
  flags_ &= ~kNodePopulated;
  if (parent_) {
    auto& siblings = parent_->children_;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it != siblings.end()) siblings.erase(it);
    parent_->NotifyChildrenChanged();
  }
  // The parent has dropped the node, but parent_ is still set, so the root and its clients can be
  // reached.
  CorvelNode* root = GetRoot();
  if (root != this)
    if (const auto* clients = root->UiClients())
      for (CorvelNodeUiClient* c : std::vector<CorvelNodeUiClient*>(*clients)) c->OnNodeRemoved(this);
}

void CorvelNode::AddObserver(CorvelNodeObserver* observer) {
  if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
    observers_.push_back(observer);
}

void CorvelNode::RemoveObserver(CorvelNodeObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void CorvelNode::NotifyChildrenChanged() {
  // Told from a copy, so that the list may change meanwhile; one removed
  // meanwhile is not told.
  const std::vector<CorvelNodeObserver*> told(observers_);
  for (CorvelNodeObserver* o : told)
    if (std::find(observers_.begin(), observers_.end(), o) != observers_.end())
      o->Update(this, CorvelNodeEvent::ChildrenChanged);
}

void CorvelNode::Attach() {
  attached_ = true;
  if (parent_) {
    parent_->children_.push_back(this);
    parent_->NotifyChildrenChanged();
  }
  if (const auto* clients = GetRoot()->UiClients())
    for (CorvelNodeUiClient* c : std::vector<CorvelNodeUiClient*>(*clients)) c->OnNodeAdded(this);
}

CorvelNode* CorvelNode::GetRoot() {
  CorvelNode* n = this;
  while (n->parent_) n = n->parent_;
  return n;
}

void CorvelNode::DeleteChildrenFromLast() {
  while (!children_.empty()) {
    CorvelNode* last = children_.back();
    Delete(last);
    // A child that did not take itself out of the list leaves anyway.
    if (!children_.empty() && children_.back() == last) children_.pop_back();
  }
}

std::u16string CorvelNode::GetPath() const {
  // The root's name is left out of paths: "A" under the root with a child "B" gives "A\B" for the
  // child.
  if (!parent_ || !parent_->parent_) return name_;
  std::u16string path = parent_->GetPath();
  // A parent not yet named (its bridge names it) adds no separator.
  if (path.empty()) return name_;
  if (path.back() != u'\\') path += u'\\';
  return path + name_;
}

void CorvelNode::Refresh() {
  DeleteChildrenFromLast();
  flags_ &= ~kNodePopulated;
  if (Populate()) flags_ |= kNodePopulated;
  AfterPopulate();
}

// A failed Populate leaves the flag clear, so the next call deletes what was made and starts
// again.
bool CorvelNode::EnsurePopulated() {
  if (flags_ & kNodePopulated) return true;
  DeleteChildrenFromLast();
  flags_ &= ~kNodePopulated;
  UpdateFromObject();
  const bool result = Populate();
  if (result) flags_ |= kNodePopulated;
  AfterPopulate();
  // Copied because a child's UpdateFromObject can make its parent sort the list during the loop.
  for (CorvelNode* child : std::vector<CorvelNode*>(children_)) {
    if (child->flags_ & kNodeAutoPopulate)
      child->EnsurePopulated();
    else
      child->UpdateFromObject();
  }
  return result;
}

void CorvelNode::RefreshPopulated(bool force) {
  UpdateFromObject();
  // A node not yet populated stays that way unless it is forced or populates by itself; force is
  // not passed on to the children.
  if (!force && !(flags_ & (kNodePopulated | kNodeAutoPopulate))) return;
  Refresh();
  for (CorvelNode* child : std::vector<CorvelNode*>(children_)) child->RefreshPopulated(false);
}

CorvelNode* CorvelNode::FindChildByKind(int kind) const {
  for (CorvelNode* c : children_)
    if (c->GetKind() == kind) return c;
  return nullptr;
}

// Needs the children in ascending order of number. With numbers 0 to 7 and 7 wanted, it probes
// positions 4, 6 and 7. A missing number can make it step to and fro between two neighbours, which
// the limit of 100 single steps ends.
CorvelNode* CorvelNode::FindChildByNumber(uint16_t number) const {
  // Halves its way towards the number, then walks one child at a time.
  const int n = static_cast<int>(children_.size());
  int position = n / 2;
  int step = std::max((n / 2) / 2, 1);
  int unitProbes = 0;
  while (position >= 0 && position < n && unitProbes < 100) {
    CorvelNode* child = children_[position];
    const int32_t at = child->ObjectNumber();
    if (at == number) return child;
    position += at < number ? step : -step;
    step /= 2;
    if (step <= 1) {
      step = 1;
      ++unitProbes;
    }
  }
  return nullptr;
}

CorvelNode* CorvelNode::FindByPath(const std::u16string& path) {
  if (GetPath() == path) return this;
  return SearchChildren(this, path);
}

CorvelNode* CorvelNode::SearchChildren(const CorvelNode* node, const std::u16string& path) {
  for (CorvelNode* child : node->children_) {
    const std::u16string childPath = child->GetPath();
    if (childPath == path) return child;
    // A plain text prefix is enough to descend, so "A" is searched for "AB\x" in vain before its
    // sibling "AB" is tried.
    if (path.compare(0, childPath.size(), childPath) == 0)
      if (CorvelNode* found = SearchChildren(child, path)) return found;
  }
  return nullptr;
}

int CorvelNode::GetIndexInParent() const {
  if (!parent_) return -1;
  const auto& s = parent_->children_;
  auto it = std::find(s.begin(), s.end(), this);
  return it == s.end() ? -1 : static_cast<int>(it - s.begin());
}

void CorvelNode::DeleteChildren() {
  DeleteChildrenFromLast();
  flags_ &= ~kNodePopulated;
}

void CorvelNode::DeleteChildrenAndNotify() {
  DeleteChildren();
  NotifyChildrenChanged();
}

void CorvelTrimTrailingBlanks(std::u16string& text) {
  const size_t last = text.find_last_not_of(u' ');
  // For text of nothing but blanks the erase starts at 0 and empties it; "Bass  " is cut after
  // index 3.
  text.erase(last == std::u16string::npos ? 0 : last + 1);
}

void CorvelNode::SetName(const std::u16string& text) {
  name_ = text;
  CorvelTrimTrailingBlanks(name_);
}
