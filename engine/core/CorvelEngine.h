#pragma once
// The object an audio device drives block by block: the MIDI state block, the
// real-time engine, the record input and the CPU-load measurement that decides
// how many new voices may start in a block.
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelMidi.h"
#include "engine/osc/CorvelRTOscillator.h"
#include "os/OsWake.h"

class CCorvelBuffer;
class CCorvelEffectLoader;
class CCorvelEngineListener;
class CCorvelRTAudition;
class CTonegrabRT;

// The disk streamer as the engine wakes it at the end of a block.
class CCorvelEngineStreamer {
 public:
  virtual ~CCorvelEngineStreamer() {}
  virtual void Wake() = 0;
  virtual void ServeNow() = 0;
  // Offline, within a block: serves every read queued now on the calling
  // thread; false when none was queued.
  virtual bool ServeQueued() = 0;
};

// The record sink; converting and writing a block is the recording code's.
class CCorvelRecordFile {
 public:
  virtual ~CCorvelRecordFile() {}
  virtual void Finish() = 0;
  // Returns true when recording must end.
  virtual bool WriteBlock(CCorvelBuffer& input) = 0;
  // Set by the user interface's stop (or the sink itself), read by the block.
  std::atomic<bool> finished{false};
};

// Block time, budget and soft threshold in microseconds, and the render time
// averaged over pairs of blocks.
struct CorvelCpuBudget {
  // The user interface sets the limit (SetLimit) while the audio thread reads
  // the budget and the threshold it gives at every block.
  std::atomic<int> limit{60};
  int blockTime = 0;
  float blockTimeReciprocal = 0;
  std::atomic<int> budget{0};
  std::atomic<int> softThreshold{0};
  int blocks = 0, accumulated = 0, last = 0, averaged = 0, baseline = 0, largest = 0;
  double costRate = 0;

  void Configure(int sampleRate, int blockSize);
  void SetLimit(int percent);
  // One block's render time d (µs) and the cost sum of the voices it rendered.
  void Measure(int d, float costSum);
};

class CCorvelEngine {
 public:
  CCorvelEngine(int sampleRate, int blockSize, int workerCount);
  virtual ~CCorvelEngine();
  CCorvelEngine(const CCorvelEngine&) = delete;
  CCorvelEngine& operator=(const CCorvelEngine&) = delete;

  virtual void SetListener(CCorvelEngineListener* listener);
  virtual void SetValue(int id, int index, CorvelValue value);
  virtual void ClearMeters();
  virtual void Reset(bool* outputsChanged);
  // The device's reset for a routing change, on its audio thread before the
  // next block; true when it ran.
  virtual bool ApplyRoutingChange(bool* outputsChanged);
  virtual void ProcessBlock();
  virtual void LoadMultisetup(const CorvelMultisetupState* multisetup);
  virtual void NotifyChannelProgram(int channel);
  virtual void HostOperation1() {}
  virtual void HostOperation2() {}
  virtual void SetDeviceBufferSize(int) {}

  bool Valid() const { return execution_ && execution_->Valid(); }
  void SetCpuLimit(int percent) { budget_.SetLimit(percent); }
  const CorvelCpuBudget& Budget() const { return budget_; }
  // False, changing nothing, when a block did not end within the pause's wait
  // (so do SetValue, LoadMultisetup and Reset, which report no changed outputs).
  bool Silence(bool stopAudition);
  bool MasterEffectsChanging() const;
  bool InsertEffectsChanging() const;
  // False while a recording runs (the running one must be stopped first).
  // Waits, bounded, for a block still in the last recording's file.
  bool StartRecording(CCorvelRecordFile* file);
  // Ends a recording from the GUI side and waits, at most waitMs, until no
  // block is inside the record file any more; true when none is, so that the
  // file may be deleted.
  bool StopRecording(int waitMs = 2000);
  int GetChannelProgram(int channel) const;
  // The user interface changes it around a bank change while the audio
  // thread reads it at every block's end.
  void SetStreamer(CCorvelEngineStreamer* s) { streamer_.store(s, std::memory_order_release); }
  // Replaces the clock that the block measurement and the MIDI clock read.
  void SetClock(CorvelClockFn clock, void* context);
  // Locks what the audio thread touches in RAM, as far as the memory lock
  // limit allows (an engine that plays in real time); undone when it goes.
  void LockRealtimeMemory();

  // Device input (MIDI callback threads): a message queued after its port's
  // prefix; and the bare prefix, for an empty message, which still moves the
  // port the next bytes are read on.
  bool QueueMidi(int port, const uint8_t* bytes, int length, bool fromCycle = false) {
    return midi_->QueueMidi(port, bytes, length, fromCycle);
  }
  bool QueuePortPrefix(int port, bool fromCycle = false) { return midi_->QueuePortPrefix(port, fromCycle); }

  int SampleRate() const { return sampleRate_; }
  CCorvelMidi* Midi() { return midi_.get(); }
  CCorvelExecution* Execution() { return execution_.get(); }
  // The audition player; none when the engine was refused its rate or block size.
  CCorvelRTAudition* Audition() { return audition_.get(); }
  CCorvelBuffer* RecordInput() { return recordInput_; }

  // The auto-sampling run the engine ticks at the end of every block; one at a
  // time. The engine deletes the one still registered when it goes. Setting
  // and detaching are single stores, from any thread (the run detaches itself
  // from within its tick); a GUI thread that means to delete a detached run
  // waits first, bounded, until no tick is under way (false when one still is).
  void SetAutoSampler(CTonegrabRT* run) { autoSampler_.store(run, std::memory_order_seq_cst); }
  CTonegrabRT* AutoSampler() const { return autoSampler_.load(std::memory_order_acquire); }
  // Clears the slot only when it holds run; true when it did.
  bool DetachAutoSampler(CTonegrabRT* run);
  bool WaitAutoSamplerIdle(int waitMs);

  // Offline (realTime false) the streamer's reads and the effect loader's
  // builds run on the rendering thread at each block's end.
  bool realTime = true;
  // Set once a real-time device (a JACK client, an audio thread of the
  // program's own, a host's real-time thread) renders the blocks: only then,
  // and not while realTime is false, do the render workers take real-time
  // priority, from the next block on.
  void SetPlaysRealtimeDevice(bool on) { playsRealtimeDevice_.store(on, std::memory_order_relaxed); }
  bool PlaysRealtimeDevice() const { return playsRealtimeDevice_.load(std::memory_order_relaxed); }
  // Offline, before the first block: builds the effects the slots ask for
  // now (the channels' programs after a reset), so that the blocks render
  // with them instead of building them; they go in at the next block.
  void LoadRequestedEffects();
  bool captureOnDetach = true;
  // Record input settings the GUI writes and the audio thread reads once a block.
  std::atomic<float> inputGainTarget{1};
  float inputGain = 1;  // the audio thread's own
  std::atomic<bool> recordInputOn{false}, monitoring{false};
  // Published after the record file: the audio thread that sees it set also
  // sees the file and its cleared finished flag.
  std::atomic<bool> recording{false};
  std::atomic<float> inputPeaks[2] = {0.0f, 0.0f}, inputLevels[2] = {0.0f, 0.0f};
  std::atomic<bool> clearPeaksRequest{false};

  // What the audio thread publishes for the status bar, which a GUI timer
  // reads: the longest render time of a block (µs) since the last call,
  // reset by the call, and the voices sounding after the last block.
  int32_t TakePeakRenderTime() { return peakRenderTime_.exchange(0, std::memory_order_relaxed); }
  int SoundingVoices() const { return soundingVoices_.load(std::memory_order_relaxed); }
  // Whether the last block sounded (voices, a tail, an audition, monitoring)
  // or fed a take or a sampler run: something the meters may show.
  bool Active() const { return active_.load(std::memory_order_relaxed); }
  // GUI thread: the wake is made once, from the audio thread, by the first
  // block that is active or takes renderTime (µs) or more; a status tick
  // that sleeps while nothing moves is woken by it. Null disarms, and
  // returns once no block is about to make the wake it held.
  void WakeOnActivity(const OsWake* wake, int32_t renderTime);

 private:
  int sampleRate_;
  int blockSize_;
  float blockReciprocal_;
  std::unique_ptr<CCorvelMidi> midi_;
  std::unique_ptr<CCorvelExecution> execution_;
  std::unique_ptr<CCorvelRTAudition> audition_;
  CorvelCpuBudget budget_;
  std::atomic<int32_t> peakRenderTime_{0};
  std::atomic<int> soundingVoices_{0};
  std::atomic<bool> active_{false};
  std::atomic<const OsWake*> activityWake_{nullptr};
  std::atomic<int32_t> activityRenderTime_{0};
  // Set while a block holds the wake it is about to make.
  std::atomic<bool> activityWakeBusy_{false};
  CCorvelBuffer* recordInput_ = nullptr;
  bool memoryLocked_ = false;
  size_t lockedBytes_ = 0;
  void VisitRealtimeMemory(void (*visit)(const void*, size_t)) const;
  std::atomic<CCorvelRecordFile*> recordFile_{nullptr};
  // Set while a block is inside the record file.
  std::atomic<bool> recordBlockBusy_{false};
  bool WaitRecordBlockDone(int waitMs);
  std::atomic<CCorvelEngineStreamer*> streamer_{nullptr};
  // What an offline block's streamed voices wait with for their reads.
  class StreamReadWait final : public CCvStreamReadWait {
   public:
    explicit StreamReadWait(const std::atomic<CCorvelEngineStreamer*>& streamer) : streamer_(streamer) {}
    bool AwaitReads() override {
      CCorvelEngineStreamer* s = streamer_.load(std::memory_order_acquire);
      return s && s->ServeQueued();
    }

   private:
    const std::atomic<CCorvelEngineStreamer*>& streamer_;
  };
  StreamReadWait readWait_{streamer_};
  CCorvelEffectLoader* effectLoader_ = nullptr;
  std::atomic<CTonegrabRT*> autoSampler_{nullptr};
  std::atomic<bool> playsRealtimeDevice_{false};
  // The audio thread's: the priority of the thread that renders, which the
  // render workers take one below, and whether they were real-time at the
  // last block.
  int RenderingThreadPriority(bool readAgain);
  uint64_t priorityThread_ = 0;
  int renderingPriority_ = 0;
  bool realtimeWorkers_ = false;
  // Set while a block is inside the run's tick.
  std::atomic<bool> autoSamplerBusy_{false};
};
