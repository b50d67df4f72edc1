#pragma once
// The scope object of every long operation on the GUI thread: when the
// operation outlasts the delay, the wait cursor (or a cursor file) shows until
// the scope ends; shorter operations change nothing on screen.
//
// While the GUI thread works no timer can fire, and a second thread may not
// touch Qt's cursor. So the operation's own checkpoints (BusyCursor::Checkpoint,
// also called from every progress update) compare a monotonic deadline and
// set the override cursor once it has passed, without pumping events. A delay
// thread waits out the deadline beside the operation and then queues a
// checkpoint to the GUI thread, so that an operation that waits in an event
// loop of its own (a modal window, a wait for a worker) shows the cursor too.
// Busy cursors nest: each keeps its own deadline, and the innermost one
// showing decides the shape until it ends.
#include <QCursor>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

class BusyCursor {
 public:
  using Clock = std::chrono::steady_clock;

  // Start: a delay of 0 or less shows the cursor at once. cursorFile names a
  // cursor image in the program's "Cursors" folder; one that does not load
  // gives the system wait cursor.
  explicit BusyCursor(int delayMs = 500, const char16_t* cursorFile = nullptr);
  // Stop: also when the operation leaves through an exception.
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

  // Shows the cursor of every open busy cursor of this thread whose delay has run out.
  static void Checkpoint();
  // Null for a null name or a file that does not load.
  static std::optional<QCursor> LoadCursorFile(const char16_t* name);

  bool Showing() const { return showing_; }
  int Delay() const { return delay_; }
  bool HasFileCursor() const { return fileCursor_.has_value(); }
  // Whether a delay thread waits beside the operation (never for a delay of 0).
  bool HasDelayThread() const { return delayThread_.joinable(); }

 private:
  void Show();
  static void Apply();
  void WaitOutDelay();

  int delay_;
  Clock::time_point deadline_;
  std::optional<QCursor> fileCursor_;
  bool showing_ = false;
  BusyCursor* outer_ = nullptr;  // the busy cursor this one is nested in
  std::mutex stopLock_;
  std::condition_variable stopEvent_;
  bool stopped_ = false;
  std::thread delayThread_;
};
