/*
 * Runs a status callback on a timer whose interval follows what the callback reports. Tick slows
 * the timer after a run of still ticks and may then call Sleep, which stops it. While asleep, the
 * application-wide event filter or the notifier on the wake's descriptor calls WakeUp, which
 * disarms and restarts the timer. asleep_ gates the disarming, so a second wake or a Stop does not
 * repeat it.
 */
#include "app/CorvelStatusPace.h"

#include <QCoreApplication>
#include <QEvent>

#include "os/OsWake.h"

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

void CorvelStatusPace::SetSleep(std::function<bool()> canSleep, std::function<const OsWake*()> arm,
                                std::function<void()> disarm) {
  canSleep_ = std::move(canSleep);
  arm_ = std::move(arm);
  disarm_ = std::move(disarm);
}

void CorvelStatusPace::Start() {
  quiet_ = 0;
  SetInterval(kBusyMs);
  timer_.start();
}

void CorvelStatusPace::Stop() {
  if (asleep_) {
    asleep_ = false;
    if (disarm_) disarm_();
  }
  // The wake may go with its hub once stopped.
  notifier_.reset();
  wake_ = nullptr;
  timer_.stop();
}

void CorvelStatusPace::Sleep() {
  const OsWake* wake = arm_ ? arm_() : nullptr;
  if (!wake || wake->Fd() < 0) {
    // Without a descriptor there is nothing to watch, so the arming is undone and the timer keeps
    // running.
    if (wake && disarm_) disarm_();
    return;
  }
  if (wake != wake_ || !notifier_) {
    notifier_ = std::make_unique<QSocketNotifier>(wake->Fd(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { WakeUp(false); });
    wake_ = wake;
  }
  notifier_->setEnabled(true);
  asleep_ = true;
  timer_.stop();
}

void CorvelStatusPace::WakeUp(bool input) {
  if (!asleep_) return;
  asleep_ = false;
  // The notifier fires as long as the descriptor is readable, so it is switched off until the next
  // sleep.
  if (notifier_) notifier_->setEnabled(false);
  if (wake_) wake_->Clear();
  if (disarm_) disarm_();
  // What woke it shows at the next tick, at the pace it would have had.
  quiet_ = input ? 0 : kQuietTicks;
  // Without input quiet_ is already at its limit, so a single still tick can send it back to
  // sleep.
  SetInterval(input ? kBusyMs : kRestMs);
  timer_.start();
}

void CorvelStatusPace::Tick() {
  // Read before the callback, so a change of pace made inside it does not count for this tick.
  const bool resting = Resting();
  const bool moved = tick_ && tick_();
  if (inputTicks_ > 0) --inputTicks_;
  // The timer is inactive if the callback called Stop, and sleeping then would let an event start
  // it again.
  if (!moved && resting && inputTicks_ == 0 && timer_.isActive() && canSleep_ && canSleep_()) {
    Sleep();
    return;
  }
  if (moved) {
    quiet_ = 0;
    SetInterval(kBusyMs);
  } else if (quiet_ < kQuietTicks && ++quiet_ == kQuietTicks) {
    // Reached once, after ten still ticks in a row; quiet_ then stays at the limit until something
    // resets it.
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
      if (asleep_) WakeUp(true);
      if (timer_.isActive()) Wake();
      inputTicks_ = kQuietTicks;
      break;
    // Painting shows what is there and changes nothing a tick shows.
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::LayoutRequest:
      break;
    default:
      if (asleep_) WakeUp(false);
      break;
  }
  return QObject::eventFilter(watched, e);
}
