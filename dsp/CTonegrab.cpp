#include "dsp/CTonegrab.h"

#include <chrono>
#include <vector>

#include "dsp/CTonegrabProgram.h"
#include "engine/base/CvUtil.h"
#include "engine/core/CorvelEngine.h"
#include "host/hub/CorvelNexus.h"
#include "host/midi/VostraneMidiSystem.h"

namespace {
std::shared_ptr<CTonegrabProgram>& CurrentPlan() {
  static std::shared_ptr<CTonegrabProgram> plan;
  return plan;
}
std::atomic<bool> gTonegrabFinished{false};

int DataByte(int v) { return v < 0 ? 0 : (v > 127 ? 127 : v); }
}  // namespace

const CTonegrabProgram* CTonegrab::CurrentProgram() { return CurrentPlan().get(); }

bool CTonegrab::Finished() { return gTonegrabFinished.load(std::memory_order_acquire); }

CTonegrab::CTonegrab(CorvelNexus* hub, CTonegrabProgram* program, const std::u16string& outputPortName, int channel)
    : channel_(channel < 0 ? 0 : (channel > 15 ? 15 : channel)),
      hub_(hub),
      portName_(outputPortName),
      midiSystem_(gVostraneMidiSystem) {
  // A run that still plays the plan made current before keeps it alive.
  std::shared_ptr<CTonegrabProgram>& current = CurrentPlan();
  if (current.get() != program) current.reset(program);
  program_ = current;
  OpenOutputPort();
  sender_ = std::thread([this] { SenderLoop(); });
}

CTonegrab::~CTonegrab() {
  Halt();
  stopping_.store(true, std::memory_order_release);
  WakeSender();
  if (sender_.joinable()) sender_.join();
  if (port_ && midiSystem_) midiSystem_->CloseOutput(port_);
}

void CTonegrab::OpenOutputPort() {
  if (!midiSystem_) return;
  std::vector<CVostraneMidiOutputWin*> outputs;
  midiSystem_->GetOutputs(outputs);
  CVostraneMidiOutputWin* match = nullptr;
  for (CVostraneMidiOutputWin* port : outputs) {
    const std::u16string* name = midiSystem_->OutputName(port);
    if (name && *name == portName_) match = port;
  }
  if (match && midiSystem_->OpenOutput(match) == kMidiOk) port_ = match;
}

int64_t CTonegrab::NowMs() const {
  return static_cast<int64_t>(engine_->Midi()->Now() / 1000);
}

bool CTonegrab::Start() {
  CCorvelEngine* engine = hub_ ? hub_->Engine() : nullptr;
  if (!engine) return false;
  if (CTonegrabRT* old = engine->AutoSampler()) {
    if (old == this) {
      Halt();
    } else if (engine->DetachAutoSampler(old) && engine->WaitAutoSamplerIdle(kStopWaits * kStopWaitMs)) {
      delete old;
    }
    // An old run whose tick would not end is left alone rather than deleted
    // under the audio thread.
  }
  if (!program_) return false;
  noteIndex_ = 0;
  velocityIndex_ = 0;
  gTonegrabFinished.store(false, std::memory_order_release);
  elapsed_ = 0;
  engine_ = engine;
  startTime_ = NowMs();
  nextEventTime_.store(startTime_, std::memory_order_relaxed);
  state_.store(kSendNoteOn, std::memory_order_release);
  WakeSender();  // it looks for the ticks' messages from now on
  engine->SetAutoSampler(this);
  return true;
}

void CTonegrab::Schedule(double seconds) {
  elapsed_ += seconds;
  nextEventTime_.store(startTime_ + static_cast<int64_t>(elapsed_ * 1000.0), std::memory_order_relaxed);
}

void CTonegrab::Queue(uint8_t status, int data1, int data2) {
  const int note = DataByte(data1);
  const int velocity = DataByte(data2);
  if (status == 0x90) {
    heldNote_ = note;
    heldVelocity_ = velocity;
  } else if (note == heldNote_) {
    heldNote_ = -1;
  }
  const uint32_t head = queueHead_.load(std::memory_order_relaxed);
  if (head - queueTail_.load(std::memory_order_acquire) >= kQueueSize) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  queue_[head % kQueueSize] = static_cast<uint32_t>(status | channel_) | static_cast<uint32_t>(note) << 8 |
                              static_cast<uint32_t>(velocity) << 16;
  queueHead_.store(head + 1, std::memory_order_release);
}

void CTonegrab::WakeSender() {
  wake_.fetch_add(1, std::memory_order_release);
  wake_.notify_one();
}

void CTonegrab::SendNoteOff() { Queue(0x80, program_->NoteAt(noteIndex_), program_->VelocityAt(velocityIndex_)); }

void CTonegrab::Tick() {
  if (!program_ || !hub_ || !engine_) return;
  int state = state_.load(std::memory_order_acquire);
  if (state == kAbort) {
    // A stop acts at the next block, whatever time the plan has reached.
    SendNoteOff();
    engine_->DetachAutoSampler(this);
    state_.store(kIdle, std::memory_order_release);
    return;
  }
  if (NowMs() < nextEventTime_.load(std::memory_order_relaxed)) return;
  int next = state;
  switch (state) {
    case kSendNoteOn: {
      const int note = program_->NoteAt(noteIndex_);
      Queue(0x90, note, program_->VelocityAt(velocityIndex_));
      Schedule(program_->KeyDownDuration(note));
      next = kSendNoteOff;
      break;
    }
    case kSendNoteOff: {
      const int note = program_->NoteAt(noteIndex_);
      Queue(0x80, note, program_->VelocityAt(velocityIndex_));
      Schedule(program_->KeyUpDuration(note));
      next = kGap;
      break;
    }
    case kGap:
      // Counts of 0 or less still end after one pass.
      next = kSendNoteOn;
      if (++noteIndex_ >= program_->NoteCount()) {
        noteIndex_ = 0;
        if (++velocityIndex_ >= program_->VelocityCount()) next = kFinished;
      }
      Schedule(program_->PauseDuration());
      break;
    case kFinished:
      gTonegrabFinished.store(true, std::memory_order_release);
      engine_->DetachAutoSampler(this);
      state_.store(kIdle, std::memory_order_release);
      return;
    default:
      return;
  }
  // A stop written meanwhile stands: the next tick carries it out.
  state_.compare_exchange_strong(state, next, std::memory_order_acq_rel);
}

bool CTonegrab::Halt() {
  bool idle = true;
  // Only the engine the run was registered with may hold it; one that has
  // gone deleted its run with it.
  CCorvelEngine* engine = hub_ ? hub_->Engine() : nullptr;
  if (engine && engine == engine_) {
    engine->DetachAutoSampler(this);
    idle = engine->WaitAutoSamplerIdle(kStopWaits * kStopWaitMs);
  }
  if (!idle) return false;
  // No tick runs any more: this thread is the queue's producer now.
  if (heldNote_ >= 0) Queue(0x80, heldNote_, heldVelocity_);
  state_.store(kIdle, std::memory_order_release);
  WakeSender();
  return true;
}

void CTonegrab::Stop() {
  CCorvelEngine* engine = hub_ ? hub_->Engine() : nullptr;
  if (engine && engine == engine_ && engine->AutoSampler() == this) {
    nextEventTime_.store(NowMs(), std::memory_order_relaxed);
    state_.store(kAbort, std::memory_order_release);
    for (int i = 0; i < kStopWaits && state_.load(std::memory_order_acquire) != kIdle; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(kStopWaitMs));
  }
  // A run the engine did not reach in time is taken off it here.
  Halt();
}

bool CTonegrab::WaitUntilSent(int timeoutMs) const {
  for (int waited = 0;; ++waited) {
    if (queueTail_.load(std::memory_order_acquire) == queueHead_.load(std::memory_order_acquire)) return true;
    if (waited >= timeoutMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void CTonegrab::SenderLoop() {
  SetThreadName("Tonegrab MIDI");
  for (;;) {
    const uint32_t seen = wake_.load(std::memory_order_acquire);
    // Read before the queue: a tick queues before it ends the run, so a run
    // seen ended has nothing queued that this pass misses.
    const bool ticked = state_.load(std::memory_order_acquire) != kIdle;
    uint32_t tail = queueTail_.load(std::memory_order_relaxed);
    const uint32_t head = queueHead_.load(std::memory_order_acquire);
    while (tail != head) {
      const uint32_t m = queue_[tail % kQueueSize];
      if (port_ && midiSystem_) {
        const uint8_t bytes[4] = {static_cast<uint8_t>(m), static_cast<uint8_t>(m >> 8), static_cast<uint8_t>(m >> 16),
                                  0};
        midiSystem_->SendShort(port_, bytes);
      }
      queueTail_.store(++tail, std::memory_order_release);
    }
    if (stopping_.load(std::memory_order_acquire)) {
      if (queueHead_.load(std::memory_order_acquire) == tail) return;
      continue;
    }
    // The tick never wakes this thread (a wake is a system call on the audio
    // thread): while the engine ticks the run it is looked at every
    // millisecond, well inside a block; an idle run sleeps until woken.
    if (ticked)
      std::this_thread::sleep_for(std::chrono::milliseconds(kSenderPollMs));
    else
      wake_.wait(seen, std::memory_order_acquire);
  }
}
