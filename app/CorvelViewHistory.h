#pragma once
// The nodes the right pane has shown, like a browser's history: at most 100
// UI objects (not owned) and a position that is one of them or the end, past
// the last. An empty history stands at the end.
#include <cstddef>
#include <list>

class CorvelFrameNodeUi;

class CorvelViewHistory {
 public:
  static constexpr size_t kMaxEntries = 100;

  CorvelViewHistory() = default;
  CorvelViewHistory(const CorvelViewHistory&) = delete;
  CorvelViewHistory& operator=(const CorvelViewHistory&) = delete;

  // Records ui after the current entry, dropping every entry after it (all
  // of them when at the end) and, when full, the oldest; ui becomes current.
  void Record(CorvelFrameNodeUi* ui);
  // One entry back (from the end: the last) or forward (from the end: the
  // first); the entry to show, null when the position cannot move.
  CorvelFrameNodeUi* Back();
  CorvelFrameNodeUi* Forward();
  bool CanGoBack() const { return position_ != entries_.begin(); }
  bool CanGoForward() const { return !entries_.empty() && position_ != std::prev(entries_.end()); }
  // Removes every entry of ui; a current one hands the position to the entry
  // that followed it (the end when it was the last).
  void Remove(CorvelFrameNodeUi* ui);
  void Reset();

  // The current entry; null at the end.
  CorvelFrameNodeUi* Current() const { return AtEnd() ? nullptr : *position_; }
  bool AtEnd() const { return position_ == entries_.end(); }
  // The position's index, -1 at the end.
  int Position() const;
  const std::list<CorvelFrameNodeUi*>& Entries() const { return entries_; }

 private:
  std::list<CorvelFrameNodeUi*> entries_;
  std::list<CorvelFrameNodeUi*>::iterator position_ = entries_.end();
};
