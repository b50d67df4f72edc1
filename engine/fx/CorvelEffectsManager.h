#pragma once
// The hand-over of effect changes between three threads: a requester (the
// user interface, or the audio thread on a MIDI program change) stores the
// settings it wants in the slot's loader, the effect loader thread builds the
// effect and marks the live slot, and the audio thread swaps the built effect
// in and retires the old one, which the loader thread deletes later. The audio
// thread thus neither makes nor deletes effects, nor frees settings.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/base/CorvelRTEffect.h"
#include "os/OsEvent.h"
#include "os/OsThread.h"
#include "platform/CorvelPlatform.h"

class CCorvelEffect;
class CCorvelMidiState;
class CCorvelRTPreset;
class CCvFxRTMaster;

// What the manager needs of the engine it serves.
class CCorvelEffectSlots {
 public:
  virtual ~CCorvelEffectSlots() {}
  virtual int EffectChannelCount() const = 0;
  // Live slot i: channel c's inserts 2c and 2c + 1, the masters 128..130.
  virtual CCorvelRTEffectSlot* LiveSlot(int i) = 0;
  // The preset player whose modulation the channel's insert effects read.
  virtual CCorvelRTPreset* EffectSources(int channel) = 0;
  // After live slot i's swap flag went up.
  virtual void SlotRequested(int) {}
};

// The request side of one slot.
class CCorvelEffectSlotLoader {
 public:
  // Settings replaced before the loader thread took them, waiting for it to
  // give their references back.
  static constexpr int kSuperseded = 8;

  CCorvelEffectSlotLoader();
  CCorvelEffectSlotLoader(const CCorvelEffectSlotLoader&) = delete;
  CCorvelEffectSlotLoader& operator=(const CCorvelEffectSlotLoader&) = delete;
  virtual ~CCorvelEffectSlotLoader();

  bool Pending() const { return pending_.load(std::memory_order_acquire); }
  // A request that found the slot's lock taken and waits for the loader's next pass.
  bool Deferred() const { return deferred_.load(std::memory_order_acquire) != 0; }
  // A request under way or a build waiting for its swap.
  bool Changing() const { return Pending() || Deferred() || built_.load(std::memory_order_acquire) != nullptr; }
  // The settings of the last request (one reference held), or null. Read on
  // the thread that requests, or with the audio thread held off.
  CCorvelEffect* Requested() const {
    const uintptr_t d = deferred_.load(std::memory_order_acquire);
    return d ? Decode(d) : requested_;
  }
  // The lock around the request fields, for tests that hold it to show that a
  // request never waits for it.
  CorvelLockRecord* RequestLock() { return &lock_; }

 private:
  friend class CCorvelEffectsManager;
  void Enter() { gCorvelPlatform->EnterLock(&lock_); }
  bool TryEnter() { return gCorvelPlatform->TryEnterLock(&lock_); }
  void Leave() { gCorvelPlatform->LeaveLock(&lock_); }
  // Under the lock: hands the settings' reference over for release by the
  // loader thread.
  void Supersede(CCorvelEffect* settings);
  // Under the lock: a deferred request becomes the request; false when there was none.
  bool TakeDeferred();
  // A deferred request is its settings' address, or 1 for one that empties the slot.
  static constexpr uintptr_t kDeferredEmpty = 1;
  static uintptr_t Encode(CCorvelEffect* settings) {
    return settings ? reinterpret_cast<uintptr_t>(settings) : kDeferredEmpty;
  }
  static CCorvelEffect* Decode(uintptr_t d) {
    return d == kDeferredEmpty ? nullptr : reinterpret_cast<CCorvelEffect*>(d);
  }

  std::atomic<CCorvelRTEffect*> built_{nullptr};
  CCorvelEffect* requested_ = nullptr;
  std::atomic<bool> pending_{false};
  CCorvelEffect* superseded_[kSuperseded] = {};
  int supersededCount_ = 0;
  // Written without the lock by a requester that found it taken; taken up
  // under the lock by the loader's pass or by the next request that gets it.
  std::atomic<uintptr_t> deferred_{0};
  CorvelLockRecord lock_;
};

class CCorvelEffectsManager {
 public:
  static constexpr int kInsertSlots = 128;
  static constexpr int kMasterSlots = 3;
  static constexpr int kSlots = kInsertSlots + kMasterSlots;

  CCorvelEffectsManager(CCorvelEffectSlots* engine, const CCorvelMidiState* tempoSource, int sampleRate,
                        int blockFrames);
  virtual ~CCorvelEffectsManager();
  CCorvelEffectsManager(const CCorvelEffectsManager&) = delete;
  CCorvelEffectsManager& operator=(const CCorvelEffectsManager&) = delete;

  CCorvelEffectSlotLoader* SlotLoader(int i) { return i >= 0 && i < kSlots ? &loaders_[i] : nullptr; }
  const CCorvelEffectSlotLoader* SlotLoader(int i) const { return i >= 0 && i < kSlots ? &loaders_[i] : nullptr; }

  // Any requester thread, the audio thread too (a MIDI program change): never
  // allocates, frees or waits. When the slot's lock is taken (by the loader
  // pass or another requester) the request is deferred and the loader's next
  // pass takes it up. Null settings empty the slot.
  void RequestEffect(CCorvelEffectSlotLoader* loader, CCorvelEffect* settings);
  // The loader thread's pass (or the engine's own thread between blocks).
  void RunPendingLoads();
  // Audio thread: the built effect goes live and the old one is retired.
  void SwapEffect(CCorvelRTEffectSlot* live, CCorvelEffectSlotLoader* loader);
  // Loader thread: one effect for the settings, with the host object it keeps.
  CCorvelRTEffect* CreateEffect(CCorvelEffect* settings, CCvFxRTMaster* host);

  bool WorkPending() const { return work_.load(std::memory_order_acquire); }
  int RetiredCount() const { return retired_.Count(); }

 private:
  void LoadSlot(int index, CCorvelEffectSlotLoader& loader, int insertIndex, CCorvelRTPreset* sources,
                bool* stillPending);

  CCorvelEffectSlots* engine_;
  const CCorvelMidiState* tempoSource_;
  int sampleRate_;
  int blockFrames_;
  // Settings of deferred requests that a newer deferred request replaced,
  // whose references the loader's pass gives back.
  void Orphan(CCorvelEffect* settings);
  void ReleaseOrphans();
  static constexpr int kOrphans = 32;

  CCorvelEffectSlotLoader loaders_[kSlots];
  std::atomic<CCorvelEffect*> orphans_[kOrphans] = {};
  CCorvelRTEffectList retired_;
  std::atomic<bool> work_{false};
  std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
};

// The effect loader the engine wakes at the end of every block, or lets run
// its work inline when it renders without background threads.
class CCorvelEffectLoader {
 public:
  virtual ~CCorvelEffectLoader() {}
  virtual void Wake() {}
  virtual void RunNow() {}
  // An offline block in progress: the loader's own passes wait for its end,
  // and once the render runs the passes itself (RunNow) the thread makes none.
  virtual void BeginOfflineBlock() {}
  virtual void EndOfflineBlock() {}
  // Set before the first block and cleared before the manager goes.
  virtual void Attach(CCorvelEffectsManager* manager) { (void)manager; }
};

class CCorvelPCEffectLoader : public CCorvelEffectLoader {
 public:
  CCorvelPCEffectLoader();
  ~CCorvelPCEffectLoader() override;
  // Called at the end of every block: the thread sleeps through the blocks
  // that leave it nothing to build or free.
  void Wake() override {
    offline_.store(false, std::memory_order_relaxed);
    CCorvelEffectsManager* m = manager_.load(std::memory_order_acquire);
    if (!m || m->WorkPending()) wake_.Set();
  }
  void RunNow() override;
  void BeginOfflineBlock() override { pass_.lock(); }
  void EndOfflineBlock() override;
  void Attach(CCorvelEffectsManager* manager) override;

 private:
  void DoLoad();
  void RunPass();

  std::atomic<CCorvelEffectsManager*> manager_{nullptr};
  OsEvent wake_{false};
  OsEvent quit_{true};
  // Held by a pass, so that detaching waits for the one that runs.
  std::mutex pass_;
  // Up while the render runs the passes itself (RunNow, offline blocks), down
  // again at a real-time block's Wake: an offline render's effects are built
  // at the same blocks however the threads are scheduled.
  std::atomic<bool> offline_{false};
  OsThread thread_;
};
