#include "engine/core/CorvelExecution.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>

#include "engine/filter/CorvelFilterPlugin.h"
#include "engine/filter/CorvelRTFilter.h"
#include "engine/core/CorvelEngineListener.h"
#include "engine/core/CorvelMidi.h"
#include "engine/base/CorvelBuffer.h"
#include "model/CorvelParamIds.h"
#include "effects/FxPlugin.h"
#include "engine/fx/CorvelEffectHost.h"
#include "engine/fx/CorvelEffectSettings.h"
#include "model/CorvelEffect.h"
#include "model/UCvEffectCreator.h"

namespace {
namespace Pid = CorvelParamId;
int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
float ClampTempo(float bpm) {
  if (!(bpm == bpm) || bpm < 20) return 20;
  return bpm > 240 ? 240 : bpm;
}
}  // namespace

CCorvelExecution::CCorvelExecution(int sampleRate, int blockSize, CCorvelMidi* midi, int workers)
    : CCorvelRenderContext(blockSize, midi, nullptr),
      sampleRate_(sampleRate),
      periodNs_(sampleRate > 0 ? int64_t{1000000000} * blockSize / sampleRate : 0),
      reciprocalBlock_(blockSize > 0 ? 1.0 / blockSize : 0),
      midi_(midi),
      tables_(CCorvelRateTables::Acquire(sampleRate, blockSize)) {
  rateTables_ = tables_.get();
  workerCount_ = Clamp(workers, 0, 3);
  static const float kShare[4] = {1.0f, 0.5f, 0.33f, 0.25f};
  static const int kMinimum[4] = {6, 6, 9, 12};
  workerShare_ = kShare[workerCount_];
  minimumVoices_ = kMinimum[workerCount_];
  channels_ = new CorvelChannel[kChannels];
  if (!tables_) return;  // a rate or block size of 0 builds nothing
  creator_ = std::make_unique<UCorvelPCCreator>(sampleRate, blockSize, tables_);
  filterTypes_.reset(BuildFilterTypes(sampleRate));
  const int flag = gCorvelPlatform->HasSSE();
  bool ok = true;
  auto make = [&](CCorvelBuffer*& b) {
    b = creator_->CreateBuffer(flag, blockSize, true);
    ok = ok && b;
  };
  for (CorvelChannel& c : channels_ ? std::span<CorvelChannel>(channels_, kChannels) : std::span<CorvelChannel>())
    make(c.bus);
  for (CCorvelBuffer*& b : outputs_) make(b);
  for (CorvelAuxBus& a : aux_) make(a.bus);
  make(bypassBus_);
  make(workBus_);
  denormalPattern_ = static_cast<float*>(gCorvelPlatform->Alloc(2 * blockSize * sizeof(float) + 16));
  if (denormalPattern_)
    for (int i = 0; i < 2 * blockSize; ++i) denormalPattern_[i] = (i & 1) ? -1e-9f : 1e-9f;
  valid_ = ok && denormalPattern_;
  outputUsed_[0] = true;
  requestedUsed_[0] = true;
  for (std::atomic<int>& d : requestedDestination_) d.store(-1);
  lagStep_ = static_cast<float>(tables_->envelope->Lookup(1.0 / 128));
  glideStep_ = static_cast<float>(tables_->envelope->Lookup(255 * 0.0078125 / 255));
  if (valid_) allocator_.CreateVoicePool();
  if (valid_) mixer_.SetScratchBus(allocator_.AudioScratch().bus);
  if (valid_) mixer_.SetGroupScratch(allocator_.GroupScratch());
  if (valid_) effects_ = std::make_unique<CCorvelEffectsManager>(this, midi_, sampleRate, blockSize);
  if (valid_ && workerCount_ > 0) {
    for (CCorvelBuffer*& b : heldBypass_) make(b);
    valid_ = ok;
    // The audio thread spins on a voice a worker is rendering for a quarter
    // of a block before it gives up its processor.
    share_.spinNs = static_cast<int64_t>(2.5e8 * blockSize / sampleRate);
    if (valid_) workers_.reset(creator_->CreateFillThreads(this, workerCount_));
    if (workers_) workers_->Start();
  }
  if (midi_) {
    SeedNoise(midi_->Now());
  } else {
    uint64_t now = 0;
    gCorvelPlatform->GetMicroseconds(&now);
    SeedNoise(now);
  }
  if (midi_) midi_->SetEngine(this);
  if (valid_) ResetAll();
}

void CorvelVisitBufferMemory(const CCorvelBuffer* b, void (*visit)(const void*, size_t)) {
  if (!b) return;
  visit(b, sizeof *b);
  if (b->rawBlock) visit(b->rawBlock, static_cast<size_t>(2 * b->frames + 4) * 16);
}

void CCorvelExecution::VisitRealtimeMemory(void (*visit)(const void*, size_t)) const {
  visit(this, sizeof *this);
  if (channels_) {
    visit(channels_, sizeof(CorvelChannel) * kChannels);
    for (int c = 0; c < kChannels; ++c) CorvelVisitBufferMemory(channels_[c].bus, visit);
  }
  for (const CCorvelBuffer* b : outputs_) CorvelVisitBufferMemory(b, visit);
  for (const CorvelAuxBus& a : aux_) CorvelVisitBufferMemory(a.bus, visit);
  for (const CCorvelBuffer* b : heldBypass_) CorvelVisitBufferMemory(b, visit);
  CorvelVisitBufferMemory(bypassBus_, visit);
  CorvelVisitBufferMemory(workBus_, visit);
  if (denormalPattern_) visit(denormalPattern_, 2 * static_cast<size_t>(blockSize_) * sizeof(float) + 16);
  allocator_.VisitRealtimeMemory(visit);
}

bool CCorvelExecution::WakeMetersOnSound(const OsWake* wake) {
  meterWake_.store(wake, std::memory_order_seq_cst);
  if (wake) {
    // A block that sounded since the meters last read the peaks has left them
    // above zero: the meters have something to show and must not sleep.
    if (masterPeaks[0].load(std::memory_order_seq_cst) == 0 && masterPeaks[1].load(std::memory_order_seq_cst) == 0 &&
        masterLimiterGain.load(std::memory_order_seq_cst) >= 1.0f)
      return true;
    meterWake_.store(nullptr, std::memory_order_seq_cst);
  }
  // A block that took the wake before it went makes it now or has made it.
  while (meterWakeBusy_.load(std::memory_order_seq_cst)) std::this_thread::yield();
  return false;
}

CCorvelExecution::~CCorvelExecution() {
  if (const OsWake* w = meterWake_.exchange(nullptr)) w->Wake();
  alive_ = false;
  // Workers end before the lock they claim under and the voices they render.
  share_.run.store(false);
  workers_.reset();
  for (CCorvelBuffer* b : heldBypass_) delete b;
  if (midi_) midi_->SetEngine(nullptr);
  // Retired effects and builds nobody took; the live ones go with their slots.
  effects_.reset();
  allocator_.DestroyVoicePool();
  for (int c = 0; c < kChannels; ++c) delete channels_[c].bus;
  for (CCorvelBuffer* b : outputs_) delete b;
  for (CorvelAuxBus& a : aux_) delete a.bus;
  delete bypassBus_;
  delete workBus_;
  gCorvelPlatform->Free(denormalPattern_);
  delete[] channels_;
  // The block tick listener belongs to whoever attached it.
  tickListener_ = nullptr;
}

// --- pause handshake -------------------------------------------------------------

bool CCorvelExecution::Pause() {
  pauseDepth_.fetch_add(1);
  pause_.store(true);
  // Once the flag is up, seeing no block under way is enough: a block that
  // starts later sees the flag and backs off, and the rendering flag it raises
  // for that moment must not count as a block still running.
  // A block usually ends within a fraction of a millisecond: the first wait
  // only yields, so the hold begins as the block ends and is over long before
  // the next one is due (a block that falls inside it is skipped).
  const auto spinEnd = std::chrono::steady_clock::now() + std::chrono::microseconds(kPauseSpinMicros);
  while (rendering_.load() && std::chrono::steady_clock::now() < spinEnd) std::this_thread::yield();
  for (int i = 0;; ++i) {
    if (!rendering_.load()) return true;
    if (i >= pauseWaitSteps_) break;
    gCorvelPlatform->Sleep(1);
  }
  // A block still running after the whole wait: nothing may change under it,
  // so the pause is taken back and the caller refuses its change.
  if (pauseDepth_.fetch_sub(1) == 1) pause_.store(false);
  return false;
}

namespace {
int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

int64_t CCorvelExecution::PauseClockNs() const {
  return pauseClock_ ? pauseClock_(pauseClockContext_) : SteadyNs();
}

bool CCorvelExecution::PauseBetweenBlocks() {
  // A block that falls due while the pause is up plays nothing. Late in the
  // gap the next block is near: the pause waits for it to end (a period at
  // most) and goes up then. Blocks rendered back to back, or none coming,
  // leave no gap to choose.
  const int64_t now = PauseClockNs();
  const int64_t since = now - lastBlockEnd_.load(std::memory_order_acquire);
  if (periodNs_ > 0 && since > periodNs_ / 2 && since < 2 * periodNs_) {
    const uint32_t ended = blocksEnded_.load(std::memory_order_acquire);
    while (blocksEnded_.load(std::memory_order_acquire) == ended && PauseClockNs() < now + 2 * periodNs_)
      std::this_thread::yield();
  }
  return Pause();
}

void CCorvelExecution::Resume() {
  // Pauses nest: a change made inside the quiesce guard must not let the
  // audio thread back on before the guard ends.
  if (pauseDepth_.load() > 1) {
    pauseDepth_.fetch_sub(1);
    return;
  }
  pauseDepth_.store(0);
  if (midi_) {
    // Clock bytes queued during the pause are no beats; notes queued while the
    // bank was away start nothing.
    midi_->userRing.MarkResume(bankDetachedWhilePaused_);
    midi_->MarkInputResume(bankDetachedWhilePaused_);
  }
  bankDetachedWhilePaused_ = false;
  // Whatever changed under the pause, every channel is looked at again.
  WakeAllChannels();
  pause_.store(false);
}

bool CCorvelExecution::BeginBlock() {
  blocksDue_.fetch_add(1, std::memory_order_release);
  rendering_.store(true);
  if (pause_.load()) {
    rendering_.store(false);
    return false;
  }
  // Parameter edits reach voices, filters and players here, between two
  // blocks and before anything of this one is dispatched or rendered.
  if (masterGainRequested_.exchange(false, std::memory_order_acq_rel))
    SetMasterGain(requestedMasterGain_.load(std::memory_order_relaxed));
  DrainParameterUpdates();
  return true;
}

void CCorvelExecution::EndBlock() {
  ServeLiveMix();
  lastBlockEnd_.store(PauseClockNs(), std::memory_order_relaxed);
  blocksEnded_.fetch_add(1, std::memory_order_release);
  rendering_.store(false);
}

void CCorvelExecution::AttachBank(const CCorvelEngineBank* bank) {
  bank_ = bank;
  // The players take their presets from the bank at their next block.
  for (int c = 0; c < kChannels; ++c)
    if (channels_[c].player) channels_[c].player->SelectPreset(channels_[c].program);
}

void CCorvelExecution::DetachBank() {
  bank_ = nullptr;
  if (pause_.load()) bankDetachedWhilePaused_ = true;
}

// --- block steps -----------------------------------------------------------------

void CCorvelExecution::ApplyBlockRequests() {
  const uint32_t r = blockRequests_.exchange(0, std::memory_order_acq_rel);
  if (r & kRequestOutputReset) {
    for (int i = 0; i < kOutputBuses; ++i) {
      if (outputs_[i]) {
        outputs_[i]->Clear();
        outputs_[i]->RewindCursors();
      }
      outputUsed_[i].store(requestedUsed_[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    for (int n = 0; n < kAuxBuses; ++n) {
      if (aux_[n].bus) aux_[n].bus->Clear();
      aux_[n].liveDestination = requestedDestination_[n].load(std::memory_order_relaxed);
    }
  } else if (r & kRequestClearOutputs) {
    for (CCorvelBuffer* b : outputs_)
      if (b) b->Clear();
  }
  if (r & kRequestClearMeters) {
    masterPeaks[0].store(0, std::memory_order_relaxed);
    masterPeaks[1].store(0, std::memory_order_relaxed);
  }
  if (r & (kRequestClearMeters | kRequestClearLimiterMeter)) {
    limiters_[0].ResetMeter();
    masterLimiterGain.store(1.0f, std::memory_order_relaxed);
  }
}

void CCorvelExecution::ClearUsedOutputs() {
  ApplyBlockRequests();
  for (int i = 0; i < kOutputBuses; ++i)
    if (outputUsed_[i].load(std::memory_order_relaxed) && outputs_[i]) outputs_[i]->Clear();
  for (CorvelAuxBus& a : aux_)
    if (a.liveDestination >= 0 && a.bus) a.bus->Clear();
  outputsSilent_ = true;
}

void CCorvelExecution::StepMasterGlide() {
  const float step = glideStep_;
  const float target = glideTarget_.load(std::memory_order_relaxed);
  if (glideCurrent_ < target) {
    glideCurrent_ += step;
    if (glideCurrent_ >= target) {
      glideCurrent_ = target;
      glideActive_ = false;
    }
  } else if (glideCurrent_ > target) {
    glideCurrent_ -= step;
    if (glideCurrent_ <= target) {
      glideCurrent_ = target;
      glideActive_ = false;
    }
  } else {
    glideActive_ = false;
  }
}

// --- parameters ------------------------------------------------------------------

void CCorvelExecution::SetBypassWord(std::atomic<uint32_t>& word, bool enabled) {
  word.store((enabled ? 0u : 1u) | (word.load() & 2u));
}

void CCorvelExecution::SetValue(int id, int index, CorvelValue value) {
  if (id == Pid::kTempo) {
    float bpm = 0;
    switch (value.kind) {
      case kCorvelValueFloat:
      case kCorvelValueInt:
      case kCorvelValueBool:
      case kCorvelValueDouble:
        bpm = value.AsFloat();
        break;
      default:
        break;
    }
    if (midi_) midi_->SetTempo(ClampTempo(bpm));
    SetTempoAll(ClampTempo(bpm));
    return;
  }
  // Engine-wide settings arrive here from the document as well as through
  // SetParameter; the master volume is in dB with a fraction, so it must not
  // lose it on the integer path (nor be dropped there as an unknown id).
  if (id == Pid::kMasterVolume || id == Pid::kMasterTuning || id == Pid::kMasterTranspose ||
      id == Pid::kLimiterEnable || id == Pid::kLimiterRelease) {
    SetParameter(id, value.AsFloat());
    return;
  }
  if (const int slot = Pid::MasterInstanceOf(id, Pid::kMasterEffectType); slot >= 0) {
    // An effect id is a bit pattern: a float value keeps its bits as they are.
    SetMasterEffectById(value.kind == kCorvelValueFloat ? value.RawFloat() : value.AsFloat(), slot);
    return;
  }
  if (Pid::IsMasterEffectParam(id)) {
    SetMasterEffectParameter(id / kCorvelParamInstanceStride - Pid::kMasterEffectFirstInstance, id, value);
    return;
  }
  SetValueInt(id, index, value.AsInt());
}

void CCorvelExecution::SetValueInt(int id, int index, int value) {
  const bool channel = ValidChannel(index);
  switch (id) {
    case Pid::kTempo:
      if (midi_) midi_->SetTempo(static_cast<float>(value));
      SetTempoAll(static_cast<float>(value));
      return;
    case Pid::kPartProgram:
      SetChannelProgram(index, value);
      return;
    case Pid::kPartSendMode:
      if (channel) channels_[index].sendMode = value;
      return;
    case Pid::kPartVolume:
      if (channel && midi_) {
        midi_->channels[index].volume = value / 127.0f;
        SetChannelVolume(index, midi_->channels[index].volume);
      }
      return;
    case Pid::kPartPan:
      if (channel && midi_) {
        midi_->channels[index].pan = CCorvelMidi::PanFromByte(value);
        SetChannelPan(index, midi_->channels[index].pan);
      }
      return;
    case Pid::kPartFilterType:
      if (channel && midi_) midi_->filterTypeOverrides[index] = static_cast<uint8_t>(value);
      return;
    case Pid::kPartOutputBus:
      if (channel) {
        channels_[index].outputBus = Clamp(value, -1, kChannels - 1);
        routingChanged_ = true;
      }
      return;
    case Pid::kMasterOutput:
      if (index >= 0 && index < kAuxBuses) {
        aux_[index].outputIndex = Clamp(value, -1, kOutputBuses - 1);
        aux_[index].pendingDestination = aux_[index].outputIndex;
        routingChanged_ = true;
      }
      return;
    case Pid::kPartInsertEnables.first:
    case Pid::kPartInsertEnables.last:
      if (channel) {
        SetBypassWord(channels_[index].inserts[Pid::kPartInsertEnables.Offset(id)].bypass, value != 0);
        WakeChannel(index);
      }
      return;
    case Pid::kMasterEnables.first:
    case Pid::kMasterEnables.first + 1:
    case Pid::kMasterEnables.last:
      SetBypassWord(masterSlots_[Pid::kMasterEnables.Offset(id)].bypass, value != 0);
      return;
    case Pid::kPartTempoLock:
      if (channel && midi_) midi_->channels[index].tempoFollow = static_cast<int16_t>(value);
      return;
    default:
      break;
  }
  if (const int slot = Pid::MasterInstanceOf(id, Pid::kMasterEffectIndex); slot >= 0) {
    SetMasterEffectByIndex(value, slot);
    return;
  }
  if (const int k = Pid::PartControllerOf(id); k >= 0) {
    if (!channel || !midi_) return;
    midi_->channels[index].controllers[k] = value / 127.0f;
    SetChannelController(index, k, midi_->channels[index].controllers[k]);
  }
}

void CCorvelExecution::SetParameter(int id, float value) {
  if (id == Pid::kMasterVolume) {
    RequestMasterGain(static_cast<float>(std::pow(10.0, value / 20.0)));
    return;
  }
  SetParameterInt(id, static_cast<int>(value));
}

void CCorvelExecution::SetParameterInt(int id, int value) {
  switch (id) {
    case Pid::kMasterTuning:
      masterTuning_ = value * 0.01f;
      UpdateParameter(Pid::kMasterTuning, -1);
      break;
    case Pid::kMasterTranspose:
      masterTranspose_ = value;
      break;
    case Pid::kLimiterEnable:
      for (CStereoLimiter& l : limiters_) l.SetEnabled(value != 0);
      break;
    case Pid::kLimiterRelease:
      for (CStereoLimiter& l : limiters_) l.SetRelease(value);
      break;
    default:
      break;
  }
}

// --- programs --------------------------------------------------------------------

void CCorvelExecution::SetChannelProgram(int channel, int value) {
  if (!midi_ || !ValidChannel(channel)) return;
  if (value != -1) {
    midi_->channels[channel].bank = static_cast<uint16_t>((value >> 7) & 0x3FFF);
    midi_->channels[channel].program = static_cast<uint8_t>(value & 0x7F);
  }
  channels_[channel].program = value;
  ProgramChanged(channel);
}

void CCorvelExecution::SetChannelProgramValue(int channel, int value) {
  if (ValidChannel(channel)) channels_[channel].program = value;
}

void CCorvelExecution::RebindChannel(int channel) {
  CorvelChannel& c = channels_[channel];
  c.keyCCKey = -1;
  c.keyCCValue = 0;
  if (PresetExists(c.program)) {
    const int low = bank_->PresetKeyControlKey(c.program);
    if (low >= 0) c.keyCCKey = low;
  }
  for (int& n : c.cycle) n = 0;
  for (auto& k : c.keyCycle) k[0] = k[1] = k[2] = 0;
  c.rebuildPlayer = true;
  if (c.player) c.player->SelectPreset(c.program);
  ApplyPresetEffects(channel);
}

void CCorvelExecution::ProgramChanged(int channel) {
  if (!ValidChannel(channel)) return;
  CorvelChannel& c = channels_[channel];
  if (midi_) {
    midi_->channels[channel].noProgram = c.program == -1;
    for (float& f : midi_->channels[channel].flipFlops) f = 0;
  }
  // The insert effects keep the modulation they had while the channel's
  // player is re-bound to the new program and their slots change.
  for (CCorvelRTEffectSlot& s : c.inserts)
    if (s.effect) s.effect->Freeze();
  ApplyPresetControllers(channel, true);
  RebindChannel(channel);
}

void CCorvelExecution::ApplyPresetControllers(int channel, bool withTempo) {
  if (!ValidChannel(channel) || !midi_) return;
  CorvelChannel& c = channels_[channel];
  if (PresetExists(c.program)) {
    for (int k = 0; k < 16; ++k) {
      const int v = bank_->PresetController(c.program, k);
      if (v != -1) midi_->channels[channel].controllers[k] = v / 127.0f;
    }
    const float tempo = bank_->PresetTempo(c.program);
    if (withTempo && tempo != 0 && channel == midi_->presetTempoChannel) midi_->SetTempo(ClampTempo(tempo));
  }
  c.releaseTrigger = false;
}

bool CCorvelExecution::PresetSetsTempo(int presetIndex) const {
  if (!midi_ || !PresetExists(presetIndex) || bank_->PresetTempo(presetIndex) == 0) return false;
  for (int ch = 0; ch < kChannels; ++ch)
    if (channels_[ch].program == presetIndex) return ch == midi_->presetTempoChannel;
  return false;
}

void CCorvelExecution::ApplyPresetTempo(int presetIndex) {
  if (!PresetSetsTempo(presetIndex)) return;
  midi_->SetTempo(ClampTempo(bank_->PresetTempo(presetIndex)));
  SetTempoAll(midi_->Tempo());
}


void CCorvelExecution::SetChannelLag(int channel, int index, float value) {
  CorvelChannel& c = channels_[channel];
  if (c.player) c.player->SetLagTarget(index, value);
  // A voice took the controllers when its note began; one started earlier in
  // this block still waits for admission and must hear the change too, or a
  // note followed at once by a volume or pan message plays at the old value.
  ForEachSoundingVoice(channel, [index, value](CCorvelRTVoice& v) { v.SetLagTarget(index, value); });
}

void CCorvelExecution::SetChannelVolume(int channel, float x) {
  if (!ValidChannel(channel)) return;
  channels_[channel].targets.volume = ChannelVolume(x);
  SetChannelLag(channel, kCorvelLagVolume, channels_[channel].targets.volume);
}
void CCorvelExecution::SetChannelPan(int channel, float v) {
  if (!ValidChannel(channel)) return;
  channels_[channel].targets.pan = v;
  SetChannelLag(channel, kCorvelLagPan, v);
}
void CCorvelExecution::SetChannelController(int channel, int k, float v) {
  if (!ValidChannel(channel) || k < 0 || k >= 16) return;
  channels_[channel].targets.controllers[k] = v;
  SetChannelLag(channel, k, v);
}
void CCorvelExecution::SetChannelExpression(int channel, float v) {
  if (!ValidChannel(channel)) return;
  channels_[channel].targets.expression = v;
  SetChannelLag(channel, kCorvelLagExpression, v);
}
void CCorvelExecution::SetChannelWheel(int channel, int which, float v) {
  if (!ValidChannel(channel) || which < 0 || which >= 4) return;
  channels_[channel].targets.wheels[which] = v;
  // The pedal has no lag; pitch wheel, modulation wheel and pressure do.
  if (which < 3)
    SetChannelLag(channel, kCorvelLagPitchWheel + which, v);
  else
    ForEachSoundingVoice(channel, [v](CCorvelRTVoice& voice) { voice.pedal = v; });
}
void CCorvelExecution::SetChannelFootswitch(int channel, int i, float state, float flip) {
  if (!ValidChannel(channel) || i < 0 || i >= 3) return;
  channels_[channel].targets.footswitches[i] = state;
  channels_[channel].targets.flipFlops[i] = flip;
  // A voice reads its own copy of the switches (its cords point at it), so a
  // sustain pedal's press and release must reach every voice already started,
  // or a note held by the pedal would never let go.
  ForEachSoundingVoice(channel, [i, state, flip](CCorvelRTVoice& voice) {
    voice.footswitches[i] = state;
    voice.flipFlops[i] = flip;
  });
}

void CCorvelExecution::RequestMasterGain(float gain) {
  masterGain_ = gain;
  glideTarget_ = gain;
  requestedMasterGain_.store(gain, std::memory_order_relaxed);
  masterGainRequested_.store(true, std::memory_order_release);
  WakeAllChannels();
}

void CCorvelExecution::SetMasterGain(float gain) {
  masterGain_ = gain;
  glideTarget_ = gain;
  for (int c = 0; c < kChannels; ++c) {
    channels_[c].targets.masterVolumeTarget = gain;
    SetChannelLag(c, kCorvelLagMaster, gain);
  }
}

void CCorvelExecution::SetTempoAll(float bpm) {
  bpm = ClampTempo(bpm);
  for (int ch = 0; ch < kChannels; ++ch)
    for (CCorvelRTVoice* v = FirstVoice(channels_[ch].voices); v; v = v->Next()) v->SetTempo(bpm);
}

// --- parameter refreshes ---------------------------------------------------------

namespace {
// Rows whose refresh rebuilds or swaps rather than stores, and so stops the
// render for the change: a preset cord's source or destination resets every
// channel and rebuilds the players' cord lists; a preset's insert effect hands
// the slots new shared settings, and dropping the old ones may free them.
bool RowRebuilds(int id) {
  if (Pid::kEnginePresetCords.Has(id)) return Pid::kEnginePresetCords.Field(id) != Pid::kCordAmountField;
  return Pid::IsEffectChoice(id);
}
}  // namespace

void CCorvelExecution::UpdateParameter(int id, int index) {
  if (!RowRebuilds(id)) {
    // What the user interface reads back is stored now; the refresh that
    // walks voices and players follows at the next block. The controller
    // copies and the tempo are the audio thread's too (controller messages,
    // program changes and the clock write them): they are stored between two
    // blocks.
    const int k = Pid::InitialControllerOf(id);
    if (k >= 0 || id == Pid::kInitialTempo) {
      if (!PauseBetweenBlocks()) return;
      if (k >= 0)
        StorePresetController(index, k);
      else if (PresetSetsTempo(index))
        midi_->SetTempo(ClampTempo(bank_->PresetTempo(index)));
      Resume();
    }
    if (pauseDepth_.load() == 0 && parameterQueue_.Push(id, index)) return;
  }
  // Between two blocks, with the audio thread held off: the edits still queued
  // go first, so a refresh never runs ahead of an older one.
  if (!Pause()) return;
  DrainParameterUpdates();
  RefreshParameter(id, index);
  Resume();
}

void CCorvelExecution::DrainParameterUpdates() {
  parameterQueue_.Drain([this](const CorvelParameterUpdate& u) { RefreshParameter(u.id, u.index); });
}

void CCorvelExecution::RefreshParameter(int id, int index) {
  const int k = Pid::InitialControllerOf(id);
  if (k >= 0) {
    GlidePresetController(index, k);
  } else if (Pid::kEnginePresetCords.Has(id)) {
    if (Pid::kEnginePresetCords.Field(id) == Pid::kCordAmountField) {
      for (int ch = 0; ch < kChannels; ++ch)
        if (channels_[ch].player) channels_[ch].player->UpdateParameter(id);
    } else {
      ResetForParameter(id);  // a cord that changes its source or destination is rebuilt
    }
  } else if (id == Pid::kInitialTempo) {
    if (PresetSetsTempo(index)) SetTempoAll(midi_->Tempo());
  } else if (id == Pid::kEffectAIndex || id == Pid::kEffectAType) {
    SetPresetEffect(index, 0);
  } else if (id == Pid::kEffectBIndex || id == Pid::kEffectBType) {
    SetPresetEffect(index, 1);
  } else if (Pid::IsEffectParam(id)) {
    // The document stored the value in the preset's effect record, whose
    // descriptor the running effects share; they only need telling.
    const int slot = Pid::IsEffectParamA(id) ? 0 : 1;
    for (int ch = 0; ch < kChannels; ++ch)
      if (channels_[ch].program == index)
        if (CCorvelRTEffect* e = channels_[ch].inserts[slot].effect) {
          e->SetParameter(id);
          WakeChannel(ch);  // an effect at rest takes it at its next block
        }
  } else {
    for (int ch = 0; ch < kChannels; ++ch)
      for (CCorvelRTVoice* v = FirstVoice(channels_[ch].voices); v; v = v->Next()) v->UpdateParameter(id);
    for (int ch = 0; ch < kChannels; ++ch)
      if (channels_[ch].player) channels_[ch].player->UpdateParameter(id);
  }
}

bool CCorvelExecution::StorePresetController(int presetIndex, int k) {
  if (!midi_ || !PresetExists(presetIndex) || k < 0 || k >= 16) return false;
  const int byte = bank_->PresetController(presetIndex, k);
  if (byte == -1) return false;
  for (int ch = 0; ch < kChannels; ++ch) {
    if (channels_[ch].program != presetIndex) continue;
    midi_->channels[ch].controllers[k] = byte / 127.0f;
    channels_[ch].targets.controllers[k] = midi_->channels[ch].controllers[k];
  }
  return true;
}

void CCorvelExecution::GlidePresetController(int presetIndex, int k) {
  if (!midi_ || !PresetExists(presetIndex) || k < 0 || k >= 16 || bank_->PresetController(presetIndex, k) == -1)
    return;
  // The copies hold the preset's value, or a controller message that came
  // after it: the lags glide to whichever is current.
  for (int ch = 0; ch < kChannels; ++ch)
    if (channels_[ch].program == presetIndex) SetChannelLag(ch, k, channels_[ch].targets.controllers[k]);
}

void CCorvelExecution::ApplyPresetController(int presetIndex, int k) {
  if (StorePresetController(presetIndex, k)) GlidePresetController(presetIndex, k);
}

CCorvelRTEffectSlot* CCorvelExecution::LiveSlot(int i) {
  if (i >= 0 && i < 2 * kChannels) return &channels_[i / 2].inserts[i & 1];
  if (i >= 2 * kChannels && i < 2 * kChannels + 3) return &masterSlots_[i - 2 * kChannels];
  return nullptr;
}

bool CCorvelExecution::SlotChanging(int i) {
  const CCorvelEffectSlotLoader* l = SlotLoader(i);
  const CCorvelRTEffectSlot* s = LiveSlot(i);
  return (l && l->Changing()) || (s && s->swapRequested.load(std::memory_order_acquire));
}

bool CCorvelExecution::RequestSlotEffect(int i, CCorvelEffect* settings) {
  CCorvelEffectSlotLoader* loader = SlotLoader(i);
  CCorvelRTEffectSlot* live = LiveSlot(i);
  if (!loader || !live) return false;
  // Nothing to take away and nothing asked for: no change to fade through.
  if (!settings && !live->HasEffect() && !loader->Changing() && !live->swapRequested.load()) return false;
  effects_->RequestEffect(loader, settings);
  return true;
}

void CCorvelExecution::RequestInsertEffect(int channel, int slot) {
  const CorvelChannel& c = channels_[channel];
  RequestSlotEffect(2 * channel + slot, PresetExists(c.program) ? bank_->PresetEffect(c.program, slot) : nullptr);
}

void CCorvelExecution::SetMasterEffectByIndex(int index, int slot) {
  if (slot < 0 || slot > 2) return;
  CFxData* data = gCvEffectCreator ? gCvEffectCreator->CreateByIndex(index) : nullptr;
  CCorvelEffect* settings = data ? new CCorvelEffect(data) : nullptr;
  if (!RequestSlotEffect(2 * kChannels + slot, settings)) delete settings;
}

void CCorvelExecution::SetMasterEffectById(float id, int slot) {
  if (slot < 0 || slot > 2) return;
  SetMasterEffectByIndex(gCvEffectCreator ? gCvEffectCreator->IndexOfTypeCode(id) : -1, slot);
}

void CCorvelExecution::SetMasterEffectParameter(int slot, int id, CorvelValue value) {
  if (slot < 0 || slot > 2 || SlotChanging(2 * kChannels + slot)) return;
  CCorvelRTEffect* effect = masterSlots_[slot].effect;
  CCorvelEffect* settings = effect ? effect->GetSettings() : nullptr;
  if (!settings) return;
  ++settings->refCount;
  settings->Param(CCvRTPluginEffect::ParameterIndex(id), value, 1);
  effect->SetParameter(id);
  CorvelReleaseEffect(settings);
}

void CCorvelExecution::ApplyPresetEffects(int channel) {
  if (!ValidChannel(channel)) return;
  RequestInsertEffect(channel, 0);
  RequestInsertEffect(channel, 1);
}

void CCorvelExecution::SetPresetEffect(int presetIndex, int slot) {
  if (slot < 0 || slot > 1) return;
  for (int ch = 0; ch < kChannels; ++ch)
    if (channels_[ch].program == presetIndex) RequestInsertEffect(ch, slot);
}

void CCorvelExecution::ResetForParameter(int id) {
  if (!Pause()) return;
  for (int ch = 0; ch < kChannels; ++ch) {
    ResetChannel(ch);
    if (channels_[ch].player) channels_[ch].player->UpdateParameter(id);
  }
  Resume();
}

// --- insert-effect change --------------------------------------------------------

bool CCorvelExecution::StepInsertState(int channel) {
  if (!ValidChannel(channel)) return false;
  CorvelChannel& c = channels_[channel];
  CCorvelRTEffectSlot& a = c.inserts[0];
  CCorvelRTEffectSlot& b = c.inserts[1];
  switch (c.fadeState) {
    case 6:
      if (a.swapRequested.load(std::memory_order_acquire) || b.swapRequested.load(std::memory_order_acquire)) {
        c.fadeState = 4;
        // The fade out starts from full level even when the previous change
        // ended one block ago and left its position at 0.
        c.fadePosition = 1;
        c.insertPath = true;
      } else {
        c.insertPath = a.Active() || b.Active();
      }
      break;
    case 8:
      c.fadeState = 0;
      if (effects_) {
        if (a.swapRequested.load(std::memory_order_acquire)) effects_->SwapEffect(&a, SlotLoader(2 * channel));
        if (b.swapRequested.load(std::memory_order_acquire)) effects_->SwapEffect(&b, SlotLoader(2 * channel + 1));
      }
      c.insertPath = true;
      break;
    default:
      c.insertPath = true;
      break;
  }
  return c.insertPath;
}

void CCorvelExecution::StepInsertFade(int channel) {
  if (!ValidChannel(channel)) return;
  CorvelChannel& c = channels_[channel];
  const CCorvelRateTables& t = *tables_;
  c.fadePrevGain = c.fadeGain;
  switch (c.fadeState) {
    case 4:
      c.fadePosition -= static_cast<float>(t.EnvelopeRate(0.01953125));
      if (c.fadePosition < 0) {
        c.fadePosition = 0;
        c.fadeState = 5;
      }
      c.fadeGain = c.fadePosition;
      break;
    case 5:
    case 0:
      c.fadePosition += static_cast<float>(t.EnvelopeRate(0.01171875));
      c.fadeGain = 0;
      if (c.fadePosition > 1) {
        c.fadePosition = 0;
        c.fadeState = c.fadeState == 5 ? 8 : 1;
      }
      break;
    case 8:
      c.fadeGain = 0;
      break;
    case 1:
      c.fadePosition += static_cast<float>(t.EnvelopeRate(0.015625));
      c.fadeGain = c.fadePosition;
      if (c.fadePosition > 1) {
        c.fadeGain = 1;
        c.fadePosition = 0;
        c.fadeState = 2;
      }
      break;
    case 2:
      c.fadePosition += static_cast<float>(t.EnvelopeRate(0.015625));
      c.fadeGain = 1;
      if (c.fadePosition > 1) {
        c.fadePosition = 0;
        c.fadeState = 6;
      }
      break;
    default:
      c.fadePosition = 1;
      c.fadeGain = 1;
      break;
  }
}

// --- filter display --------------------------------------------------------------

void CCorvelExecution::ComputeFilterResponse(const CorvelVoiceFilterBlock& settings, float* frequencies,
                                             float* levels, int channel) const {
  if (!frequencies || !levels || !tables_) return;
  uint8_t overrides[kChannels];
  for (uint8_t& o : overrides) o = 0xFF;
  const bool inRange = ValidChannel(channel);
  if (inRange && midi_) overrides[channel] = midi_->filterTypeOverrides[channel];
  // The plain filter designs exactly as the vectorised one; only its kernels differ.
  CCorvelRTFilter filter(overrides, sampleRate_, blockSize_, filterTypes_.get(), tables_->lag->data,
                         tables_->lag->last);
  filter.AttachVoice(&settings, inRange ? channel : -1);
  filter.DesignAtStart();
  filter.ComputeResponse(frequencies, levels);
}

// --- multisetups -----------------------------------------------------------------

void CCorvelExecution::LoadMultisetup(const CorvelMultisetupState* m) {
  if (!midi_ || !m) return;
  for (int ch = 0; ch < kChannels; ++ch) ApplyPresetControllers(ch, false);
  midi_->LoadMultisetup(m);
  for (int ch = 0; ch < kChannels; ++ch) {
    channels_[ch].sendMode = m->parts[ch].sendMode;
    channels_[ch].outputBus = Clamp(m->parts[ch].outputBus, -1, kChannels - 1);
    SetBypassWord(channels_[ch].inserts[0].bypass, m->parts[ch].insertAEnable);
    SetBypassWord(channels_[ch].inserts[1].bypass, m->parts[ch].insertBEnable);
  }
  WakeAllChannels();
  for (int n = 0; n < kAuxBuses; ++n) {
    aux_[n].outputIndex = Clamp(m->auxOutputs[n], -1, kOutputBuses - 1);
    aux_[n].pendingDestination = aux_[n].outputIndex;
  }
  routingChanged_ = true;
  for (int j = 0; j < 3; ++j) {
    SetBypassWord(masterSlots_[j].bypass, m->masterEnable[j]);
    CCorvelEffect* settings = m->masterEffects[j] ? CorvelEffectOfSettings(*m->masterEffects[j]) : nullptr;
    if (!RequestSlotEffect(2 * kChannels + j, settings)) delete settings;
  }
  for (int ch = 0; ch < kChannels; ++ch) {
    const CorvelMidiChannel& mc = midi_->channels[ch];
    int program = mc.noProgram ? -1 : mc.bank * 128 + mc.program;
    if (program != -1 && !PresetExists(program)) {
      program = -1;
      midi_->channels[ch].noProgram = true;
    }
    channels_[ch].program = program;
    RebindChannel(ch);
  }
}

void CCorvelExecution::CaptureChannelState(CorvelMultisetupState* m) const {
  if (!midi_ || !m) return;
  CapturePlainState(m);
  CaptureMasterEffects(m);
}

void CCorvelExecution::CapturePlainState(CorvelMultisetupState* m) const {
  if (!midi_ || !m) return;
  midi_->CaptureMultisetup(m);
  for (int ch = 0; ch < kChannels; ++ch) {
    m->parts[ch].sendMode = static_cast<int8_t>(channels_[ch].sendMode);
    m->parts[ch].outputBus = static_cast<int8_t>(channels_[ch].outputBus);
    m->parts[ch].insertAEnable = !(channels_[ch].inserts[0].bypass.load() & 1);
    m->parts[ch].insertBEnable = !(channels_[ch].inserts[1].bypass.load() & 1);
  }
  for (int n = 0; n < kAuxBuses; ++n) m->auxOutputs[n] = static_cast<int8_t>(aux_[n].outputIndex);
  for (int j = 0; j < 3; ++j) m->masterEnable[j] = !(masterSlots_[j].bypass.load() & 1);
}

CCorvelEffect* CCorvelExecution::MasterSettingsInForce(int j) const {
  const CCorvelEffectSlotLoader* loader = SlotLoader(2 * kChannels + j);
  const CCorvelRTEffect* live = masterSlots_[j].effect;
  const bool changing = loader && (loader->Changing() || masterSlots_[j].swapRequested.load());
  return changing ? loader->Requested() : (live ? live->GetSettings() : nullptr);
}

void CCorvelExecution::CaptureMasterEffects(CorvelMultisetupState* m) const {
  for (int j = 0; j < 3; ++j) m->masterEffects[j] = CorvelSettingsOfEffect(MasterSettingsInForce(j));
}

// --- resets ----------------------------------------------------------------------

void CCorvelExecution::ClearChannelKeys(int channel) {
  if (!ValidChannel(channel)) return;
  CorvelChannel& c = channels_[channel];
  for (int k = 0; k < 128; ++k) {
    c.latch[k] = false;
    c.noteOnTime[k] = 0;
    c.noteBlock[k] = 0;
    c.noteVelocity[k] = 0;
  }
  c.lastKey = -1;
  c.heldKeys = 0;
  c.firstKeyBlock = 0;
  for (int& n : c.groupCount) n = 0;
  for (auto& k : c.keyGroupCount)
    for (int& n : k) n = 0;
  for (CCorvelRTVoice* v = FirstVoice(c.voices); v; v = v->Next()) v->counted = false;
}

void CCorvelExecution::ResetChannel(int channel) {
  if (!ValidChannel(channel)) return;
  ClearChannelKeys(channel);
  CorvelChannel& c = channels_[channel];
  for (int& n : c.cycle) n = 0;
  for (auto& k : c.keyCycle) k[0] = k[1] = k[2] = 0;
  if (midi_)
    for (float& f : midi_->channels[channel].flipFlops) f = 0;
  // Voices stop at once, without a release.
  while (!c.voices.IsEmpty()) RetireVoice(FirstVoice(c.voices), channel);
  allocator_.CancelPendingVoices(channel);
  c.inserts[0].Reset();
  c.inserts[1].Reset();
  WakeChannel(channel);  // an effect that rested runs again from its reset
}

void CCorvelExecution::ChannelNotesOff(int channel) {
  if (!ValidChannel(channel)) return;
  allocator_.CancelPendingVoices(channel);
  ClearChannelKeys(channel);
  for (CCorvelRTVoice* v = FirstVoice(channels_[channel].voices); v; v = v->Next())
    if (v->gate) v->Release(1.0f);
}

void CCorvelExecution::AllNotesOff() {
  for (int ch = 0; ch < kChannels; ++ch) ChannelNotesOff(ch);
}

void CCorvelExecution::ResetMasterEffects() {
  for (CCorvelRTEffectSlot& s : masterSlots_) s.Reset();
}

void CCorvelExecution::ResetAll() {
  auditionActive_ = false;
  if (!Pause()) return;
  for (int ch = 0; ch < kChannels; ++ch) ResetChannel(ch);
  ResetMasterEffects();
  masterGain_ = 1;
  previousGlide_ = 1;
  voiceCounter_ = 0;
  for (CorvelChannel& c : std::span<CorvelChannel>(channels_, kChannels)) {
    c.outputBus = -1;
    c.fadeGain = c.fadePrevGain = c.fadePosition = 1;
    c.fadeState = 6;
    c.insertPath = false;
    c.releaseTrigger = false;
    c.program = 0;
    c.keyCCValue = 0;
  }
  channels_[0].outputBus = 0;
  bank_ = nullptr;
  for (CorvelChannel& c : std::span<CorvelChannel>(channels_, kChannels))
    if (c.player) c.player->SelectPreset(c.program);
  if (bypassBus_) bypassBus_->Clear();
  if (workBus_) workBus_->Clear();
  // The output buses and the meters are cleared by the next block: it clears
  // and meters them even while paused.
  blockRequests_.fetch_or(kRequestClearOutputs | kRequestClearMeters, std::memory_order_release);
  for (int i = 0; i < kVoices; ++i)
    if (CCorvelRTVoice* v = allocator_.Pool()[i]) v->ClearHold();
  Resume();
}

bool CCorvelExecution::Reset(bool* outputsChanged) {
  if (outputsChanged) *outputsChanged = false;
  auditionActive_ = false;
  if (!Pause()) return false;
  ResetOutputs(outputsChanged);
  Resume();
  return true;
}

bool CCorvelExecution::ApplyRoutingChange(bool* outputsChanged) {
  if (outputsChanged) *outputsChanged = false;
  if (!routingChanged_.load()) return false;
  // The reset rewrites voice lists, buses and the used flags: it runs as a
  // block of its own, so a pause on the user interface's side holds it off
  // and the request waits for the first block after the pause.
  if (!BeginBlock()) return false;
  const bool requested = routingChanged_.exchange(false);
  if (requested) {
    auditionActive_ = false;
    ResetOutputs(outputsChanged);
    ApplyBlockRequests();  // on the audio thread already: this block plays the new outputs
  }
  EndBlock();
  return requested;
}

void CCorvelExecution::ResetOutputs(bool* outputsChanged) {
  bool changed = false;
  for (int ch = 0; ch < kChannels; ++ch) ResetChannel(ch);
  ResetMasterEffects();
  WakeAllChannels();
  bool used[kOutputBuses] = {};
  for (int ch = 0; ch < kChannels; ++ch)
    if (channels_[ch].outputBus >= 0) used[channels_[ch].outputBus] = true;
  for (CorvelAuxBus& a : aux_)
    if (a.outputIndex >= 0) used[a.outputIndex] = true;
  // Compared with what the last reset asked for: the block may not have
  // applied it yet.
  for (int i = 0; i < kOutputBuses; ++i) {
    if (used[i] != requestedUsed_[i].load(std::memory_order_relaxed)) changed = true;
    requestedUsed_[i].store(used[i], std::memory_order_relaxed);
  }
  for (int n = 0; n < kAuxBuses; ++n) requestedDestination_[n].store(aux_[n].pendingDestination, std::memory_order_relaxed);
  // The next block clears and rewinds the buses and takes the new flags.
  blockRequests_.fetch_or(kRequestOutputReset, std::memory_order_release);
  if (outputsChanged) *outputsChanged = changed;
}
void CCorvelExecution::NoteOn(int channel, int key, int velocity, bool overloaded, int frameOffset) {
  if (!ValidChannel(channel) || key < 0 || key > 127) return;
  if (CCorvelNoteObserver* o = noteObserver_.load(std::memory_order_acquire))
    o->OnNoteOn(channel, key, velocity, overloaded, frameOffset);
  allocator_.NoteOnPass(channel, key, velocity, overloaded, frameOffset, false, false, false, -1, 0, 1.0f, 0.5f, 0.0f,
                        0.0f, 0);
}

void CCorvelExecution::NoteOn(int channel, int key, int velocity, bool overloaded, int frameOffset,
                              bool releasePass, bool linkPass, bool unlatched, int presetIndex, int keyOffset,
                              float gain, float pan, float tune, float random) {
  if (!ValidChannel(channel) || key < 0 || key > 127) return;
  allocator_.NoteOnPass(channel, key, velocity, overloaded, frameOffset, releasePass, linkPass, unlatched,
                        presetIndex, keyOffset, gain, pan, tune, random, 0);
}

void CCorvelExecution::NoteOff(int channel, int key, int releaseVelocity, bool overloaded) {
  if (!ValidChannel(channel) || key < 0 || key > 127) return;
  if (CCorvelNoteObserver* o = noteObserver_.load(std::memory_order_acquire))
    o->OnNoteOff(channel, key, releaseVelocity, overloaded);
  allocator_.NoteOff(channel, key, releaseVelocity, overloaded);
}

