#pragma once
// A running effect as the channel and master render see it, the list retired
// effects wait in until the loader thread deletes them, and the live slot the
// audio thread runs. Effects are made and deleted only off the audio thread.
#include <atomic>
#include <cstdint>

#include "platform/CorvelLinkList.h"

class CCorvelBuffer;
class CCorvelEffect;

class CCorvelRTEffect : public CCorvelDoubleLinkObject {
 public:
  CCorvelRTEffect() = default;
  CCorvelRTEffect(const CCorvelRTEffect&) = delete;
  CCorvelRTEffect& operator=(const CCorvelRTEffect&) = delete;
  // Gives back the reference on the settings.
  ~CCorvelRTEffect() override;

  // Takes a reference of its own on the settings (which may be null).
  virtual void SetSettings(CCorvelEffect* settings);
  virtual CCorvelEffect* GetSettings() const { return settings_; }
  // One block of interleaved stereo, in place (audio thread).
  virtual void Process(CCorvelBuffer* bus) = 0;
  virtual void Freeze() = 0;
  // An engine parameter id of one of the effect's parameters changed.
  virtual void SetParameter(int id) { (void)id; }
  // Parameter changes given to SetParameter that Process has not taken yet.
  virtual bool ChangesWaiting() const { return false; }
  // Whether, fed zeros, nothing in it moves on but what decays (no
  // oscillator, sweep or read position that runs with time): skipped while
  // quiet, it starts again where it would have been.
  virtual bool StillWhenQuiet() const { return false; }
  virtual void Reset() = 0;

 private:
  CCorvelEffect* settings_ = nullptr;
};

// Effects taken out of live slots, in the order they left.
class CCorvelRTEffectList {
 public:
  CCorvelRTEffectList() = default;
  CCorvelRTEffectList(const CCorvelRTEffectList&) = delete;
  CCorvelRTEffectList& operator=(const CCorvelRTEffectList&) = delete;
  ~CCorvelRTEffectList() { DeleteAll(); }

  // Links only: safe on the audio thread.
  void Append(CCorvelRTEffect* effect);
  // Deletes every member through its virtual destructor and empties the list.
  void DeleteAll();
  int32_t Count() const { return count_; }
  CCorvelRTEffect* First() const { return first_; }

 private:
  int32_t count_ = 0;
  CCorvelRTEffect* first_ = nullptr;
  CCorvelRTEffect* last_ = nullptr;
};

// A live slot: the effect the audio thread runs (owned, null when empty), the
// flag by which the loader thread says a new effect waits, and the bypass word
// (bit 0: bypassed by the user, bit 1 kept for others).
//
// An effect fed only zeros whose output has stayed below kRestLevel for
// longer than the longest tail any effect holds has nothing left in its
// memory to write: the slot lets it rest, and the bus keeps the zeros it
// would have written below that level. Input, a parameter change, a new
// effect, a reset or a change of what the effect reads from its host
// (given as the inputs of Run) wakes it, and it runs on from there.
struct CCorvelRTEffectSlot {
  // -120 dBFS.
  static constexpr float kRestLevel = 1e-6f;
  // What the effect reads from its host besides the bus: the tempo and the
  // channel's four modulation sources.
  static constexpr int kHostInputs = 5;

  CCorvelRTEffectSlot() = default;
  CCorvelRTEffectSlot(const CCorvelRTEffectSlot&) = delete;
  CCorvelRTEffectSlot& operator=(const CCorvelRTEffectSlot&) = delete;
  virtual ~CCorvelRTEffectSlot();

  bool HasEffect() const { return effect != nullptr; }
  bool Active() const { return effect && bypass.load(std::memory_order_relaxed) == 0; }
  void Reset() {
    if (effect) effect->Reset();
    Wake();
  }
  // Audio thread: runs the effect on the bus in place, or leaves the bus's
  // zeros while the effect rests. restFrames is how long input silence and
  // output below kRestLevel must last before it may rest (0 or less: never).
  // True when the effect rested: the bus holds the zeros it came with.
  bool Run(CCorvelBuffer* bus, long long restFrames, const float (&hostInputs)[kHostInputs]);
  // The effect is resting, and nothing waits that would wake it but input.
  bool Resting() const { return resting_ && restingEffect_ == effect && !(effect && effect->ChangesWaiting()); }
  // Audio thread, or inside a pause; also after a new effect comes in.
  void Wake() {
    resting_ = false;
    quietFrames_ = 0;
    restingEffect_ = nullptr;
  }

  CCorvelRTEffect* effect = nullptr;
  std::atomic<bool> swapRequested{false};
  std::atomic<uint32_t> bypass{0};

 private:
  // Audio thread only.
  long long quietFrames_ = 0;
  bool resting_ = false;
  const CCorvelRTEffect* restingEffect_ = nullptr;  // the effect the count is of
  float restInputs_[kHostInputs] = {};
};
