/*
 * Moves MIDI between the devices and the program. An input's device callbacks stamp each message,
 * queue its bytes for thru and hand it to the notifier; long messages first pass through a fixed
 * set of buffers. Thru bytes cross a ring to a separate thread, which sends them under the
 * output's lock. Initialise comes before Open, since it makes the notifier, and the buffers are
 * replaced only while the input is closed.
 */
#include "host/midi/VostraneMidiPorts.h"

#include <cstring>

#include "host/midi/VostraneMidiSystem.h"
#include "os/OsClock.h"
#include "os/OsThread.h"
#include "platform/CorvelPCPlatform.h"
#include "platform/CorvelPlatform.h"

std::u16string VostraneMidiName(const std::string& utf8) {
  // UTF-16 never needs more units than UTF-8 has bytes, so this size plus one for a terminator is
  // enough.
  std::vector<char16_t> wide(utf8.size() + 1);
  const uint32_t n = CorvelUtf8ToWide(wide.data(), utf8.c_str(), static_cast<uint32_t>(wide.size()));
  return std::u16string(wide.data(), n < wide.size() ? n : wide.size() - 1);
}

// --- input ----------------------------------------------------------------------

CVostraneMidiInputWin::CVostraneMidiInputWin(CVostraneMidiSystem* system, std::unique_ptr<OsMidiInDevice> device,
                                             int index)
    : system_(system), device_(std::move(device)), index_(index) {}

// Close also joins the thru thread; a std::thread destroyed while joinable would end the program.
CVostraneMidiInputWin::~CVostraneMidiInputWin() { Close(); }

int CVostraneMidiInputWin::Initialise() {
  // Made before the device check, so sinks can attach even when this fails. A second call would
  // replace the notifier and drop its sinks.
  notifier = std::make_unique<CVostraneMidiMessageNotifier>();
  if (!device_) return kMidiNullArgument;
  name_ = VostraneMidiName(device_->Name());
  return kMidiOk;
}

int CVostraneMidiInputWin::Open() {
  if (open_) return kMidiOk;
  if (!device_ || device_->Open(this) != kOsMidiOk) return kMidiInputOpenFailed;
  // Set before the steps below: ConnectThru ignores a closed input, and Close in the failure
  // branches would return without closing the device.
  open_ = true;
  // What the device opening does with a recorded thru connection.
  if (system_) ConnectThru(system_->GetThru(this));
  queued_.assign(sysexMessages.size(), 0);
  for (size_t i = 0; i < sysexMessages.size(); ++i) {
    CVostraneSysexMessage* m = sysexMessages[i].get();
    if (!m || !m->data) {
      Close();
      return kMidiInputOpenFailed;
    }
    std::memset(m->data, 0xF7, m->length);
    queued_[i] = 1;
  }
  // Taken just before the start, because the callbacks add it to every device time.
  startTime = system_ ? system_->GetTime() : 0;
  if (device_->Start() != kOsMidiOk) {
    Close();
    return kMidiInputOpenFailed;
  }
  return kMidiOk;
}

int CVostraneMidiInputWin::Close() {
  if (!open_) return kMidiOk;
  // While this is set, OnLongMessage hands out no further piece and does not requeue the buffer it
  // holds.
  stopping_.store(true);
  device_->Stop();
  stopping_.store(false);
  closing_.store(true);
  const int r = device_->Close();
  // The device confirms its close once no callback of it can run any more.
  if (r == kOsMidiOk && !device_->IsOpen()) closing_.store(false);
  int steps = 0;
  while (closing_.load() && steps++ < kCloseWaitSteps) OsSleepMilliseconds(kCloseWaitMs);
  if (closing_.load()) {
    // Treated as closed, but a late callback may still fill a buffer: keep them.
    for (auto& m : sysexMessages) retired_.push_back(std::move(m));
    sysexMessages.clear();
    sysexCount = 0;
    sysexSize = 0;
  }
  // Cleared before the thread is joined, so the callback queues nothing more and what is left in
  // the ring is discarded rather than sent.
  thru_.store(nullptr);
  StopThru();
  // Cleared whatever the device answered: after kMidiInputCloseFailed the port still counts as
  // closed, and another Close returns kMidiOk.
  open_ = false;
  return r == kOsMidiOk ? kMidiOk : kMidiInputCloseFailed;
}

void CVostraneMidiInputWin::GetSysexBuffers(uint16_t* size, uint16_t* count) const {
  if (size) *size = sysexSize;
  if (count) *count = sysexCount;
}

// The callback uses the buffers without a lock, so an open input is closed for the exchange and
// opened again after it. If that close fails, the new sizes are not applied.
int CVostraneMidiInputWin::SetSysexBuffers(uint16_t size, uint16_t count) {
  if (size == sysexSize && count == sysexCount && sysexMessages.size() == count) return kMidiOk;
  const bool wasOpen = open_;
  if (wasOpen) {
    const int r = Close();
    if (r) return r;
  }
  sysexMessages.clear();
  for (uint16_t i = 0; i < count; ++i) {
    // Size 0 still allocates one byte, since Open rejects a buffer whose data is null.
    uint8_t* data = new (std::nothrow) uint8_t[size ? size : 1];
    if (!data) return kMidiNoMemory;
    std::memset(data, 0, size ? size : 1);
    sysexMessages.push_back(std::make_unique<CVostraneSysexMessage>(data, size, true));
  }
  sysexSize = size;
  sysexCount = count;
  queued_.assign(count, 0);
  return wasOpen ? Open() : kMidiOk;
}

int CVostraneMidiInputWin::AddSink(VVostraneMidiMessageSink* sink) {
  return notifier ? notifier->AddSink(sink) : kMidiNoNotifier;
}

int CVostraneMidiInputWin::RemoveSink(VVostraneMidiMessageSink* sink) {
  return notifier ? notifier->RemoveSink(sink) : kMidiNoNotifier;
}

// With no output, or with either port closed, nothing changes and an existing connection stands.
// While the thread already runs, only the target is swapped.
int CVostraneMidiInputWin::ConnectThru(CVostraneMidiOutputWin* output) {
  if (output && open_ && output->IsOpen()) {
    // The ring must exist and be empty before thru_ is published, because QueueThru starts writing
    // as soon as it sees the pointer.
    StartThru();
    thru_.store(output);
  }
  return kMidiOk;
}

int CVostraneMidiInputWin::DisconnectThru(CVostraneMidiOutputWin* output) {
  CVostraneMidiOutputWin* expected = output;
  // Ends the connection only if it leads to this output; one made to another output since then is
  // left alone.
  if (thru_.compare_exchange_strong(expected, nullptr)) StopThru();
  return kMidiOk;
}

void CVostraneMidiInputWin::StartThru() {
  if (thruThread_.joinable()) return;
  if (!thruRing_) thruRing_ = std::make_unique<OsByteRing>(kThruRingBytes);
  thruRing_->Clear();
  thruQuit_ = false;
  thruThread_ = std::thread([this] { RunThru(); });
}

void CVostraneMidiInputWin::StopThru() {
  if (!thruThread_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(thruLock_);
    thruQuit_ = true;
  }
  thruWake_.notify_all();
  // After the join the thread no longer uses any output.
  thruThread_.join();
}

void CVostraneMidiInputWin::QueueThru(const uint8_t* bytes, size_t size) {
  // A message the ring has no room for is lost, as on a wire that is too slow.
  if (thru_.load(std::memory_order_acquire) && thruRing_) thruRing_->Write(bytes, size);
}

void CVostraneMidiInputWin::RunThru() {
  OsSetThreadName("MIDI Thru");
  std::vector<uint8_t> message(OsByteRing::kMostBytes);
  std::unique_lock<std::mutex> hold(thruLock_);
  while (!thruQuit_) {
    // Released while sending, so StopThru can set the quit flag without waiting for a slow device.
    // The flag is looked at only once the ring is empty.
    hold.unlock();
    // The callback never wakes this thread (a wake is a system call): it
    // looks every millisecond while the connection stands.
    while (const size_t n = thruRing_->Read(message.data())) {
      CVostraneMidiOutputWin* thru = thru_.load(std::memory_order_acquire);
      // Disconnected: keep reading, so that the rest of the ring is dropped.
      if (!thru) continue;
      // A system-exclusive message, whole or cut short, begins with its 0xF0.
      if (message[0] == 0xF0) {
        // Built without ownership, as the bytes belong to the vector and must not be deleted with
        // the message.
        const CVostraneSysexMessage whole(message.data(), static_cast<uint16_t>(n), false);
        thru->SendSysex(whole);
      } else {
        uint8_t packed[4] = {};
        for (size_t i = 0; i < n; ++i) packed[i] = message[i];
        thru->SendShort(packed);
      }
    }
    hold.lock();
    thruWake_.wait_for(hold, std::chrono::milliseconds(kThruPollMs), [this] { return thruQuit_; });
  }
}

// Thrown as an int, so a handler has to catch int and not VostraneMidiStatus.
void* CVostraneMidiInputWin::Handle() const { throw static_cast<int>(kMidiUnsupported); }

// Example of the note-off rewrite: 0x003C90, note 60 on channel 1 with velocity 0, becomes
// 0x403C80, a note-off with release velocity 64. Thru sends the rewritten form too.
void CVostraneMidiInputWin::OnShortMessage(uint32_t packed, uint32_t milliseconds) {
  // A note-on with velocity 0 is a note-off; the sinks see it as one.
  if ((packed & 0xF0) == 0x90 && ((packed >> 16) & 0xFF) == 0) packed = (packed & 0x0F) | 0x80 | (0x40u << 16) | (packed & 0xFF00);
  const uint32_t time = milliseconds + startTime;
  const uint8_t bytes[4] = {static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
                            static_cast<uint8_t>(packed >> 16), 0};
  QueueThru(bytes, 3);  // the output takes the length from the status
  if (!notifier) return;
  // 0xF8 and above is real-time and 0xF1 to 0xF7 system-common; everything below, such as 0x93, is
  // a short message.
  if (bytes[0] >= 0xF8)
    notifier->OnRealTime(bytes, time);
  else if (bytes[0] < 0xF1)
    notifier->OnShortMessage(bytes, time);
  else
    notifier->OnSystemCommon(bytes, time);
}

void CVostraneMidiInputWin::OnLongMessage(const uint8_t* data, size_t size, uint32_t milliseconds) {
  const uint32_t time = milliseconds + startTime;
  // Thru takes the message whole, before the split, so it needs no free buffer and works with a
  // buffer count of 0.
  QueueThru(data, CVostraneMidiOutputWin::SysexSendLength(data, size > OsByteRing::kMostBytes ? OsByteRing::kMostBytes : size));
  // The message reaches the sinks in buffer-sized pieces, each buffer whole
  // with 0xF7 after the data; a piece for which no buffer waits is lost.
  size_t at = 0;
  // The search starts after the buffer used last, so the buffers take turns. With 256-byte
  // buffers, 600 bytes go out as 256, 256 and 88, the last followed by 168 bytes of 0xF7.
  size_t next = 0;
  const size_t count = sysexMessages.size();
  while (at < size && count > 0 && !stopping_.load(std::memory_order_acquire)) {
    size_t k = 0;
    while (k < count && !queued_[(next + k) % count]) ++k;
    if (k == count) return;
    const size_t b = (next + k) % count;
    CVostraneSysexMessage& m = *sysexMessages[b];
    // A buffer of length 0 would take no bytes and the loop would never advance.
    if (m.length == 0) return;
    queued_[b] = 0;
    const size_t n = size - at < m.length ? size - at : m.length;
    std::memcpy(m.data, data + at, n);
    std::memset(m.data + n, 0xF7, m.length - n);
    at += n;
    if (notifier) notifier->OnSysex(m, time);
    // Queued again at once, unless the device is being reset.
    if (!stopping_.load(std::memory_order_acquire)) {
      // The buffer is wiped as soon as the sinks return, so a sink that keeps the pointer loses
      // the data.
      std::memset(m.data, 0xF7, m.length);
      queued_[b] = 1;
    }
    next = b + 1;
  }
}

// --- output ---------------------------------------------------------------------

CVostraneMidiOutputWin::CVostraneMidiOutputWin(std::unique_ptr<OsMidiOutDevice> device, int index)
    : device_(std::move(device)), index_(index) {}

CVostraneMidiOutputWin::~CVostraneMidiOutputWin() { Close(); }

int CVostraneMidiOutputWin::Initialise() {
  if (!device_) return kMidiNullArgument;
  name_ = VostraneMidiName(device_->Name());
  return kMidiOk;
}

bool CVostraneMidiOutputWin::IsOpen() const {
  std::lock_guard<std::mutex> lock(sendLock_);
  return device_ && device_->IsOpen();
}

int CVostraneMidiOutputWin::Open() {
  std::lock_guard<std::mutex> lock(sendLock_);
  if (!device_) return kMidiOutputOpenFailed;
  // Asks the device and not this class's IsOpen, which would lock sendLock_ a second time; the
  // mutex is not recursive.
  if (device_->IsOpen()) return kMidiOk;
  return device_->Open() == kOsMidiOk ? kMidiOk : kMidiOutputOpenFailed;
}

int CVostraneMidiOutputWin::Close() {
  std::lock_guard<std::mutex> lock(sendLock_);
  if (device_) device_->Close();
  return kMidiOk;
}

int CVostraneMidiOutputWin::SendShort(const uint8_t* packed) {
  if (!packed) return kMidiNullArgument;
  std::lock_guard<std::mutex> lock(sendLock_);
  // A closed output drops the message and reports success, so a thru send that meets a close is no
  // error.
  if (!device_ || !device_->IsOpen()) return kMidiOk;
  const uint32_t v = OsMidiPack(packed, 3);
  return device_->SendShort(v) == kOsMidiOk ? kMidiOk : kMidiSendFailed;
}

// F0 7E F7 F7 gives 3. This strips the 0xF7 filling that an input puts behind the data in its
// buffers.
size_t CVostraneMidiOutputWin::SysexSendLength(const uint8_t* data, size_t length) {
  if (!data) return 0;
  for (size_t i = 0; i < length; ++i)
    if (data[i] == 0xF7) return i + 1;
  return length;
}

int CVostraneMidiOutputWin::SendSysex(const CVostraneSysexMessage& message) {
  const size_t total = SysexSendLength(message.data, message.length);
  if (total == 0) return kMidiOk;
  // Held across all chunks, so no short message or close gets between the parts of one message.
  std::lock_guard<std::mutex> lock(sendLock_);
  if (!device_ || !device_->IsOpen()) return kMidiOk;
  for (size_t at = 0; at < total; at += kSysexChunk) {
    const size_t n = total - at < kSysexChunk ? total - at : kSysexChunk;
    // Chunks already sent stay sent; the rest of the message is given up.
    if (device_->SendLong(message.data + at, n) != kOsMidiOk) return kMidiSendFailed;
  }
  return kMidiOk;
}
