#pragma once
// One port object per MIDI device: an input hands what its device receives to
// the sinks attached to it, an output sends short and system-exclusive
// messages. Both stand on the devices of os/OsMidiPorts.h.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/midi/VostraneMidiMessageSink.h"
#include "os/OsByteRing.h"
#include "os/OsMidiPorts.h"

class CVostraneMidiSystem;
class CVostraneMidiOutputWin;

class CVostraneMidiInput {
 public:
  virtual ~CVostraneMidiInput() = default;
  uint32_t startTime = 0;
  std::unique_ptr<CVostraneMidiMessageNotifier> notifier;
  uint16_t sysexSize = 0;
  uint16_t sysexCount = 0;
  std::vector<std::unique_ptr<CVostraneSysexMessage>> sysexMessages;
};

class CVostraneMidiInputWin : public CVostraneMidiInput, private OsMidiInHandler {
 public:
  static constexpr int kCloseWaitSteps = 500;
  static constexpr int kCloseWaitMs = 10;

  // The system gives the clock and the thru record; index is the device's position.
  CVostraneMidiInputWin(CVostraneMidiSystem* system, std::unique_ptr<OsMidiInDevice> device, int index);
  ~CVostraneMidiInputWin() override;

  int Initialise();
  int Open();
  int Close();
  void GetSysexBuffers(uint16_t* size, uint16_t* count) const;
  int SetSysexBuffers(uint16_t size, uint16_t count);
  int AddSink(VVostraneMidiMessageSink* sink);
  int RemoveSink(VVostraneMidiMessageSink* sink);
  // Thru is done here, in software: while both ports are open, everything this
  // input receives is sent on through the output as well. The device's
  // callback (which may be JACK's process cycle) only queues it; a thread of
  // the connection's own sends it, within a millisecond or two.
  static constexpr size_t kThruRingBytes = 1 << 16;
  static constexpr int kThruPollMs = 1;
  int ConnectThru(CVostraneMidiOutputWin* output);
  int DisconnectThru(CVostraneMidiOutputWin* output);
  bool IsOpen() const { return open_; }
  int DeviceIndex() const { return index_; }
  const std::u16string& Name() const { return name_; }
  // Handles are not shared on this system.
  [[noreturn]] void* Handle() const;

 private:
  void OnShortMessage(uint32_t packed, uint32_t milliseconds) override;
  void OnLongMessage(const uint8_t* data, size_t size, uint32_t milliseconds) override;
  void FreeBuffers();
  void QueueThru(const uint8_t* bytes, size_t size);
  void StartThru();
  void StopThru();
  void RunThru();

  CVostraneMidiSystem* system_;
  std::unique_ptr<OsMidiInDevice> device_;
  int index_;
  std::u16string name_;
  bool open_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> closing_{false};
  std::vector<uint8_t> queued_;  // per sysex buffer: waiting for data
  // Buffers a callback might still hold after an unconfirmed close; kept, never freed early.
  std::vector<std::unique_ptr<CVostraneSysexMessage>> retired_;
  std::atomic<CVostraneMidiOutputWin*> thru_{nullptr};
  // What the callback queued for thru, and the thread that sends it on.
  std::unique_ptr<OsByteRing> thruRing_;
  std::thread thruThread_;
  std::mutex thruLock_;  // the thread's wake; never taken by the callback
  std::condition_variable thruWake_;
  bool thruQuit_ = false;
};

class CVostraneMidiOutputWin : public VVostraneMidiMessageSink {
 public:
  static constexpr size_t kSysexChunk = 256;

  CVostraneMidiOutputWin(std::unique_ptr<OsMidiOutDevice> device, int index);
  ~CVostraneMidiOutputWin() override;

  // As a sink an output does nothing.
  void OnShortMessage(const uint8_t*, uint32_t) override {}
  void OnRealTime(const uint8_t*, uint32_t) override {}
  void OnSystemCommon(const uint8_t*, uint32_t) override {}
  void OnSysex(const CVostraneSysexMessage&, uint32_t) override {}

  int Initialise();
  int SendSysex(const CVostraneSysexMessage& message);
  int SendShort(const uint8_t* packed);
  int Open();
  int Close();
  bool IsOpen() const;
  int DeviceIndex() const { return index_; }
  const std::u16string& Name() const { return name_; }
  void* DeviceHandle() const { return device_.get(); }
  // Bytes of a system-exclusive message that go out: up to and including the
  // first 0xF7, or all of them.
  static size_t SysexSendLength(const uint8_t* data, size_t length);

 private:
  std::unique_ptr<OsMidiOutDevice> device_;
  int index_;
  std::u16string name_;
  mutable std::mutex sendLock_;  // a thru send from its thread against a close
};

std::u16string VostraneMidiName(const std::string& utf8);
