// The block render: voices into their channel buses with ramped levels and
// carry-over for voices that start inside a block, the wet and dry split
// around the insert path, sends, channel volume and output, then the master
// limiter, the aux chain and the meters.
#include <algorithm>
#include <bit>

#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelMidi.h"
#include "engine/base/CorvelBuffer.h"

namespace {
// Below the least step of a 24-bit output.
constexpr float kAuxSilenceFloor = 1.0f / (1 << 24);

float Ramp(float from, float to, double reciprocal) { return static_cast<float>((to - from) * reciprocal); }
}  // namespace

bool CCorvelExecution::ChannelIdle(int channel) const {
  // Most channels of an idle program: no voice, no insert effect running or
  // coming (one at rest runs only once input comes, and input comes only
  // with a voice), no fade, a clean bus and a preset player with nothing to step.
  const CorvelChannel& c = channels_[channel];
  const CCorvelRTEffectSlot& a = c.inserts[0];
  const CCorvelRTEffectSlot& b = c.inserts[1];
  if (c.fadeState != 6 || c.busDirty || !c.voices.IsEmpty() || (c.player && !c.player->Quiet())) return false;
  return (!a.Active() || a.Resting()) && (!b.Active() || b.Resting()) &&
         !a.swapRequested.load(std::memory_order_acquire) && !b.swapRequested.load(std::memory_order_acquire);
}

uint64_t CCorvelExecution::TakeAwakeChannels() {
  // The requests are taken before any channel's state is read: a change
  // made after its channel was found idle leaves its request for the next block.
  if (wakeRequests_.load(std::memory_order_relaxed) != 0)
    awakeChannels_ |= wakeRequests_.exchange(0, std::memory_order_acquire);
  return awakeChannels_;
}

bool CCorvelExecution::PassIdleChannel(int channel) {
  if (!ChannelIdle(channel)) return false;
  CorvelChannel& c = channels_[channel];
  // Once a pass has nothing left to change, the next ones would change
  // nothing either until something wakes the channel.
  if (!keepAwake_ && c.fadePrevGain == 1 && c.fadeGain == 1 && c.fadePosition == 1 && !c.bypassUsed)
    awakeChannels_ &= ~(uint64_t{1} << channel);
  // What the insert steps leave in the steady state: with every insert at
  // rest, a bus the path would clear before its next use.
  if (c.insertPath) {
    c.bus->Clear();
    c.insertPath = false;
  }
  c.fadePrevGain = c.fadeGain;
  c.fadePosition = 1;
  c.fadeGain = 1;
  c.bypassUsed = false;
  return true;
}

int CCorvelExecution::RenderChannel(int channel, float* costSum) {
  if (!ValidChannel(channel)) return 0;
  CorvelChannel& c = channels_[channel];
  if (PassIdleChannel(channel)) return 0;
  busyChannels_ |= uint64_t{1} << channel;
  // Insert path: an effect in use or a change of effects under way.
  StepInsertState(channel);
  StepInsertFade(channel);
  c.bypassUsed = false;
  return mixer_.Mix(c, channel, lagStep_, headroomGain_, channelMeters_, costSum, *this);
}

int CCorvelExecution::RenderThreaded(float* costSum) {
  CorvelRenderShare& w = share_;
  int firstEntry[kChannels + 1];
  // Preparation: the channels' own steps and their voices' tails, whose bypass
  // part each channel holds apart (every channel's tails come before any
  // channel is mixed, and the bypass bus serves one channel at a time); the
  // voices left make the render list.
  w.count = 0;
  const uint64_t visit = TakeAwakeChannels();
  for (int ch = 0; ch < kChannels; ++ch) {
    CorvelChannel& c = channels_[ch];
    firstEntry[ch] = w.count;
    if (!((visit >> ch) & 1)) continue;  // asleep: no held bypass, nothing to end
    heldBypassUsed_[ch] = false;
    if (PassIdleChannel(ch)) continue;
    busyChannels_ |= uint64_t{1} << ch;
    StepInsertState(ch);
    StepInsertFade(ch);
    c.bypassUsed = false;
    heldBypassUsed_[ch] = false;
    mixer_.BeginChannel(c, lagStep_);
    for (CCorvelRTVoice* v = FirstVoice(c.voices); v;) {
      if (v->bus.startOffset != 0) {
        mixer_.MixCarryOver(c, *v, *heldBypass_[ch], heldBypassUsed_[ch]);
        if (v->bus.finished) {
          v = RetireVoice(v, ch);
          continue;
        }
      }
      if (w.count < CorvelRenderShare::kMaxEntries) w.list[w.count++] = CorvelRenderEntry{v, false};
      v = v->Next();
    }
  }
  firstEntry[kChannels] = w.count;
  // Voice renders: the workers take consecutive ranges from the front, the
  // audio thread renders the rest, then takes over what they have not
  // claimed and waits only for the voices they are rendering.
  const int n = w.count;
  bool started = false;
  int own = 0;
  if (n > 0) {
    for (CorvelWorkerRange& r : w.ranges) r.Reset(0, 0);
    if (workers_ && (forceHeavyLoad_ || HeavyLoad()) && n >= minimumVoices_) {
      const int length = static_cast<int>(static_cast<float>(n) * workerShare_);
      for (int k = 0; k < workerCount_; ++k) {
        w.ranges[k].Reset(own, own + length);
        own += length;
        workers_->SignalStart(k);
      }
      started = true;
    }
    for (int i = own; i < n; ++i) {
      CorvelRenderEntry& e = w.list[i];
      const int count = std::min(n - i, CCorvelRTVoice::kGroup);
      if (count > 1) {
        // A group render, each voice into its own bus.
        CCorvelRTVoice* group[CCorvelRTVoice::kGroup];
        CCorvelBuffer* outs[CCorvelRTVoice::kGroup];
        bool finished[CCorvelRTVoice::kGroup];
        for (int k = 0; k < count; ++k) {
          group[k] = w.list[i + k].voice;
          outs[k] = group[k]->bus.buffer;
        }
        if (i + count < n) w.list[i + count].voice->PrefetchParts();
        if (i + count + 1 < n) w.list[i + count + 1].voice->PrefetchState();
        CCorvelRTVoice::RenderGroup(group, outs, allocator_.GroupScratch(), finished, count);
        for (int k = 0; k < count; ++k) w.list[i + k].finished = finished[k];
        i += count - 1;
        continue;
      }
      e.finished = e.voice->RenderDeferred(e.voice->bus.buffer);
    }
    if (started) {
      for (int k = 0; k < workerCount_; ++k) {
        w.ranges[k].stop.store(true, std::memory_order_release);
        CCorvelPCFillThread::ClaimAndRender(w, w.ranges[k], false);
      }
      workers_->WaitAllDone();
    }
  }
  // Mixing, on this thread only: zone players that stopped go back to the
  // pool here, then each channel's voices and its own steps.
  int oscillators = 0;
  for (int ch = 0; ch < kChannels; ++ch) {
    if (!((visit >> ch) & 1)) continue;
    CorvelChannel& c = channels_[ch];
    if (heldBypassUsed_[ch]) mixer_.TakeHeldBypass(c, *heldBypass_[ch]);
    for (int i = firstEntry[ch]; i < firstEntry[ch + 1]; ++i) {
      CorvelRenderEntry& e = w.list[i];
      e.voice->ReturnSpentZones();
      oscillators += e.voice->oscillatorCount;
      mixer_.MixRendered(c, ch, *e.voice, e.finished, costSum, *this);
    }
    mixer_.EndChannel(c, headroomGain_, channelMeters_, oscillators);
  }
  return oscillators;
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
  // The effects read the tempo: one at rest on a sleeping channel must see
  // a change when a running one would.
  const float tempo = midi_ ? midi_->Tempo() : 0.0f;
  if (tempo != effectTempo_) {
    effectTempo_ = tempo;
    for (int ch = 0; ch < kChannels; ++ch)
      for (CCorvelRTEffectSlot& s : channels_[ch].inserts) s.Wake();
    for (CCorvelRTEffectSlot& s : masterSlots_) s.Wake();
    WakeAllChannels();
  }
  const auto restFrames = static_cast<long long>(effectRestSeconds_ * sampleRate_);
  mixer_.SetEffectRest(restFrames, tempo);
  // Channels.
  float cost = 0;
  int oscillators = 0;
  busyChannels_ = 0;
  if (workers_) {
    oscillators = RenderThreaded(&cost);
  } else {
    for (uint64_t m = TakeAwakeChannels(); m; m &= m - 1) oscillators += RenderChannel(std::countr_zero(m), &cost);
  }
  // Audition, in place of output bus 0's mix.
  CCorvelBlockAudition* audition = audition_.load(std::memory_order_acquire);
  if (busyChannels_ != 0 || (auditionActive_ && audition)) outputsSilent_ = false;
  if (auditionActive_ && audition && audition->Render(outputs_[0])) auditionActive_ = false;
  // Master limiter, on the channels' mix alone: the aux returns join bus 0
  // below, each behind its own limiter, so that a return is not pumped by
  // the dry notes (nor they by it). Zeros through a limiter at rest stay
  // zeros and leave it at rest; one still releasing runs on, so that its
  // gain recovers through the silence as it would.
  if (!outputsSilent_ || !limiters_[0].AtRest()) limiters_[0].Process(outputs_[0]->data, blockSize_);
  // Aux buses: a pending master effect swap, their limiters, then the return at the master glide.
  for (int n = 0; n < kAuxBuses; ++n) {
    CorvelAuxBus& a = aux_[n];
    CCorvelRTEffectSlot& slot = masterSlots_[n];
    if (slot.swapRequested.load(std::memory_order_acquire) && effects_)
      effects_->SwapEffect(&slot, SlotLoader(2 * kChannels + n));
    if (a.liveDestination < 0 || a.liveDestination >= kOutputBuses || !outputs_[a.liveDestination]) continue;
    // A resting effect leaves the zeros it was given; zeros through a
    // limiter at rest stay zeros, and nothing of them reaches the output.
    if (slot.Active() && slot.Run(a.bus, restFrames, {tempo, 0, 0, 0, 0}) && limiters_[n + 1].AtRest()) continue;
    limiters_[n + 1].Process(a.bus->data, blockSize_);
    const float from = headroomGain_ * previousGlide_;
    const float to = headroomGain_ * glideCurrent_;
    // A routed bus sounds only while its return does: once its sends and its
    // effect's tail have died away below the floor, the outputs are silent
    // (and played as zeros) and the engine is idle.
    float l = 0, r = 0;
    a.bus->StereoPeaks(&l, &r);
    if (std::max(l, r) * std::max(from, to) > kAuxSilenceFloor) outputsSilent_ = false;
    if (l != 0 || r != 0) outputs_[a.liveDestination]->MixRamped(*a.bus, from, Ramp(from, to, reciprocalBlock_));
  }
  // Master meters.
  if (masterMeters_) {
    if (resetMeterRequest_) {
      masterPeaks[0].store(0, std::memory_order_relaxed);
      masterPeaks[1].store(0, std::memory_order_relaxed);
      resetMeterRequest_ = false;
    }
    float l = 0, r = 0;
    if (!outputsSilent_) outputs_[0]->StereoPeaks(&l, &r);
    if (l > masterPeaks[0].load(std::memory_order_relaxed)) masterPeaks[0].store(l, std::memory_order_relaxed);
    if (r > masterPeaks[1].load(std::memory_order_relaxed)) masterPeaks[1].store(r, std::memory_order_relaxed);
    masterLimiterGain.store(limiters_[0].LowestGain(), std::memory_order_relaxed);
    if (!outputsSilent_ || masterLimiterGain.load(std::memory_order_relaxed) < 1.0f) {
      // The peaks are stored before the wake is looked at, as the sleeper
      // arms before it reads them: one of the two sees the other.
      std::atomic_thread_fence(std::memory_order_seq_cst);
      if (meterWake_.load(std::memory_order_relaxed)) {
        meterWakeBusy_.store(true, std::memory_order_seq_cst);
        if (const OsWake* w = meterWake_.exchange(nullptr, std::memory_order_seq_cst)) w->Wake();
        meterWakeBusy_.store(false, std::memory_order_release);
      }
    }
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
