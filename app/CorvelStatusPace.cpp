#include "app/CorvelStatusPace.h"

#include <QCoreApplication>
#include <QEvent>

CorvelStatusPace::CorvelStatusPace(QObject* parent, std::function<bool()> tick)
    : QObject(parent), tick_(std::move(tick)) {
  timer_.setInterval(kBusyMs);
  connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
  // Input shows what it changed within a busy tick, also after a rest.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

CorvelStatusPace::~CorvelStatusPace() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void CorvelStatusPace::Start() {
  quiet_ = 0;
  SetInterval(kBusyMs);
  timer_.start();
}

void CorvelStatusPace::Stop() { timer_.stop(); }

void CorvelStatusPace::Tick() {
  const bool moved = tick_ && tick_();
  if (inputTicks_ > 0) --inputTicks_;
  if (moved) {
    quiet_ = 0;
    SetInterval(kBusyMs);
  } else if (quiet_ < kQuietTicks && ++quiet_ == kQuietTicks) {
    SetInterval(kRestMs);
  }
}

void CorvelStatusPace::Wake() {
  quiet_ = 0;
  if (timer_.interval() == kBusyMs) return;
  SetInterval(kBusyMs);
}

void CorvelStatusPace::SetInterval(int ms) {
  if (timer_.interval() == ms) return;
  // setInterval restarts a running timer from now.
  timer_.setInterval(ms);
}

bool CorvelStatusPace::eventFilter(QObject* watched, QEvent* e) {
  switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Drop:
      if (timer_.isActive()) Wake();
      inputTicks_ = kQuietTicks;
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, e);
}
