#pragma once
// A channel's part of the block: its preset player's step, its voices mixed
// into the channel bus with ramped levels (split wet and dry around the insert
// path, tails of voices that started inside the previous block carried over),
// then the insert fade, the aux sends, the channel volume, the main output and
// the meters.
#include "engine/voice/CorvelRenderContext.h"

class CCorvelBuffer;

struct CorvelAuxBus {
  CCorvelBuffer* bus = nullptr;
  int outputIndex = -1;
  int pendingDestination = -1;
  int liveDestination = -1;
};

// Takes a finished voice off its channel; gives the voice after it.
class CCorvelVoiceRetirer {
 public:
  virtual ~CCorvelVoiceRetirer() {}
  virtual CCorvelRTVoice* RetireVoice(CCorvelRTVoice* voice, int channel) = 0;
};

class CCorvelChannelMixer {
 public:
  static constexpr int kAuxBuses = 3;

  // The buses are the engine's: its output buses, aux buses and the bypass bus
  // (read through the engine's own pointer, which is made after the mixer).
  CCorvelChannelMixer(CCorvelBuffer* const* outputs, int outputCount, CorvelAuxBus* aux,
                      CCorvelBuffer* const* bypassBus, double reciprocalBlock)
      : outputs_(outputs), outputCount_(outputCount), aux_(aux), bypassBus_(bypassBus),
        reciprocalBlock_(reciprocalBlock) {}

  // One block of a channel whose insert steps have run; the oscillators its voices ran.
  int Mix(CorvelChannel& c, int channel, float lagStep, float headroomGain, bool meters, float* costSum,
          CCorvelVoiceRetirer& retirer);

  // The same block in pieces, for a render whose voices are rendered apart
  // from their mixing: the player step and the bus clear; a late voice's tail
  // (its bypass part into hold, whose used flag is holdUsed); a rendered voice
  // mixed in and retired or marked when finished (the voice after it); then
  // the channel's own steps, with the channel meters read when meterGate is
  // not 0.
  void BeginChannel(CorvelChannel& c, float lagStep);
  void MixCarryOver(CorvelChannel& c, CCorvelRTVoice& v, CCorvelBuffer& hold, bool& holdUsed);
  CCorvelRTVoice* MixRendered(CorvelChannel& c, int channel, CCorvelRTVoice& v, bool finished, float* costSum,
                              CCorvelVoiceRetirer& retirer, CCorvelBuffer* rendered = nullptr);
  // A bus that Mix renders a voice into when nothing of it is carried into
  // the next block (not owned); without one each voice renders into its own.
  void SetScratchBus(CCorvelBuffer* bus) { scratchBus_ = bus; }
  // The scratch of each voice of a group render (not owned); without it Mix
  // renders each voice alone.
  void SetGroupScratch(const CorvelVoiceScratch* const* scratch) { groupScratch_ = scratch; }
  void EndChannel(CorvelChannel& c, float headroomGain, bool meters, int meterGate);
  // Per block: how long insert effects must stay quiet before they rest
  // (0: never), and the tempo they read.
  void SetEffectRest(long long frames, float tempo) {
    restFrames_ = frames;
    tempo_ = tempo;
  }
  // The bypass part held for a channel joins the shared bypass bus.
  void TakeHeldBypass(CorvelChannel& c, const CCorvelBuffer& hold);

 private:
  void MixVoice(CorvelChannel& c, CCorvelRTVoice& v, CCorvelBuffer& src);
  void ClearBypassFor(CorvelChannel& c);
  CCorvelBuffer& Bypass() const { return **bypassBus_; }

  CCorvelBuffer* const* outputs_;
  const int outputCount_;
  CorvelAuxBus* aux_;
  CCorvelBuffer* const* bypassBus_;
  double reciprocalBlock_;
  CCorvelBuffer* scratchBus_ = nullptr;
  const CorvelVoiceScratch* const* groupScratch_ = nullptr;
  long long restFrames_ = 0;
  float tempo_ = 0;
};
