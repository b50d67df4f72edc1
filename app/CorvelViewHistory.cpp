/*
 * Keeps the visited UI objects in a list, with an iterator as the position and end() for no
 * current entry. List iterators survive changes to other entries, so position_ stays valid while
 * Record trims both ends and Remove erases around it.
 */
#include "app/CorvelViewHistory.h"

#include <iterator>

void CorvelViewHistory::Record(CorvelFrameNodeUi* ui) {
  if (entries_.size() >= kMaxEntries) {
    // Dropping the front entry would leave position_ dangling. Moved to the end, it makes the
    // branch below clear the whole list.
    if (position_ == entries_.begin()) position_ = entries_.end();
    entries_.pop_front();
  }
  if (position_ == entries_.end())
    entries_.clear();
  else
    entries_.erase(std::next(position_), entries_.end());
  entries_.push_back(ui);
  position_ = std::prev(entries_.end());
}

CorvelFrameNodeUi* CorvelViewHistory::Back() {
  if (!CanGoBack()) return nullptr;
  --position_;  // from the end this is the last entry
  return *position_;
}

CorvelFrameNodeUi* CorvelViewHistory::Forward() {
  if (!CanGoForward()) return nullptr;
  position_ = AtEnd() ? entries_.begin() : std::next(position_);
  return *position_;
}

void CorvelViewHistory::Remove(CorvelFrameNodeUi* ui) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (*it != ui) {
      ++it;
      continue;
    }
    const bool current = it == position_;
    it = entries_.erase(it);
    if (current) position_ = it;
  }
}

void CorvelViewHistory::Reset() {
  entries_.clear();
  position_ = entries_.end();
}

int CorvelViewHistory::Position() const {
  return AtEnd() ? -1 : static_cast<int>(std::distance(entries_.begin(), std::list<CorvelFrameNodeUi*>::const_iterator(position_)));
}
