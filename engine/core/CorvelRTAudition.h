#pragma once
// The audition player: one sample at a key into output bus 0, in place of the
// channels' mix, at the master volume, with no filter, envelope or pan. The
// user interface starts and stops it; the block render drives it while the
// engine's audition flag is set.
#include <atomic>
#include <memory>

#include "engine/core/CorvelExecution.h"
#include "platform/CorvelPlatform.h"

class CCorvelBuffer;
class CCorvelOscillator;
class CCorvelRTAuditionOscillator;
class CCorvelSample;
class CCorvelSampleZone;

class CCorvelRTAudition : public CCorvelBlockAudition {
 public:
  // Buffer and oscillator come from the engine's factory and oscillator
  // settings.
  CCorvelRTAudition(CCorvelExecution &engine, int sampleRate, int blockSize);
  ~CCorvelRTAudition() override;
  CCorvelRTAudition(const CCorvelRTAudition &) = delete;
  CCorvelRTAudition &operator=(const CCorvelRTAudition &) = delete;

  bool Valid() const { return oscillator_ && output_; }
  // User-interface thread. The sample that played before is let go under the
  // lock first, so a start never overwrites one the audio thread still reads;
  // the caller sets the engine's audition flag afterwards.
  void Start(CCorvelSample *sample, int key);
  // Audio thread: one block into bus 0; true once the audition has finished.
  // Never waits: a block that finds the player held by the user interface is silent.
  bool Render(CCorvelBuffer *bus0) override;
  // After the sample's loop or range was edited.
  void RefreshLoop();
  // Lets the sound end: the oscillator's release and keep-playing cleared; the
  // next block ends the audition.
  void Release();
  // Under the lock: the player forgets its sample (and gives back its use), so
  // the caller may delete it. Returns whether it held that sample (any one for
  // null).
  bool Detach(const CCorvelSample *sample = nullptr);
  bool Holds(const CCorvelSample *sample) const;
  // Any thread: the number of the bank sample being played, as the sample
  // carries it (a working copy names the bank sample it was made from); 0
  // when none plays or the sample names none.
  int32_t SampleNumber() const { return sampleNumber_.load(std::memory_order_relaxed); }
  // Any thread: the frame the oscillator reached at the last block (0 when idle).
  double PlayPosition() const;
  bool KeepPlaying() const { return keepPlaying_.load(); }
  // The lock between the user interface and the block render, for tests that
  // hold it to show that a block never waits for it.
  CorvelLockRecord *PlayerLock() { return &lock_; }

 private:
  void FillRange();
  void DetachLocked();

  CCorvelExecution &engine_;
  std::unique_ptr<CCorvelSampleZone> zone_;
  std::unique_ptr<CCorvelOscillator> block_;
  CCorvelSample *sample_ = nullptr;  // borrowed; one use held while it plays
  std::unique_ptr<CCorvelRTAuditionOscillator> oscillator_;
  CCorvelBuffer *output_ = nullptr;
  int frames_;
  std::atomic<bool> keepPlaying_{false};
  // Published at each block's end, so that pollers (a preview thread, the
  // acquisition's position) never wait on the lock the audio thread takes.
  std::atomic<double> playPosition_{0.0};
  std::atomic<bool> started_{false};
  std::atomic<int32_t> sampleNumber_{0};
  mutable CorvelLockRecord lock_;
};
