#pragma once
// One auto-sampling run: it plays the current note plan on an outside
// instrument through a MIDI output, note by note and layer by layer, while the
// program records the instrument. The engine ticks it at the end of every
// block; the tick decides from the clock whether the next message is due and
// queues it for the run's own sender thread, so that the audio thread never
// touches the port, its lock or the sender's wake.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/CTonegrabRT.h"

class CCorvelEngine;
class CTonegrabProgram;
class CVostraneMidiOutputWin;
class CVostraneMidiSystem;
class CorvelNexus;

class CTonegrab : public CTonegrabRT {
 public:
  enum State : int { kIdle = 0, kSendNoteOn = 1, kSendNoteOff = 2, kGap = 3, kFinished = 4, kAbort = 5 };
  // A stop waits this many steps of this many milliseconds for the run to end.
  static constexpr int kStopWaits = 49;
  static constexpr int kStopWaitMs = 10;
  // How often the sender looks for the ticks' messages while the engine ticks the run.
  static constexpr int kSenderPollMs = 1;

  // The run takes the plan over as the process's current plan (the one an
  // earlier run made current goes once no run plays it any more) and opens
  // the output port of exactly that name, when there is one.
  CTonegrab(CorvelNexus* hub, CTonegrabProgram* program, const std::u16string& outputPortName, int channel);
  ~CTonegrab() override;
  CTonegrab(const CTonegrab&) = delete;
  CTonegrab& operator=(const CTonegrab&) = delete;

  // Replaces (and deletes) the run the engine ticks, then starts this one from
  // the first note of the first layer at the clock's now. False, with nothing
  // started, without a plan, a hub or an engine.
  bool Start();
  // The audio thread's step; at most one message a call.
  void Tick() override;
  // Ends the run from the user interface: the held note is let go and the
  // engine ticks the run no more once this returns, so it may be deleted.
  void Stop();

  int GetState() const { return state_.load(std::memory_order_acquire); }
  bool PortOpened() const { return port_ != nullptr; }
  int Channel() const { return channel_; }
  // Waits, at most timeoutMs, until every message the run gave its sender has
  // gone to the port; true when none is left.
  bool WaitUntilSent(int timeoutMs) const;
  // Messages that found the sender's queue full and were lost (it holds far
  // more than a run sends between two blocks).
  int DroppedMessages() const { return dropped_.load(std::memory_order_relaxed); }

  // The plan of the last run built (none before the first), kept for the
  // acquire side after the run has gone.
  static const CTonegrabProgram* CurrentProgram();
  // Whether the last run started played its plan to the end.
  static bool Finished();

 private:
  void OpenOutputPort();
  int64_t NowMs() const;
  void Schedule(double seconds);
  // Never wakes the sender: a producer off the audio thread wakes it after.
  void Queue(uint8_t status, int data1, int data2);
  void WakeSender();
  void SendNoteOff();
  // Off the engine and out of any tick, with a key still held let go; false
  // when a tick is still under way.
  bool Halt();
  void SenderLoop();

  int channel_ = 0;
  int noteIndex_ = 0;
  int velocityIndex_ = 0;
  std::shared_ptr<CTonegrabProgram> program_;
  CorvelNexus* hub_ = nullptr;
  std::u16string portName_;
  int64_t startTime_ = 0;
  std::atomic<int64_t> nextEventTime_{0};
  // Seconds of the plan since the start; a double, as a long plan summed in
  // single precision would drift by milliseconds.
  double elapsed_ = 0;
  std::atomic<int> state_{kIdle};
  CVostraneMidiOutputWin* port_ = nullptr;
  CVostraneMidiSystem* midiSystem_ = nullptr;
  // The engine Start registered the run with.
  CCorvelEngine* engine_ = nullptr;
  // The key the last note-on pressed, -1 once its note-off went; the
  // producer's own.
  int heldNote_ = -1;
  int heldVelocity_ = 0;

  // The queue from the tick to the sender: one producer at a time (the audio
  // thread while registered, the user interface after detaching), one consumer.
  static constexpr uint32_t kQueueSize = 64;
  uint32_t queue_[kQueueSize] = {};
  std::atomic<uint32_t> queueHead_{0};  // written by the producer
  std::atomic<uint32_t> queueTail_{0};  // written by the sender
  std::atomic<uint32_t> wake_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<int> dropped_{0};
  std::thread sender_;
};
