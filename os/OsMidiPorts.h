#pragma once
// MIDI input and output devices in the shape of the WINMM ones: enumerated by
// name, opened, started, with a callback that receives packed short messages
// (status, data 1, data 2 in the low three bytes) and whole system-exclusive
// messages, each with a time in milliseconds since the device was started on a
// 32-bit clock; outputs send short and long messages.
//
// The real devices come from RtMidi: its ALSA sequencer API for the user's
// instruments, and its JACK API where a JACK server runs (JACK sources are
// read, and JACK destinations played, by ports of the program's own JACK
// client). Either may be missing (no sequencer device, no server); the other
// still works.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum OsMidiResult : int {
  kOsMidiOk = 0,
  kOsMidiNotFound = 1,   // no device of that name now
  kOsMidiOpenFailed = 2,
  kOsMidiNotOpen = 3,
  kOsMidiSendFailed = 4,
};

// Called on the device's own thread.
class OsMidiInHandler {
 public:
  virtual ~OsMidiInHandler() = default;
  virtual void OnShortMessage(uint32_t packed, uint32_t milliseconds) = 0;
  virtual void OnLongMessage(const uint8_t* data, size_t size, uint32_t milliseconds) = 0;
};

class OsMidiInDevice {
 public:
  virtual ~OsMidiInDevice() = default;
  virtual const std::string& Name() const = 0;
  // Connects to the device of this name as it is found now; messages flow only
  // after Start. Close returns once no callback runs.
  virtual int Open(OsMidiInHandler* handler) = 0;
  virtual int Start() = 0;
  virtual int Stop() = 0;
  virtual int Close() = 0;
  virtual bool IsOpen() const = 0;
};

class OsMidiOutDevice {
 public:
  virtual ~OsMidiOutDevice() = default;
  virtual const std::string& Name() const = 0;
  virtual int Open() = 0;
  virtual int Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual int SendShort(uint32_t packed) = 0;
  virtual int SendLong(const uint8_t* data, size_t size) = 0;
};

class OsMidiBackend {
 public:
  virtual ~OsMidiBackend() = default;
  virtual std::vector<std::string> InputNames() = 0;
  virtual std::vector<std::string> OutputNames() = 0;
  virtual std::unique_ptr<OsMidiInDevice> CreateInput(const std::string& name) = 0;
  virtual std::unique_ptr<OsMidiOutDevice> CreateOutput(const std::string& name) = 0;
  // Whether an input of a name not listed now can be made and opened, to be
  // fed once its source appears.
  virtual bool CanAwaitInput(const std::string&) { return false; }
  // The name of the program's own input port, which other programs connect
  // to themselves (a JACK patchbay): an input of this name reads whatever
  // reaches that port and connects nothing. Empty where there is none now.
  virtual std::string OwnInputName() { return {}; }
};

// Cuts a byte stream into whole messages, as MIDI wires carry them: an event
// may hold several messages, data bytes under running status, real-time bytes
// between the bytes of another message; a message cut off at the end of an
// event is finished by the next. Channel messages go to OnShortMessage,
// system-exclusive messages (from 0xF0 up to 0xF7) to OnLongMessage. Data
// bytes without a status before them are dropped. Never allocates.
class OsMidiStreamParser {
 public:
  void Feed(const uint8_t* data, size_t size, uint32_t milliseconds, OsMidiInHandler& handler);
  void Reset() { running_ = 0, have_ = 0, need_ = 0; }

 private:
  uint8_t running_ = 0;  // the status data bytes go with; 0 none
  uint8_t bytes_[3] = {};
  uint8_t have_ = 0, need_ = 0;  // bytes gathered of the current message, and its length
};

// The ALSA sequencer client of the MIDI outputs; on JACK they are ports of
// the program's one client.
inline constexpr const char* kOsMidiOutClientName = "Tarrow MIDI out";

// RtMidi over the ALSA sequencer and JACK. The ALSA sequencer is tried only
// where its device node (seqDevice) is there. The JACK ports of this process's
// own clients are left out of the lists. JACK sources and destinations are
// ports of the program's JACK client of that name (the audio driver's), not
// of RtMidi's.
std::unique_ptr<OsMidiBackend> OsCreateRtMidiBackend(const char* seqDevice = "/dev/snd/seq",
                                                     const char* jackClient = nullptr);

// The millisecond stamp of a message: seconds since start, on the 32-bit clock.
uint32_t OsMidiMilliseconds(double secondsSinceStart);
// The packed short message of up to three bytes.
uint32_t OsMidiPack(const uint8_t* bytes, size_t size);
