#pragma once
#include <atomic>
#include <cstdint>

#include "engine/base/CvUtil.h"

// The two timer queues of the older media: one closes idle raw devices, the
// other idle volumes. Each is made and started on first use.
enum class CvLegacyQueue { kDevices, kVolumes };

// 0 and the started queue, -10005 when it cannot be made, or its start error.
int32_t EnsureLegacyTimerQueue(CvLegacyQueue which, CCvUtilTimerQueue** queue);
// Null before the queue was made or after it was deleted.
CCvUtilTimerQueue* LegacyTimerQueue(CvLegacyQueue which);
// Deletes a queue (its worker ends first). The volumes' queue goes at exit,
// after the volume registry was emptied.
void DeleteLegacyTimerQueue(CvLegacyQueue which);

// How long a device or volume stays open after its last operation: 10 s.
uint32_t LegacyIdleDelayMs();
// Tests shorten the wait so that an idle close happens within a test.
void SetLegacyIdleDelayForTests(uint32_t milliseconds);

// A use count whose last use closes the object, either at once (Release) or
// after the idle delay (ReleaseLater) on the queue's worker thread. The count
// and the timer node change only under the queue's mutex.
class CvIdleUse {
 public:
  explicit CvIdleUse(CvLegacyQueue which);
  virtual ~CvIdleUse();
  CvIdleUse(const CvIdleUse&) = delete;
  CvIdleUse& operator=(const CvIdleUse&) = delete;

 protected:
  // Takes a use; the first opens the object (its error is returned and no use
  // is counted).
  int32_t AcquireUse();
  // Drops a use; the last closes the object (its error is returned and the use
  // stays). Nothing without a use.
  int32_t ReleaseUse();
  // Hands one use to the idle timer. At most one deferred release is pending:
  // one already pending drops its use now.
  int32_t ReleaseUseLater(uint32_t milliseconds);
  // Withdraws the timer and closes whatever uses are held. Concrete classes
  // call it from their destructors, while the close is still theirs to run.
  void CloseUseNow();
  bool UseHeld() const { return uses_.load(std::memory_order_acquire) > 0; }

  // Runs the operation between a use and its hand-over to the idle timer. An
  // operation whose use could not be taken schedules nothing: a release with
  // no use of its own would drop another thread's.
  template <class Op>
  int32_t WithUse(Op op) {
    if (int32_t r = AcquireUse()) return r;
    const int32_t r = op();
    const int32_t later = ReleaseUseLater(LegacyIdleDelayMs());
    return r ? r : later;
  }

  virtual int32_t OpenUse() = 0;
  virtual int32_t CloseUse() = 0;

 private:
  static void OnIdleTimer(void* self);
  int32_t ReleaseUseLocked();
  int32_t LockQueue(CCvUtilTimerQueue** queue);
  CvLegacyQueue which_;
  std::atomic<int32_t> uses_{0};
  CvUtilTimerNode node_;
};
