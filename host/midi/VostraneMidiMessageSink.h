#pragma once
// The MIDI receiver: channel, real-time, system-common and system-exclusive
// messages, each with a time in milliseconds of the MIDI system's clock. A
// short message is the four bytes of a packed message (status, data 1, data 2,
// 0); receivers copy what they keep.
#include <cstdint>

#include "os/OsReadMostlyList.h"

class CVostraneSysexMessage {
 public:
  CVostraneSysexMessage() = default;
  CVostraneSysexMessage(uint8_t* d, uint16_t n, bool owns) : data(d), length(n), ownsData(owns) {}
  ~CVostraneSysexMessage() {
    if (ownsData) delete[] data;
  }
  CVostraneSysexMessage(const CVostraneSysexMessage&) = delete;
  CVostraneSysexMessage& operator=(const CVostraneSysexMessage&) = delete;

  uint8_t* data = nullptr;
  uint16_t length = 0;
  bool ownsData = false;
};

class VVostraneMidiMessageSink {
 public:
  virtual ~VVostraneMidiMessageSink() = default;
  virtual void OnShortMessage(const uint8_t* bytes, uint32_t time) = 0;
  virtual void OnRealTime(const uint8_t* bytes, uint32_t time) = 0;
  virtual void OnSystemCommon(const uint8_t* bytes, uint32_t time) = 0;
  virtual void OnSysex(const CVostraneSysexMessage& message, uint32_t time) = 0;
};

// Status codes of the MIDI layer.
enum VostraneMidiStatus : int {
  kMidiOk = 0,
  kMidiNotInitialised = 1,
  kMidiNullArgument = 2,
  kMidiNoNotifier = 3,
  kMidiInputOpenFailed = 4,
  kMidiOutputOpenFailed = 5,
  kMidiNotOpen = 6,
  kMidiNoMemory = 9,
  kMidiThruRefused = 10,
  kMidiThruAlreadySet = 11,
  kMidiAlreadyPresent = 15,
  kMidiNotPresent = 16,
  kMidiSendFailed = 17,
  kMidiUnsupported = 19,
  kMidiInputCloseFailed = 20,
};

// Passes every message on to its sinks, in the order they were added. A
// callback walks the set without a lock (it may be a real-time thread's);
// once a sink is removed no callback calls it. The sinks are not owned.
class CVostraneMidiMessageNotifier : public VVostraneMidiMessageSink {
 public:
  void OnShortMessage(const uint8_t* bytes, uint32_t time) override;
  void OnRealTime(const uint8_t* bytes, uint32_t time) override;
  void OnSystemCommon(const uint8_t* bytes, uint32_t time) override;
  void OnSysex(const CVostraneSysexMessage& message, uint32_t time) override;
  int AddSink(VVostraneMidiMessageSink* sink);
  int RemoveSink(VVostraneMidiMessageSink* sink);
  size_t SinkCount();

 private:
  OsReadMostlyList<VVostraneMidiMessageSink*> sinks_;
};
