#pragma once
// The pace of the main window's status tick (toolbar states, meters,
// indicators): every 100 ms while something moves, slower once a second of
// ticks has shown nothing new, and fast again at the first input or
// movement. The meters take peaks, so a slower tick loses nothing: it only
// shows the first sign of sound a little later.
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <memory>

class OsWake;

class CorvelStatusPace : public QObject {
 public:
  static constexpr int kBusyMs = 100;
  static constexpr int kRestMs = 250;
  static constexpr int kQuietTicks = 10;

  // `tick` runs one update and says whether it saw anything move.
  CorvelStatusPace(QObject* parent, std::function<bool()> tick);
  ~CorvelStatusPace() override;

  // How the tick sleeps: after a resting tick that saw nothing move, where
  // `canSleep` says that nothing shown can change without an event of this
  // thread, the timer stops. `arm` sets up what wakes it without one (the
  // engine's first sign of activity) and returns that wake, null where it
  // cannot sleep; `disarm` undoes it. Any event of this thread but painting
  // wakes the tick, which then asks everything at its next tick.
  void SetSleep(std::function<bool()> canSleep, std::function<const OsWake*()> arm, std::function<void()> disarm);
  bool Asleep() const { return asleep_; }

  void Start();
  // Stops, also asleep; input does not start it again.
  void Stop();
  // One tick, as the timer runs it.
  void Tick();
  // Back to the busy pace at once.
  void Wake();
  int Interval() const { return timer_.interval(); }
  // At the slower pace: nothing moved and no input came for a while.
  bool Resting() const { return timer_.interval() == kRestMs; }
  // Input came within the last kQuietTicks ticks.
  bool RecentInput() const { return inputTicks_ > 0; }
  bool Active() const { return timer_.isActive(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void SetInterval(int ms);
  void Sleep();
  void WakeUp(bool input);

  std::function<bool()> tick_;
  std::function<bool()> canSleep_;
  std::function<const OsWake*()> arm_;
  std::function<void()> disarm_;
  const OsWake* wake_ = nullptr;
  std::unique_ptr<QSocketNotifier> notifier_;
  bool asleep_ = false;
  QTimer timer_;
  int quiet_ = 0;
  int inputTicks_ = 0;
};
