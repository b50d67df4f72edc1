#pragma once
// Observers and the subject that tells them. Attach and detach may run on
// another thread than the one that notifies (a MIDI callback), so the list is
// only walked and changed under its lock.
#include <algorithm>
#include <mutex>
#include <vector>

template <class S, class E>
class Observer {
 public:
  virtual ~Observer() = default;
  virtual void Update(S* subject, E event) = 0;
};

template <class S, class E>
class Subject {
 public:
  void Attach(Observer<S, E>* o) {
    std::lock_guard<std::mutex> lock(observersLock_);
    if (o && std::find(observers_.begin(), observers_.end(), o) == observers_.end()) observers_.push_back(o);
  }
  void Detach(Observer<S, E>* o) {
    std::lock_guard<std::mutex> lock(observersLock_);
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
  }
  void DetachAll() {
    std::lock_guard<std::mutex> lock(observersLock_);
    observers_.clear();
  }
  size_t ObserverCount() {
    std::lock_guard<std::mutex> lock(observersLock_);
    return observers_.size();
  }

 protected:
  void NotifyObservers(S* subject, E event) {
    std::lock_guard<std::mutex> lock(observersLock_);
    for (Observer<S, E>* o : observers_) o->Update(subject, event);
  }

 private:
  std::mutex observersLock_;
  std::vector<Observer<S, E>*> observers_;
};
