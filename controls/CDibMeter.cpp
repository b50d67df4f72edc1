/*
 * Keeps a bar meter's level, falling peak and clip light up to date from a refresher thread and
 * paints them on the GUI thread. PeriodicRefresher::Run calls Update on its meters, which reads
 * GetLevels, stores the results in atomics and queues a repaint if something shown changed;
 * paintEvent then reads those atomics. The refresher's mutex guards its flags and client list and
 * is held during a refresh, so Update and AtRest must not call back into Start, Stop or AddClient.
 */
#include "controls/CDibMeter.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "app/CMemDC.h"
#include "controls/CorvelSpanSkins.h"
#include "os/OsThread.h"

CDibBarMeter::CDibBarMeter(int bitmapId, int segmentSize, float minimum, float maximum, bool reversed, int peakFall,
                           int clipZoneSize, int clipHold, int clipThreshold, QWidget* parent)
    : CDibMeter(parent),
      minimum_(minimum),
      maximum_(maximum),
      segment_(std::max(segmentSize, 1)),
      peakFall_(peakFall),
      clipZone_(clipZoneSize),
      reversed_(reversed),
      level_(minimum),
      peak_(minimum),
      clipHold_(clipHold),
      clipThreshold_(clipThreshold) {
  CorvelEnsureSpanSkins();
  SetBitmap(bitmapId, 0);
  SetGrid(1, 2);
  if (Image()) vertical_ = Image()->Size().width() < Image()->Size().height();
}

bool CDibBarMeter::GetLevels(float& level, float& peak) {
  const float span = maximum_ - minimum_;
  // With a range of -60 to 0 the remainder lies from 0 up to but not including 60, so the signal
  // stays inside the range. An empty range would make fmod return a NaN, hence the minimum
  // instead.
  const float v = span != 0.0f ? minimum_ + std::fmod(static_cast<float>(std::rand()), span) : minimum_;
  level = peak = v;
  return true;
}

void CDibBarMeter::Update() {
  const float oldLevel = Level(), oldPeak = Peak();
  const bool oldLit = ClipLit();
  float level = minimum_, peak = minimum_;
  if (GetLevels(level, peak)) {
    level_.store(level, std::memory_order_relaxed);
    // A higher peak is taken at once; a lower one lets the marker drop by peakFall_ per refresh.
    // From 1 with a fall of 2 and a minimum of 0 it lands on -1, and the next reading of 0 lifts
    // it back to 0. Without new readings the marker stays put.
    if (peak >= oldPeak)
      peak_.store(peak, std::memory_order_relaxed);
    else if (oldPeak > minimum_)
      peak_.store(oldPeak - static_cast<float>(peakFall_), std::memory_order_relaxed);
    if (peak >= static_cast<float>(clipThreshold_)) {
      clipLit_.store(true, std::memory_order_relaxed);
      // The count below runs in this same refresh and brings -1 to 0. With a hold of 3 the
      // following refreshes count 1, 2, 3, and the fourth puts the light out, unless a new clip
      // starts the count again.
      clipCounter_.store(-1, std::memory_order_relaxed);
    }
  }
  if (ClipLit() && autoClear_.load(std::memory_order_relaxed)) {
    const int counter = clipCounter_.fetch_add(1, std::memory_order_relaxed) + 1;
    if (counter > clipHold_) clipLit_.store(false, std::memory_order_relaxed);
  }
  if (Level() != oldLevel || Peak() != oldPeak || ClipLit() != oldLit) Invalidate();
}

// A lit clip zone without auto clear counts as rest, since no further refresh would put it out.
bool CDibBarMeter::AtRest() const {
  return Level() == minimum_ && Peak() == minimum_ && !(ClipLit() && autoClear_.load(std::memory_order_relaxed));
}

void CDibBarMeter::Reset() {
  level_.store(minimum_, std::memory_order_relaxed);
  peak_.store(minimum_, std::memory_order_relaxed);
  clipLit_.store(false, std::memory_order_relaxed);
  clipCounter_.store(0, std::memory_order_relaxed);
  Invalidate();
}

void CDibBarMeter::Invalidate() {
  // Windows belong to the GUI thread: the repaint is queued to it, by the
  // slot's name so that Qt makes the queued call itself (a functor would be
  // written here and read there through Qt's own lock, which the thread
  // sanitizer cannot see).
  QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection);
}

// Runs on the GUI thread from a click, so it may call update() directly instead of queueing it.
void CDibBarMeter::ClearClip() {
  clipLit_.store(false, std::memory_order_relaxed);
  clipCounter_.store(clipHold_, std::memory_order_relaxed);
  update();
}

void CDibBarMeter::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return CDibMeter::mousePressEvent(e);
  e->accept();
  ClearClip();
  // Calls ClearClip and not the partner's mouse handler, so two meters that name each other do not
  // recurse.
  if (partner_) partner_->ClearClip();
}

int CDibBarMeter::Travel() const { return (vertical_ ? height() : width()) - clipZone_; }

// The position is rounded to a pixel, then to the nearest segment, with an exact half going down.
// With segments of 4, pixel 50 leaves a rest of 2 and becomes 48, while 51 leaves 3 and becomes
// 52.
int CDibBarMeter::ValueToPixels(float value) {
  const float span = maximum_ - minimum_;
  float t = span != 0.0f ? (value - minimum_) / span : 0.0f;
  if (!(t > 0.0f)) t = 0.0f;  // also a reading that is not a number
  if (t >= 1.0f) t = 1.0f;
  const double s = static_cast<double>(MapPosition(t)) * Travel();
  const int r = static_cast<int>(s < 0 ? s - 0.5 : s + 0.5);
  const int rest = r % segment_;
  const int q = r - rest;
  return rest > segment_ / 2 ? q + segment_ : q;
}

// The lit frame lies one frame width to the right of the unlit one. On a widget twice the frame's
// width, a dest starting at 50 reads from 25; sizes are kept to at least one pixel so that a thin
// marker still has a source.
void CDibBarMeter::DrawLit(QPainter& p, const QRect& dest) const {
  if (!Image() || dest.isEmpty()) return;
  const QSize f = GetFrameSize();
  QRect src = dest;
  if (rect().size() != f) {
    // The same place in the frame's own scale.
    const double sx = static_cast<double>(f.width()) / std::max(1, width());
    const double sy = static_cast<double>(f.height()) / std::max(1, height());
    src = QRect(static_cast<int>(dest.left() * sx), static_cast<int>(dest.top() * sy),
                std::max(1, static_cast<int>(dest.width() * sx)), std::max(1, static_cast<int>(dest.height() * sy)));
  }
  Image()->Draw(p, dest, src.translated(f.width(), 0), src.size() != dest.size());
}

void CDibBarMeter::paintEvent(QPaintEvent*) {
  QPainter target(this);
  if (Image() && Image()->Region()) target.setClipRegion(*Image()->Region());
  CMemDC mem(&target, rect());
  QPainter& p = mem.Painter();
  DrawFrame(p, rect(), 0, 0, rect().size() != GetFrameSize());
  const int L = 0, T = 0, R = width(), B = height();
  // Each reading is loaded once, so the bar and the marker keep their lengths through this paint
  // even if a refresh stores new ones meanwhile.
  const int a = ValueToPixels(Level()), h = ValueToPixels(Peak()), m = PeakMarkerSize();
  if (vertical_)
    DrawLit(p, reversed_ ? QRect(L, T, R - L, a) : QRect(L, B - a, R - L, a));
  else
    DrawLit(p, reversed_ ? QRect(R - a, T, a, B - T) : QRect(L, T, a, B - T));
  // The marker is drawn only beyond the bar. It ends at h on a normal meter and begins at h on a
  // reversed one.
  if (h > a) {
    if (vertical_)
      DrawLit(p, reversed_ ? QRect(L, T + h, R - L, m) : QRect(L, B - h, R - L, m));
    else
      DrawLit(p, reversed_ ? QRect(R - h - m, T, m, B - T) : QRect(L + h - m, T, m, B - T));
  }
  if (clipZone_ != 0 && ClipLit())
    DrawLit(p, vertical_ ? QRect(L, T, R - L, clipZone_) : QRect(R - clipZone_, T, clipZone_, B - T));
}

// --- refresher -----------------------------------------------------------------------------

PeriodicRefresher::PeriodicRefresher(int intervalMs) : interval_(std::max(intervalMs, 1)) {}

PeriodicRefresher::~PeriodicRefresher() { Stop(); }

// The pointer is kept but not owned, and there is no removal, so a meter must stay alive until the
// thread has stopped.
void PeriodicRefresher::AddClient(DibMeter* meter) {
  if (!meter) return;
  std::lock_guard<std::mutex> lock(mutex_);
  clients_.push_back(meter);
}

bool PeriodicRefresher::Running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return thread_.joinable() && run_ && !stop_;
}

void PeriodicRefresher::Start(bool run) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!thread_.joinable()) {
    stop_ = false;
    run_ = false;  // made held, as the refreshes start only below
    thread_ = std::thread([this] { Run(); });
  }
  // The mutex is held here, so no refresh can run between the resets and the new run state.
  for (DibMeter* c : clients_) c->Reset();
  run_ = run;
  wake_.notify_all();
  // The thread may be waiting on the condition or polling in its sleep; each needs its own wake.
  sleepWake_.Wake();
}

// Belongs before Start, because Run calls disarm_ with the mutex released.
void PeriodicRefresher::SetSleep(std::function<bool(const OsWake*)> arm, std::function<void()> disarm) {
  std::lock_guard<std::mutex> lock(mutex_);
  arm_ = std::move(arm);
  disarm_ = std::move(disarm);
}

void PeriodicRefresher::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) return;
    stop_ = true;
    wake_.notify_all();
    sleepWake_.Wake();
  }
  // The lock is released before the join, since the thread needs it to see stop_ and leave its
  // loop.
  thread_.join();
  thread_ = std::thread();
}

void PeriodicRefresher::Run() {
  OsSetThreadName("meter refresh");
  std::unique_lock<std::mutex> lock(mutex_);
  auto next = std::chrono::steady_clock::now() + interval_;
  while (!stop_) {
    if (!run_) {
      wake_.wait(lock, [this] { return stop_ || run_; });
      next = std::chrono::steady_clock::now() + interval_;
      continue;
    }
    // Woken early: stopped or held.
    if (wake_.wait_until(lock, next, [this] { return stop_ || !run_; })) continue;
    for (DibMeter* c : clients_) c->Update();
    refreshes_.fetch_add(1, std::memory_order_relaxed);
    // The check for no clients matters because all_of is true for an empty list.
    if (arm_ && sleepWake_.Fd() >= 0 && !clients_.empty() &&
        std::all_of(clients_.begin(), clients_.end(), [](const DibMeter* c) { return c->AtRest(); })) {
      // Cleared under the mutex, so a Start or Stop that gets the mutex once this thread sleeps
      // leaves its wake readable and the poll returns.
      sleepWake_.Clear();
      if (arm_(&sleepWake_)) {
        // Nothing shown can change until the wake: no refresh until then.
        asleep_.store(true, std::memory_order_release);
        lock.unlock();
        pollfd p{sleepWake_.Fd(), POLLIN, 0};
        while (poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
        sleepWake_.Clear();
        if (disarm_) disarm_();
        lock.lock();
        asleep_.store(false, std::memory_order_release);
        next = std::chrono::steady_clock::now();  // the first refresh at once
        continue;
      }
    }
    // Deadlines advance by whole intervals, so the time a refresh takes does not add up. With an
    // interval of 100, a deadline of 1000 and a refresh ending at 1250, 1100 has passed and the
    // next is 1350.
    next += interval_;
    const auto now = std::chrono::steady_clock::now();
    if (next < now) next = now + interval_;  // a late machine does not catch up in a burst
  }
}
