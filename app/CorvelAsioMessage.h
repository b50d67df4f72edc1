#pragma once
// A driver message as the GUI thread hands it on: the driver's selector and
// value. The application keeps the list of those who want them.
#include "host/hub/CorvelSubject.h"

struct AsioMessage {
  int32_t selector = 0;
  int32_t value = 0;
};

class AsioMessageSubject;
using AsioMessageObserver = Observer<AsioMessageSubject, AsioMessage>;

class AsioMessageSubject : public Subject<AsioMessageSubject, AsioMessage> {
 public:
  void NotifyAsioMessage(AsioMessage m) { NotifyObservers(this, m); }
};
