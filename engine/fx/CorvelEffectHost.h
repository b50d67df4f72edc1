#pragma once
// The engine's side of one running effect plug-in: the host object handed to
// its processor (tempo and the channel's modulation sources), the running
// effect that owns processor and host, and the real-time factory through which
// the effect loader makes processors.
#include <atomic>
#include <cstdint>

#include "effects/FxPlugin.h"
#include "engine/base/CorvelRTEffect.h"
#include "platform/CorvelTypes.h"

class CCorvelMidiState;
class CCorvelRTPreset;

// Makes real-time processors for effect types named by GUID; the effect
// registry implements it and stores it in gCvRTEffectCreator.
class UCvRTEffectCreator {
 public:
  UCvRTEffectCreator() = default;
  UCvRTEffectCreator(const UCvRTEffectCreator&) = delete;
  UCvRTEffectCreator& operator=(const UCvRTEffectCreator&) = delete;
  // Clears the process-wide pointer when it names this factory.
  virtual ~UCvRTEffectCreator();
  // The processor from the first library of the GUID that makes one, or null.
  virtual CFxRT* CreateRT(const CorvelGuid& guid, CFxData* data, CvFxRTMaster* host, int sampleRate,
                          int blockFrames, bool* ok) = 0;
  // Whether a processor of the type, fed zeros, keeps nothing that moves on
  // with time but what decays, so that it may rest once quiet. The plug-in
  // interface cannot say so: an effect not known to be still never rests.
  virtual bool StillWhenQuiet(const CorvelGuid& guid) const {
    (void)guid;
    return false;
  }
};
extern UCvRTEffectCreator* gCvRTEffectCreator;

class CCvFxRTMaster : public CvFxRTMaster {
 public:
  // For a master effect, channelSources is null.
  CCvFxRTMaster(int insertIndex, const CCorvelMidiState* tempoSource, CCorvelRTPreset* channelSources)
      : insertIndex_(insertIndex), tempoSource_(tempoSource), channelSources_(channelSources) {}
  float GetTempo() override;
  int GetSourceCount() override { return channelSources_ ? 4 : 0; }
  float GetSourceValue(int index) override;
  // There is no way back: a frozen host hands out the values it last gave.
  void Freeze() override { frozen_.store(true, std::memory_order_relaxed); }

 private:
  int32_t insertIndex_;
  float sourceValues_[4] = {};
  std::atomic<bool> frozen_{false};
  const CCorvelMidiState* tempoSource_;
  CCorvelRTPreset* channelSources_;
};

// A plug-in's processor (owned, may be null: then the effect is a silent
// bypass) with its host object (owned, may be null).
class CCvRTPluginEffect : public CCorvelRTEffect {
 public:
  static constexpr int kQueuedParameters = 128;

  CCvRTPluginEffect(CFxRT* processor, CCvFxRTMaster* host) : processor_(processor), host_(host) {}
  // Deletes the processor through its own destructor, then the host.
  ~CCvRTPluginEffect() override;
  // Delivers the parameters changed since the last block, then processes.
  void Process(CCorvelBuffer* bus) override;
  void Freeze() override;
  // Any thread: the processor learns of the change on the audio thread, just
  // before its next block, so it never recomputes while it processes.
  void SetParameter(int id) override;
  bool StillWhenQuiet() const override { return still_; }
  void SetStillWhenQuiet(bool still) { still_ = still; }
  bool ChangesWaiting() const override {
    for (const std::atomic<uint64_t>& w : changed_)
      if (w.load(std::memory_order_acquire) != 0) return true;
    return false;
  }
  void Reset() override;

  CFxRT* Processor() const { return processor_; }
  CCvFxRTMaster* Host() const { return host_; }
  // The parameter index an engine id names: its low 12 bits less 902.
  static int ParameterIndex(int id) { return (id & 0xFFF) - 902; }

 private:
  void DeliverParameters();

  CFxRT* processor_;
  CCvFxRTMaster* host_;
  bool still_ = false;
  // One bit per parameter index that changed; set by any thread, taken by the audio thread.
  std::atomic<uint64_t> changed_[kQueuedParameters / 64] = {};
};
