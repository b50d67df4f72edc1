#include "engine/core/CorvelEngine.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "engine/core/CorvelEngineListener.h"
#include "engine/fx/CorvelEffectsManager.h"
#include "engine/core/CorvelRTAudition.h"
#include "engine/base/CorvelBuffer.h"
#include "engine/core/CTonegrabRT.h"
#include "os/OsRealtime.h"

void CorvelCpuBudget::Configure(int sampleRate, int blockSize) {
  blockTime = sampleRate > 0
                  ? static_cast<int>(std::min<int64_t>(static_cast<int64_t>(blockSize) * 1000000 / sampleRate, INT32_MAX))
                  : 0;
  blockTimeReciprocal = blockTime > 0 ? 1.0f / blockTime : 0;
  SetLimit(limit.load(std::memory_order_relaxed));
}

void CorvelCpuBudget::SetLimit(int percent) {
  const int l = percent < 10 ? 10 : (percent > 80 ? 80 : percent);
  // A block of many seconds (a rate of a few hertz) must not overflow the budget.
  const int b = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(blockTime) * l / 100, INT32_MAX));
  limit.store(l, std::memory_order_relaxed);
  budget.store(b, std::memory_order_relaxed);
  softThreshold.store(static_cast<int>(b * 0.8), std::memory_order_relaxed);
}

void CorvelCpuBudget::Measure(int d, float costSum) {
  ++blocks;
  accumulated += d;
  last = d;
  if (blocks < 2) return;
  blocks = 0;
  averaged = accumulated >> 1;
  accumulated = 0;
  if (costSum > 0) {
    const int e = averaged - baseline;
    costRate = e > 0 ? e / static_cast<double>(costSum) : costSum;
  } else {
    costRate = 0;
    baseline = averaged;
  }
  if (averaged > largest) largest = averaged;
}

CCorvelEngine::CCorvelEngine(int sampleRate, int blockSize, int workerCount)
    : sampleRate_(sampleRate),
      blockSize_(blockSize),
      blockReciprocal_(blockSize > 0 ? 1.0f / blockSize : 0),
      midi_(std::make_unique<CCorvelMidi>()) {
  midi_->StoreTempo(120.0f);
  execution_ = std::make_unique<CCorvelExecution>(sampleRate, blockSize, midi_.get(), workerCount);
  budget_.Configure(sampleRate, blockSize);
  if (!execution_->Valid()) return;  // refused rate or block size: nothing renders
  UCorvelPCCreator creator(sampleRate, blockSize, nullptr);
  recordInput_ = creator.CreateBuffer(gCorvelPlatform->HasSSE(), blockSize, true);
  effectLoader_ = creator.CreateEffectLoader();
  if (effectLoader_) effectLoader_->Attach(execution_->EffectsManager());
  audition_ = std::make_unique<CCorvelRTAudition>(*execution_, sampleRate, blockSize);
  execution_->SetAuditionSource(audition_.get());
}

CCorvelEngine::~CCorvelEngine() {
  if (memoryLocked_) {
    VisitRealtimeMemory(OsUnlockRealtimeMemory);
    OsForgetLockedBytes(lockedBytes_);
  }
  delete autoSampler_.exchange(nullptr, std::memory_order_seq_cst);
  Silence(true);
  if (effectLoader_) effectLoader_->Attach(nullptr);
  delete effectLoader_;
  delete recordInput_;
  if (execution_) execution_->SetAuditionSource(nullptr);
  audition_.reset();
  execution_.reset();
  midi_.reset();
}

void CCorvelEngine::VisitRealtimeMemory(void (*visit)(const void*, size_t)) const {
  visit(this, sizeof *this);
  if (midi_) visit(midi_.get(), sizeof(CCorvelMidi));
  CorvelVisitBufferMemory(recordInput_, visit);
  if (execution_) execution_->VisitRealtimeMemory(visit);
}

void CCorvelEngine::LockRealtimeMemory() {
  if (memoryLocked_) return;
  memoryLocked_ = true;
  const size_t before = OsLockedRealtimeBytes();
  VisitRealtimeMemory([](const void* p, size_t n) { OsLockRealtimeMemory(p, n); });
  lockedBytes_ = OsLockedRealtimeBytes() - before;
}

void CCorvelEngine::SetClock(CorvelClockFn clock, void* context) {
  midi_->clock = clock ? clock : CorvelPlatformClock;
  midi_->clockContext = context;
  // Noise seeds come from the clock, so a given clock gives the same render.
  if (execution_) execution_->SeedNoise(midi_->Now());
}

void CCorvelEngine::SetListener(CCorvelEngineListener* listener) {
  // The dispatcher calls the listener in the middle of a block: it changes
  // between blocks. Without the pause (a block that hangs) it changes anyway,
  // as a listener that is going away must not be called after it has gone.
  const bool paused = execution_ && execution_->Pause();
  midi_->SetListener(listener);
  midi_->inputRing.listener = listener;  // the user interface's own changes are not reported back
  if (paused) execution_->Resume();
}

void CCorvelEngine::SetValue(int id, int index, CorvelValue value) {
  if (!execution_) return;
  // Program changes and parameter updates touch state the render reads (lists
  // of presets, players, voices): they go in between two blocks.
  if (!execution_->PauseBetweenBlocks()) return;
  execution_->SetValue(id, index, value);
  execution_->Resume();
}

void CCorvelEngine::ClearMeters() {
  if (!execution_) return;
  // The block updates the peaks; it clears them too, so no update is lost
  // between the clear and the next peak.
  execution_->RequestMeterClear();
}

void CCorvelEngine::Reset(bool* outputsChanged) {
  if (execution_) execution_->Reset(outputsChanged);
}

bool CCorvelEngine::ApplyRoutingChange(bool* outputsChanged) {
  if (outputsChanged) *outputsChanged = false;
  return execution_ && execution_->ApplyRoutingChange(outputsChanged);
}

int CCorvelEngine::RenderingThreadPriority(bool readAgain) {
  // Read from the system only for a thread not seen rendering before, or
  // when the workers turn real-time again: never block by block.
  const uint64_t self = OsThreadSerial();
  if (readAgain || self != priorityThread_) {
    priorityThread_ = self;
    renderingPriority_ = OsCurrentRealtimePriority();
  }
  return renderingPriority_;
}

void CCorvelEngine::ProcessBlock() {
  if (!Valid()) return;
  CCorvelExecution& x = *execution_;
  const uint64_t t0 = midi_->Now();
  const int budget = budget_.budget.load(std::memory_order_relaxed);
  const bool overloaded = realTime && budget_.averaged > budget;
  // Offline, the effect loader's own passes wait for the block's end, where
  // the block runs one itself: swaps and builds fall on the same blocks
  // however the threads are scheduled.
  const bool offline = !realTime;
  if (offline && effectLoader_) effectLoader_->BeginOfflineBlock();

  const bool realtimeWorkers = realTime && playsRealtimeDevice_.load(std::memory_order_relaxed);
  x.WorkerShare().realtimePriority.store(realtimeWorkers ? RenderingThreadPriority(!realtimeWorkers_) : 0,
                                         std::memory_order_relaxed);
  realtimeWorkers_ = realtimeWorkers;
  x.ClearUsedOutputs();
  x.StepMasterGlide();
  // The rendering flag goes up before the pause flag is read, and stays up
  // through dispatch and admission, so the user interface never changes the
  // bank under a block that has started.
  const bool rendered = x.BeginBlock();
  if (rendered) {
    // Controller values set from other threads go in first: the block's MIDI
    // came after them.
    midi_->TakePostedControllers();
    // Offline, a streamed voice whose reads have not landed has them served
    // and waits; a device-paced block never waits for the disk.
    if (UCvRTOscillatorCreator* oscillators = x.OscillatorCreator())
      oscillators->SetReadWait(offline ? &readWait_ : nullptr);
    if (midi_->userRing.HasUnread()) midi_->userRing.Dispatch(overloaded);
    midi_->DispatchInput(overloaded);
    x.AdmitPendingVoices(budget_.costRate, budget_.averaged, budget,
                         budget_.softThreshold.load(std::memory_order_relaxed), realTime);
    x.RenderBlock();
    x.EndBlock();
  }

  const uint64_t t1 = midi_->Now();
  budget_.Measure(static_cast<int>(t1 - t0), x.BlockCost());
  // The audio thread is the only writer: a peak the reader takes between the
  // load and the store is at worst shown one tick late.
  const int32_t took = static_cast<int32_t>(std::min<uint64_t>(t1 - t0, 0x7FFFFFFF));
  if (took > peakRenderTime_.load(std::memory_order_relaxed)) peakRenderTime_.store(took, std::memory_order_relaxed);
  // Outside the block the voice lists may be changing under a pause: the
  // count is the one the lists' changes keep.
  soundingVoices_.store(x.AdmittedVoices(), std::memory_order_relaxed);

  if (recordInputOn.load(std::memory_order_relaxed) && recordInput_) {
    const float target = inputGainTarget.load(std::memory_order_relaxed);
    const float step = (target - inputGain) * blockReciprocal_;
    recordInput_->ScaleRamped(inputGain, inputGain, step, step);
    inputGain = target;
    if (monitoring.load(std::memory_order_relaxed) && x.OutputBus(0)) {
      x.OutputBus(0)->Add(*recordInput_);
      x.MarkOutputsSounding();
    }
    float peaks[2] = {inputPeaks[0].load(std::memory_order_relaxed), inputPeaks[1].load(std::memory_order_relaxed)};
    if (clearPeaksRequest.exchange(false, std::memory_order_relaxed)) peaks[0] = peaks[1] = 0;
    float l, r;
    recordInput_->StereoPeaks(&l, &r);
    inputPeaks[0].store(l > peaks[0] ? l : peaks[0], std::memory_order_relaxed);
    inputPeaks[1].store(r > peaks[1] ? r : peaks[1], std::memory_order_relaxed);
    // The busy flag goes up before the recording flag is read: a GUI thread
    // that clears the flag and then sees the block not busy knows that no
    // block is in the file or will enter it.
    recordBlockBusy_.store(true, std::memory_order_seq_cst);
    if (recording.load(std::memory_order_seq_cst)) {
      CCorvelRecordFile* file = recordFile_.load(std::memory_order_acquire);
      if (file && file->WriteBlock(*recordInput_)) {
        recording.store(false, std::memory_order_seq_cst);
        file->Finish();
      }
    }
    recordBlockBusy_.store(false, std::memory_order_release);
  }

  if (!offline) {
    if (CCorvelEngineStreamer* streamer = streamer_.load(std::memory_order_acquire)) streamer->Wake();
    if (effectLoader_) effectLoader_->Wake();
  } else {
    if (CCorvelEngineStreamer* streamer = streamer_.load(std::memory_order_acquire)) streamer->ServeNow();
    if (effectLoader_) effectLoader_->EndOfflineBlock();
  }

  // The busy flag goes up before the slot is read, as with the record file:
  // a thread that detached the run and then sees no tick busy knows that no
  // tick of it runs or will start.
  autoSamplerBusy_.store(true, std::memory_order_seq_cst);
  CTonegrabRT* run = autoSampler_.load(std::memory_order_seq_cst);
  if (run) run->Tick();
  autoSamplerBusy_.store(false, std::memory_order_release);

  const bool active = !x.OutputsSilent() || x.AdmittedVoices() > 0 || recordInputOn.load(std::memory_order_relaxed) || run;
  if (active != active_.load(std::memory_order_relaxed)) active_.store(active, std::memory_order_relaxed);
  if (activityWake_.load(std::memory_order_relaxed) &&
      (active || took >= activityRenderTime_.load(std::memory_order_relaxed))) {
    // The busy flag goes up before the wake is taken, as with the record file.
    activityWakeBusy_.store(true, std::memory_order_seq_cst);
    if (const OsWake* wake = activityWake_.exchange(nullptr, std::memory_order_seq_cst)) wake->Wake();
    activityWakeBusy_.store(false, std::memory_order_release);
  }
}

void CCorvelEngine::WakeOnActivity(const OsWake* wake, int32_t renderTime) {
  activityRenderTime_.store(renderTime, std::memory_order_relaxed);
  activityWake_.store(wake, std::memory_order_seq_cst);
  if (wake) return;
  // A block that took the wake before it went makes it now or has made it.
  while (activityWakeBusy_.load(std::memory_order_seq_cst)) std::this_thread::yield();
}

void CCorvelEngine::LoadRequestedEffects() {
  if (effectLoader_) effectLoader_->RunNow();
}

bool CCorvelEngine::DetachAutoSampler(CTonegrabRT* run) {
  if (!run) return false;
  CTonegrabRT* expected = run;
  return autoSampler_.compare_exchange_strong(expected, nullptr, std::memory_order_seq_cst);
}

bool CCorvelEngine::WaitAutoSamplerIdle(int waitMs) {
  for (int waited = 0; autoSamplerBusy_.load(std::memory_order_seq_cst); ++waited) {
    if (waited >= waitMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void CCorvelEngine::LoadMultisetup(const CorvelMultisetupState* multisetup) {
  if (!execution_ || !execution_->Pause()) return;
  execution_->LoadMultisetup(multisetup);
  execution_->Resume();
  if (effectLoader_) effectLoader_->Wake();
}

void CCorvelEngine::NotifyChannelProgram(int channel) {
  if (!midi_->listener || channel < 0 || channel >= kCorvelChannels) return;
  const CorvelMidiChannel& c = midi_->channels[channel];
  midi_->listener->OnProgramChange(channel, c.bank, c.noProgram ? -1 : c.program);
}

bool CCorvelEngine::Silence(bool stopAudition) {
  if (!execution_) return false;
  if (stopAudition) execution_->StopAudition();
  if (!execution_->Pause()) return false;
  for (int ch = 0; ch < kCorvelChannels; ++ch) execution_->ResetChannel(ch);
  execution_->ResetMasterEffects();
  execution_->Resume();
  return true;
}

bool CCorvelEngine::MasterEffectsChanging() const {
  if (!execution_) return false;
  for (int j = 0; j < 3; ++j)
    if (execution_->SlotChanging(2 * kCorvelChannels + j)) return true;
  return false;
}

bool CCorvelEngine::InsertEffectsChanging() const {
  if (!execution_) return false;
  for (int i = 0; i < 2 * kCorvelChannels; ++i)
    if (execution_->SlotChanging(i)) return true;
  return false;
}

bool CCorvelEngine::WaitRecordBlockDone(int waitMs) {
  for (int waited = 0; recordBlockBusy_.load(std::memory_order_seq_cst); ++waited) {
    if (waited >= waitMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool CCorvelEngine::StartRecording(CCorvelRecordFile* file) {
  if (recording.load(std::memory_order_seq_cst)) return false;
  // The block that ended the last recording may still be in its file.
  if (!WaitRecordBlockDone(2000)) return false;
  inputPeaks[0] = inputPeaks[1] = 0;
  inputLevels[0] = inputLevels[1] = 0;
  if (!file) return false;
  recordFile_.store(file, std::memory_order_release);
  file->finished = false;
  recording.store(true, std::memory_order_seq_cst);
  return true;
}

bool CCorvelEngine::StopRecording(int waitMs) {
  recording.store(false, std::memory_order_seq_cst);
  return WaitRecordBlockDone(waitMs);
}

int CCorvelEngine::GetChannelProgram(int channel) const {
  if (!midi_ || !execution_ || channel < 0 || channel >= kCorvelChannels) return -1;
  const CorvelMidiChannel& c = midi_->channels[channel];
  return c.noProgram ? -1 : c.bank * 128 + c.program;
}
