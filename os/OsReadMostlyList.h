#pragma once
// A list that a real-time thread walks without a lock, and that other threads
// change now and then: a change publishes a new copy of the list, then waits
// until no walk can still be reading the old one before it frees it. A walk
// never locks, allocates or waits; a change may wait for walks in progress,
// so it is never made from inside a walk.
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

template <class T>
class OsReadMostlyList {
 public:
  OsReadMostlyList() = default;
  ~OsReadMostlyList() { delete current_.load(); }
  OsReadMostlyList(const OsReadMostlyList&) = delete;
  OsReadMostlyList& operator=(const OsReadMostlyList&) = delete;

  // Calls visit for each item, in the order they were added.
  template <class Visit>
  void ForEach(Visit&& visit) const {
    // The walk counts itself in its era before it reads the list, and a
    // change reads the counts after it has put the new list in place (all
    // sequentially consistent): either this walk sees the new list, or the
    // change sees this walk and waits for it. Walks that start later count
    // in the next era, so a stream of them never keeps a change waiting.
    std::atomic<int>& walkers = walkers_[era_.load()];
    walkers.fetch_add(1);
    if (const std::vector<T>* list = current_.load())
      for (const T& item : *list) visit(item);
    walkers.fetch_sub(1, std::memory_order_release);
  }

  // False when the item is there already.
  bool Add(const T& item) {
    std::lock_guard<std::mutex> hold(writers_);
    const std::vector<T>* now = current_.load();
    auto next = now ? std::make_unique<std::vector<T>>(*now) : std::make_unique<std::vector<T>>();
    for (const T& i : *next)
      if (i == item) return false;
    next->push_back(item);
    Publish(next.release());
    return true;
  }
  // False when the item was not there. Once it returns no walk calls the item.
  bool Remove(const T& item) {
    std::lock_guard<std::mutex> hold(writers_);
    const std::vector<T>* now = current_.load();
    if (!now) return false;
    auto next = std::make_unique<std::vector<T>>();
    for (const T& i : *now)
      if (!(i == item)) next->push_back(i);
    if (next->size() == now->size()) return false;
    Publish(next.release());
    return true;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(writers_);
    if (current_.load()) Publish(nullptr);
  }
  size_t Size() const {
    std::lock_guard<std::mutex> hold(writers_);
    const std::vector<T>* now = current_.load();
    return now ? now->size() : 0;
  }

 private:
  void Publish(std::vector<T>* next) {
    std::vector<T>* old = current_.exchange(next);
    // A walk that holds the old list counted itself in one of the two eras
    // before the list was replaced: each era is ended in turn, and the walks
    // counted in it (a few calls long each) are waited for.
    for (int phase = 0; phase < 2; ++phase) {
      const int ended = era_.load();
      era_.store(1 - ended);
      while (walkers_[ended].load() != 0) std::this_thread::yield();
    }
    delete old;
  }

  std::atomic<int> era_{0};
  mutable std::atomic<int> walkers_[2] = {};
  std::atomic<std::vector<T>*> current_{nullptr};
  mutable std::mutex writers_;
};
