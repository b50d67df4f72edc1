#pragma once
// The level meters: a segmented bar with a falling peak marker and a clip
// zone, drawn from an unlit and a lit frame of one skin; and the refresher
// whose own thread asks every meter of one owner for new readings at a fixed
// interval. The meters' readings cross threads as single atomic fields; a
// meter's window is only ever repainted on the GUI thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "controls/CDibControl.h"
#include "os/OsWake.h"

// What the refresher calls on each of its meters, from its own thread.
class DibMeter {
 public:
  virtual void Update() = 0;
  virtual void Reset() = 0;
  // Whether another Update, without new readings, would change nothing shown.
  virtual bool AtRest() const { return false; }

 protected:
  ~DibMeter() = default;
};

class CDibMeter : public CDibControl, public DibMeter {
 public:
  explicit CDibMeter(QWidget* parent = nullptr) : CDibControl(parent) { setFocusPolicy(Qt::NoFocus); }
  // A meter is never a tab stop.
  bool Create(QWidget* parent, const QPoint& point, int id, uint32_t style = kControlVisible) {
    const bool ok = CDibControl::Create(parent, point, id, style & ~kControlTabStop);
    setFocusPolicy(Qt::NoFocus);
    return ok;
  }
};

class CDibBarMeter : public CDibMeter {
 public:
  CDibBarMeter(int bitmapId, int segmentSize, float minimum, float maximum, bool reversed, int peakFall, int clipZoneSize,
               int clipHold, int clipThreshold, QWidget* parent = nullptr);

  // DibMeter: one refresh from the readings, and back to the minimum.
  void Update() override;
  void Reset() override;
  // At the minimum with no clip zone counting down.
  bool AtRest() const override;

  // The readings (both preset to the minimum); false when there is none new.
  // The bar meter's own readings are a test signal.
  virtual bool GetLevels(float& level, float& peak);
  // The drawn fraction of the normalised position t; the identity here.
  virtual float MapPosition(float t) { return t; }

  // Pixels of the bar for value: along the travel, snapped to the segments.
  int ValueToPixels(float value);
  int Travel() const;
  int PeakMarkerSize() const { return segment_ <= 2 ? 2 : segment_; }

  float Level() const { return level_.load(std::memory_order_relaxed); }
  float Peak() const { return peak_.load(std::memory_order_relaxed); }
  bool ClipLit() const { return clipLit_.load(std::memory_order_relaxed); }
  int ClipCounter() const { return clipCounter_.load(std::memory_order_relaxed); }
  bool Vertical() const { return vertical_; }
  bool Reversed() const { return reversed_; }
  int ClipZoneSize() const { return clipZone_; }
  // The owner copies the preference "clear clip indicators" in.
  void SetAutoClear(bool on) { autoClear_.store(on, std::memory_order_relaxed); }
  // The other meter of a stereo pair: a click clears both clip zones.
  void SetPartner(CDibBarMeter* partner) { partner_ = partner; }
  // What a click does.
  void ClearClip();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  // Asks the GUI thread to repaint; safe from any thread.
  void Invalidate();
  // Frame 1 over dest, from the same place in the lit frame.
  void DrawLit(QPainter& p, const QRect& dest) const;

  float minimum_, maximum_;
  int segment_;
  int peakFall_;
  int clipZone_;
  bool reversed_;
  bool vertical_ = false;
  std::atomic<float> level_, peak_;
  std::atomic<bool> clipLit_{false};
  std::atomic<int> clipCounter_{0};
  int clipHold_;
  int clipThreshold_;
  std::atomic<bool> autoClear_{false};
  CDibBarMeter* partner_ = nullptr;
};

// Calls Update on each of its meters every interval on a thread of its own.
class PeriodicRefresher {
 public:
  explicit PeriodicRefresher(int intervalMs = 100);
  // Stops the thread when the owner has not.
  ~PeriodicRefresher();
  PeriodicRefresher(const PeriodicRefresher&) = delete;
  PeriodicRefresher& operator=(const PeriodicRefresher&) = delete;

  // Appends a meter; a refresh running now finishes first.
  void AddClient(DibMeter* meter);
  // Makes the thread when there is none, resets every meter, then lets the
  // refreshes run (run) or holds them (not run).
  void Start(bool run);
  // Ends the thread and waits for it.
  void Stop();
  // How the thread sleeps: after a refresh that leaves every meter at rest,
  // `arm` is asked to make the wake readable at the next sign of something to
  // show (it says false when there is something already); the thread then
  // sleeps until the wake, a Start or a Stop, and calls `disarm` before it
  // refreshes again. Both run on the refresher's thread. Without them it
  // refreshes at its interval for as long as it runs.
  void SetSleep(std::function<bool(const OsWake*)> arm, std::function<void()> disarm);
  bool Asleep() const { return asleep_.load(std::memory_order_acquire); }

  bool HasThread() const { return thread_.joinable(); }
  bool Running() const;
  int Interval() const { return static_cast<int>(interval_.count()); }
  // The refreshes done so far.
  uint64_t Refreshes() const { return refreshes_.load(std::memory_order_relaxed); }

 private:
  void Run();

  std::chrono::milliseconds interval_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<DibMeter*> clients_;
  bool stop_ = false;
  bool run_ = false;
  std::thread thread_;
  std::atomic<uint64_t> refreshes_{0};
  std::function<bool(const OsWake*)> arm_;
  std::function<void()> disarm_;
  OsWake sleepWake_;
  std::atomic<bool> asleep_{false};
};
