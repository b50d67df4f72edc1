#pragma once
// Connects one MIDI input port to the engine: every message goes, behind the
// port prefix, into the engine's MIDI-input ring; channel messages also light
// the sink's observers (the multisetup view's activity lights).
#include <atomic>
#include <cstdint>

#include "host/hub/CorvelSubject.h"
#include "host/midi/VostraneMidiMessageSink.h"
#include "os/OsEvent.h"

class CCorvelEngine;
class CVostraneMidiInputWin;

// Length of a MIDI message from its status byte; 0 for data bytes and the
// statuses that carry no message of their own here.
int CorvelMidiMessageLength(uint8_t status);

class CorvelMidiSink : public VVostraneMidiMessageSink, public Subject<CorvelMidiSink, int> {
 public:
  static constexpr uint32_t kDetachSleepMs = 100;

  explicit CorvelMidiSink(int port);
  ~CorvelMidiSink() override;

  void OnShortMessage(const uint8_t* bytes, uint32_t time) override;
  void OnRealTime(const uint8_t* bytes, uint32_t time) override;
  void OnSystemCommon(const uint8_t* bytes, uint32_t time) override;
  void OnSysex(const CVostraneSysexMessage& message, uint32_t time) override;

  // Written on the GUI thread, read on the MIDI callback's.
  void SetEngine(CCorvelEngine* engine) { engine_.store(engine, std::memory_order_release); }
  CCorvelEngine* Engine() const { return engine_.load(std::memory_order_acquire); }
  void SetEnabled(bool on) { enabled_.store(on, std::memory_order_release); }
  bool Enabled() const { return enabled_.load(std::memory_order_acquire); }
  int Port() const { return port_; }

  CVostraneMidiInputWin* input = nullptr;  // the bound input, GUI thread only

  // Silences the engine, waits for the messages in flight, then closes and
  // leaves the bound input.
  void Unbind();

 private:
  void Queue(const uint8_t* bytes, int length);

  std::atomic<CCorvelEngine*> engine_{nullptr};
  int port_;
  std::atomic<bool> enabled_{true};
};

// Sixteen channel-activity flags that the sink's channel messages set.
class CorvelMidiActivityObserver : public Observer<CorvelMidiSink, int> {
 public:
  void Update(CorvelMidiSink* sink, int channel) override;
  bool Active(int channel) const { return (flags_.load() >> (channel & 15)) & 1u; }
  // The flags set since the last call; they are cleared.
  uint16_t Take() { return static_cast<uint16_t>(flags_.exchange(0)); }
  // An event set by the first activity after a Take, for a thread that
  // sleeps while there is none; setting it takes no lock.
  void SetWake(OsEvent* wake) { wake_.store(wake); }

 private:
  std::atomic<uint32_t> flags_{0};
  std::atomic<OsEvent*> wake_{nullptr};
};
