#pragma once
// Observers and the subject that tells them. Attach and detach may run on
// another thread than the one that notifies (a MIDI callback, which may be a
// real-time thread's): the list is walked without a lock, and once Detach
// returns the observer is not called any more.
#include "os/OsReadMostlyList.h"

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
    if (o) observers_.Add(o);
  }
  void Detach(Observer<S, E>* o) { observers_.Remove(o); }
  void DetachAll() { observers_.Clear(); }
  size_t ObserverCount() { return observers_.Size(); }

 protected:
  void NotifyObservers(S* subject, E event) {
    observers_.ForEach([&](Observer<S, E>* o) { o->Update(subject, event); });
  }

 private:
  OsReadMostlyList<Observer<S, E>*> observers_;
};
