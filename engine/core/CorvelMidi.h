#pragma once
// The engine's MIDI state block and its two byte rings. Devices and the user
// interface queue bytes; the audio thread dispatches them at the start of a
// block and writes the live per-channel MIDI state that the render reads.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "engine/base/CorvelMidiState.h"
#include "engine/core/CorvelMidiEvents.h"

class CCorvelEngineListener;
class CCorvelMidi;

// A microsecond clock. The engine reads the platform's; tests give their own so
// that beat intervals and render times are deterministic.
using CorvelClockFn = uint64_t (*)(void* context);
uint64_t CorvelPlatformClock(void* context);

// Ring items: 0xF5 port; 0xF4 and a signed 32-bit little-endian frame offset
// for the next note-on; channel messages with running status; 0xF0 .. 0xF7
// system exclusive; system real-time and common bytes.
constexpr uint8_t kCorvelMidiPortPrefix = 0xF5;
constexpr uint8_t kCorvelMidiFrameOffset = 0xF4;
constexpr int kCorvelMaxMessagesPerBlock = 512;
constexpr int kCorvelVelocityCurves = 24;

// Entries of the controller-number table.
enum CorvelControllerEntry {
  kCorvelPitchWheelEntry = 0,
  kCorvelModWheelEntry = 1,
  kCorvelPressureEntry = 2,
  kCorvelPedalEntry = 3,
  kCorvelFootswitch1Entry = 4,
  kCorvelFirstAssignableEntry = 7,
  kCorvelControllerEntries = 23,
};
constexpr int kCorvelPitchBendNumber = 1001;
constexpr int kCorvelChannelPressureNumber = 1002;

// The velocity the engine sees for an incoming velocity 0..127 on a curve 0..23
// (any other curve reads as the linear one).
uint8_t CorvelVelocity(int curve, int velocity);

class CCorvelMidiBuffer {
 public:
  // oneWriter: written by one thread only, which may never wait (JACK's
  // process cycle): then no writer takes the lock.
  explicit CCorvelMidiBuffer(uint32_t capacity, bool oneWriter = false);
  virtual ~CCorvelMidiBuffer();
  CCorvelMidiBuffer(const CCorvelMidiBuffer&) = delete;
  CCorvelMidiBuffer& operator=(const CCorvelMidiBuffer&) = delete;

  // Writer side, any thread but the audio thread; writers exclude each other
  // through a lock the reader never takes (a ring of one writer has none). A
  // message that does not fit whole is dropped (false). The port is clamped to 0..3.
  bool WriteMessage(int port, const uint8_t* bytes, int length, const int32_t* frameOffset = nullptr);
  // Raw items, stored whole or not at all.
  bool WriteRaw(const uint8_t* bytes, int length);

  bool HasUnread() const;
  uint32_t FreeBytes() const;
  // Drops everything queued so far; safe from the writer's side and the reader's.
  void DiscardQueued();
  // The same from the reader's side (the audio thread, or before it runs),
  // without the writers' lock.
  void DiscardUnread();
  // Called when the audio thread is let back on after a pause: clock bytes
  // queued so far do not count as beats and the beat timer restarts once they
  // are read; with dropNotes the queued note-ons start nothing.
  void MarkResume(bool dropNotes);

  // Reader side, the audio thread only.
  void Dispatch(bool overloaded);
  void ControlChange();
  void SetController(int number, float value);
  void EndSysex();
  // The dispatch settings of another ring (curves, modes, controller
  // numbers, listener), taken by the reader before it dispatches this one.
  void FollowSettings(const CCorvelMidiBuffer& from);

  CCorvelMidi* owner = nullptr;
  CCorvelMidiEvents* engine = nullptr;
  CCorvelEngineListener* listener = nullptr;
  uint16_t controllerNumbers[kCorvelControllerEntries];
  int portCount = 4;
  const uint32_t capacity;
  uint16_t bankSelect[kCorvelChannels] = {};

  // Parser and clock state.
  uint8_t runningStatus = 0;
  int currentChannel = 0;
  int dataCount = 0;
  uint8_t dataBytes[32] = {};
  int32_t clockTicks = 0;
  int64_t lastBeat = 0;

  int velocityCurve = 0;  // 0..23; anything else reads as 0
  int channelMode = 0;    // 0 multi, 1 poly, 2 omni
  int basicChannel = 0;   // 0..63

 private:
  uint8_t Peek(uint32_t offset) const { return data_[(read_.load(std::memory_order_relaxed) + offset) % capacity]; }
  uint32_t Unread() const;
  void Store(uint32_t at, const uint8_t* bytes, int length);
  void TakeMarks();
  void Consumed(uint32_t bytes);
  uint64_t Now() const;
  void ProgramChange(uint8_t program);

  uint8_t* data_;
  std::atomic<uint32_t> write_{0};
  std::atomic<uint32_t> read_{0};  // only the reader moves it
  // Taken by the writers, and by the marks' writers, of a ring of many writers.
  class WriterGuard {
   public:
    explicit WriterGuard(CCorvelMidiBuffer& ring) : lock_(ring.oneWriter_ ? nullptr : &ring.writerLock_) {
      if (lock_) lock_->lock();
    }
    ~WriterGuard() {
      if (lock_) lock_->unlock();
    }
    WriterGuard(const WriterGuard&) = delete;
    WriterGuard& operator=(const WriterGuard&) = delete;

   private:
    std::mutex* lock_;
  };
  const bool oneWriter_;
  std::mutex writerLock_;
  std::atomic<bool> discard_{false};
  std::atomic<uint32_t> discardUpTo_{0};
  std::atomic<bool> resumePending_{false};
  std::atomic<uint32_t> resumeAt_{0};
  std::atomic<bool> resumeDropNotes_{false};
  uint32_t staleBytes_ = 0;  // bytes queued before the last resume still unread
  bool staleDropNotes_ = false;
  bool clockRestartDue_ = false;
  int port_ = 0;
  int32_t frameOffset_ = 0;
};

// Assignable controller values set from threads other than the audio
// thread (a plug-in host's automation, which may call from any thread).
// Each slot holds the value and a pending mark in one word, and a mask says
// which slots are pending, so that neither side waits or allocates: the
// audio thread takes them where a controller message would go in.
class CCorvelPostedControllers {
 public:
  static constexpr int kSlots = kCorvelChannels * 16;
  // Any thread; a later value replaces one not yet taken.
  void Post(int channel, int slot, float value);
  // The value posted and not yet taken, if any.
  bool Pending(int channel, int slot, float* value) const;
  // The audio thread, or a thread that holds it off: apply(channel, slot,
  // value) for each pending value, which is then no longer pending (one
  // posted again meanwhile stays pending for the next take).
  template <class Apply>
  void Take(Apply&& apply);
  // Forgets what is pending, as a multisetup load replaces the controllers.
  void Drop();

 private:
  static constexpr uint64_t kPendingMark = uint64_t{1} << 32;
  static_assert(std::atomic<uint64_t>::is_always_lock_free);
  std::atomic<uint64_t> slots_[kSlots] = {};
  std::atomic<uint64_t> mask_[kSlots / 64] = {};
};

template <class Apply>
void CCorvelPostedControllers::Take(Apply&& apply) {
  for (int w = 0; w < kSlots / 64; ++w) {
    if (mask_[w].load(std::memory_order_relaxed) == 0) continue;
    for (uint64_t bits = mask_[w].exchange(0, std::memory_order_acquire); bits; bits &= bits - 1) {
      const int i = w * 64 + __builtin_ctzll(bits);
      uint64_t s = slots_[i].load(std::memory_order_acquire);
      if (!(s & kPendingMark)) continue;
      float value;
      const uint32_t word = static_cast<uint32_t>(s);
      std::memcpy(&value, &word, sizeof value);
      apply(i / 16, i % 16, value);
      // A value posted since the load keeps its mark (the compare fails)
      // and its bit in the mask, which its poster sets after the slot.
      slots_[i].compare_exchange_strong(s, s & ~kPendingMark, std::memory_order_release, std::memory_order_relaxed);
    }
  }
}

// The two rings and their dispatch over the MIDI state.
class CCorvelMidi : public CCorvelMidiState {
 public:
  static constexpr uint32_t kUserRingBytes = 0x8000;
  static constexpr uint32_t kInputRingBytes = 0x10000;

  CCorvelMidi();
  ~CCorvelMidi();

  // Device input (MIDI callback threads): port prefix and the bytes. The
  // thread of JACK's process cycle, which may never wait, writes the cycle
  // ring instead (fromCycle), as its one writer.
  bool QueueMidi(int port, const uint8_t* bytes, int length, bool fromCycle = false);
  // Only the port prefix (ports 0..3 by their low two bits), as WriteMessage
  // takes no empty message.
  bool QueuePortPrefix(int port, bool fromCycle = false);
  // The audio thread's dispatch of the device input, both rings, at the start of a block.
  void DispatchInput(bool overloaded);
  // Both device rings, as MarkResume on each.
  void MarkInputResume(bool dropNotes);
  // The tempo, reported to the listener.
  void SetTempo(float bpm);

  // Empties both rings, then resets programs and controllers.
  void ResetState();
  void LoadMultisetup(const CorvelMultisetupState* multisetup);
  // The channel state as a multisetup holds it; a controller value posted
  // and not yet taken counts as set.
  void CaptureMultisetup(CorvelMultisetupState* multisetup) const;
  // A controller value from any thread, which reaches the engine's sounding
  // voices as a controller message does, at the start of the next block.
  void PostController(int channel, int slot, float value) { posted_.Post(channel, slot, value); }
  // The controller's value: the one posted last when it is still to be
  // taken, else the channel's.
  float ControllerValue(int channel, int slot) const;
  // The audio thread at the start of a block, before its MIDI (or a thread
  // that holds it off): the posted values into the channels and the engine.
  void TakePostedControllers();
  void SetListener(CCorvelEngineListener* l) { listener = l; }
  void SetEngine(CCorvelMidiEvents* engine);
  uint64_t Now() const { return clock(clockContext); }

  CorvelClockFn clock = CorvelPlatformClock;
  void* clockContext = nullptr;

  CCorvelMidiBuffer userRing{kUserRingBytes};
  CCorvelMidiBuffer inputRing{kInputRingBytes};
  // Device input from JACK's process cycle, dispatched with inputRing's settings.
  CCorvelMidiBuffer cycleRing{kInputRingBytes, true};
  CCorvelEngineListener* listener = nullptr;

 private:
  CCorvelPostedControllers posted_;
};

