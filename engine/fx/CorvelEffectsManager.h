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
  // A request under way or a build waiting for its swap.
  bool Changing() const { return Pending() || built_.load(std::memory_order_acquire) != nullptr; }
  // The settings of the last request (one reference held), or null. Read on
  // the thread that requests, or with the audio thread held off.
  CCorvelEffect* Requested() const { return requested_; }

 private:
  friend class CCorvelEffectsManager;
  void Enter() { gCorvelPlatform->EnterLock(&lock_); }
  bool TryEnter() { return gCorvelPlatform->TryEnterLock(&lock_); }
  void Leave() { gCorvelPlatform->LeaveLock(&lock_); }
  // Under the lock: hands the settings' reference over for release by the
  // loader thread.
  void Supersede(CCorvelEffect* settings);

  std::atomic<CCorvelRTEffect*> built_{nullptr};
  CCorvelEffect* requested_ = nullptr;
  std::atomic<bool> pending_{false};
  CCorvelEffect* superseded_[kSuperseded] = {};
  int supersededCount_ = 0;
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

  // Any requester thread: never allocates or frees. Null settings empty the slot.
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
  CCorvelEffectSlotLoader loaders_[kSlots];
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
