// The block render: voices into their channel buses with ramped levels and
// carry-over for voices that start inside a block, the wet and dry split
// around the insert path, sends, channel volume and output, then the master
// limiter, the aux chain and the meters.
#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelMidi.h"
#include "engine/base/CorvelBuffer.h"

namespace {
float Ramp(float from, float to, double reciprocal) { return static_cast<float>((to - from) * reciprocal); }
}  // namespace

int CCorvelExecution::RenderChannel(int channel, float* costSum) {
  if (!ValidChannel(channel)) return 0;
  CorvelChannel& c = channels_[channel];
  // Insert path: an effect in use or a change of effects under way.
  StepInsertState(channel);
  StepInsertFade(channel);
  c.bypassUsed = false;
  return mixer_.Mix(c, channel, lagStep_, headroomGain_, channelMeters_, costSum, *this);
}

bool CCorvelExecution::OutputPairInUse(int p) const {
  if (p < 0 || p >= kOutputBuses) return false;
  for (int ch = 0; ch < kChannels; ++ch)
    if (channels_[ch].outputBus == p) return true;
  for (const CorvelAuxBus& a : aux_)
    if (a.outputIndex == p) return true;
  return false;
}

void CCorvelExecution::RenderBlock() {
  // Channels.
  float cost = 0;
  int oscillators = 0;
  for (int ch = 0; ch < kChannels; ++ch) oscillators += RenderChannel(ch, &cost);
  // Audition, in place of output bus 0's mix.
  CCorvelBlockAudition* audition = audition_.load(std::memory_order_acquire);
  if (auditionActive_ && audition && audition->Render(outputs_[0])) auditionActive_ = false;
  // Master limiter; aux returns join bus 0 below, after it.
  limiters_[0].Process(outputs_[0]->data, blockSize_);
  // Aux buses: a pending master effect swap, their limiters, then the return at the master glide.
  for (int n = 0; n < kAuxBuses; ++n) {
    CorvelAuxBus& a = aux_[n];
    CCorvelRTEffectSlot& slot = masterSlots_[n];
    if (slot.swapRequested.load(std::memory_order_acquire) && effects_)
      effects_->SwapEffect(&slot, SlotLoader(2 * kChannels + n));
    if (a.liveDestination < 0 || a.liveDestination >= kOutputBuses || !outputs_[a.liveDestination]) continue;
    if (slot.Active()) slot.effect->Process(a.bus);
    limiters_[n + 1].Process(a.bus->data, blockSize_);
    const float from = headroomGain_ * previousGlide_;
    const float to = headroomGain_ * glideCurrent_;
    outputs_[a.liveDestination]->MixRamped(*a.bus, from, Ramp(from, to, reciprocalBlock_));
  }
  // Master meters.
  if (masterMeters_) {
    if (resetMeterRequest_) {
      masterPeaks[0].store(0, std::memory_order_relaxed);
      masterPeaks[1].store(0, std::memory_order_relaxed);
      resetMeterRequest_ = false;
    }
    float l, r;
    outputs_[0]->StereoPeaks(&l, &r);
    if (l > masterPeaks[0].load(std::memory_order_relaxed)) masterPeaks[0].store(l, std::memory_order_relaxed);
    if (r > masterPeaks[1].load(std::memory_order_relaxed)) masterPeaks[1].store(r, std::memory_order_relaxed);
  }
  // Block tick.
  if (CCorvelBlockTickListener* l = tickListener_.load(std::memory_order_acquire)) l->Tick();
  // Block clock and the totals the admission step and the meters read.
  ++blockCounter;
  oscillatorCount_ = oscillators;
  costSum_ = cost;
  lastBlock_.oscillators = oscillators;
  lastBlock_.cost = cost;
  previousGlide_ = glideCurrent_;
}
