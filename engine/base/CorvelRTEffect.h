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
struct CCorvelRTEffectSlot {
  CCorvelRTEffectSlot() = default;
  CCorvelRTEffectSlot(const CCorvelRTEffectSlot&) = delete;
  CCorvelRTEffectSlot& operator=(const CCorvelRTEffectSlot&) = delete;
  virtual ~CCorvelRTEffectSlot();

  bool HasEffect() const { return effect != nullptr; }
  bool Active() const { return effect && bypass.load(std::memory_order_relaxed) == 0; }
  void Reset() {
    if (effect) effect->Reset();
  }

  CCorvelRTEffect* effect = nullptr;
  std::atomic<bool> swapRequested{false};
  std::atomic<uint32_t> bypass{0};
};
