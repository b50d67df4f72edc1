#include "os/OsMidiPorts.h"

#include <rtmidi/RtMidi.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <type_traits>

#include "os/OsClock.h"
#include "os/OsJackDriver.h"
#include "os/OsJackSession.h"
#include "os/OsLog.h"

uint32_t OsMidiMilliseconds(double seconds) {
  if (!(seconds > 0)) return 0;
  const double ms = std::floor(seconds * 1000.0 + 0.5);
  return static_cast<uint32_t>(static_cast<uint64_t>(std::fmod(ms, 4294967296.0)));
}

uint32_t OsMidiPack(const uint8_t* bytes, size_t size) {
  uint32_t packed = 0;
  for (size_t i = 0; i < size && i < 3; ++i) packed |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return packed;
}

namespace {
// The length of the message a status byte begins, status included.
uint8_t MessageLength(uint8_t status) {
  if (status < 0xC0) return 3;
  if (status < 0xE0) return 2;
  if (status < 0xF0) return 3;
  if (status == 0xF1 || status == 0xF3) return 2;
  if (status == 0xF2) return 3;
  return 1;
}
}  // namespace

void OsMidiStreamParser::Feed(const uint8_t* data, size_t size, uint32_t ms, OsMidiInHandler& handler) {
  size_t i = 0;
  while (i < size) {
    const uint8_t b = data[i];
    if (b >= 0xF8) {  // real-time: at once, and whatever it interrupts goes on
      handler.OnShortMessage(b, ms);
      ++i;
      continue;
    }
    if (b == 0xF0) {
      // Up to the closing 0xF7, or to the next status that cuts it short.
      size_t end = i + 1;
      while (end < size && (data[end] < 0x80 || data[end] >= 0xF8)) ++end;
      if (end < size && data[end] == 0xF7) ++end;
      handler.OnLongMessage(data + i, end - i, ms);
      Reset();
      i = end;
      continue;
    }
    ++i;
    if (b & 0x80) {
      // System-common messages end running status; channel messages set it.
      running_ = b < 0xF0 ? b : 0;
      bytes_[0] = b;
      have_ = 1;
      need_ = MessageLength(b);
    } else {
      if (need_ == 0) {
        if (!running_) continue;
        bytes_[0] = running_;
        have_ = 1;
        need_ = MessageLength(running_);
      }
      bytes_[have_++] = b;
    }
    if (have_ == need_) {
      handler.OnShortMessage(OsMidiPack(bytes_, have_), ms);
      have_ = need_ = 0;
    }
  }
}

namespace {
constexpr const char* kClientPrefix = "Tarrow";
constexpr const char* kListClientName = "Tarrow MIDI list";
// The ALSA sequencer client of an input RtMidi reads.
constexpr const char* kInClientName = "Tarrow MIDI in";

// RtMidi reports to the program's log instead of the terminal.
void QuietErrors(RtMidiError::Type, const std::string& text, void*) { OsLog("RtMidi", text); }

using ApiList = std::vector<RtMidi::Api>;

template <class T>
std::unique_ptr<T> MakeClient(RtMidi::Api api, const char* clientName) {
  // RtMidi prints its JACK client's failure before a callback can be set:
  // without a server no JACK client is made at all.
  if (api == RtMidi::UNIX_JACK && !OsJackServerRunning()) {
    OsLog("RtMidi", "no JACK server is running: no JACK MIDI ports");
    return nullptr;
  }
  try {
    auto c = std::make_unique<T>(api, clientName);
    if (c->getCurrentApi() != api) return nullptr;
    c->setErrorCallback(&QuietErrors, nullptr);
    return c;
  } catch (const RtMidiError&) {
    return nullptr;
  }
}

// Ports of this program's own clients (audio and MIDI) would loop it into itself.
bool IsOwnPort(const std::string& name) { return name.rfind(kClientPrefix, 0) == 0; }

// The JACK MIDI ports a client of the process already open lists: sources
// for inputs, destinations for outputs. False where none is open.
bool ListJackPorts(const std::string& client, bool sources, std::vector<std::pair<RtMidi::Api, std::string>>& out) {
  std::shared_ptr<OsJackSession> session = OsJackSession::Find(client);
  if (!session) return false;
  const char** ports = jack_get_ports(session->Client(), nullptr, JACK_DEFAULT_MIDI_TYPE,
                                      sources ? JackPortIsOutput : JackPortIsInput);
  for (const char** p = ports; p && *p; ++p)
    if (!IsOwnPort(*p)) out.emplace_back(RtMidi::UNIX_JACK, *p);
  if (ports) jack_free(ports);
  return true;
}

template <class T>
void ListPorts(const ApiList& apis, const std::string& jackClient,
               std::vector<std::pair<RtMidi::Api, std::string>>& out) {
  for (RtMidi::Api api : apis) {
    if (api == RtMidi::UNIX_JACK && ListJackPorts(jackClient, std::is_same_v<T, RtMidiIn>, out)) continue;
    auto c = MakeClient<T>(api, kListClientName);
    if (!c) continue;
    try {
      const unsigned n = c->getPortCount();
      for (unsigned i = 0; i < n; ++i) {
        std::string name = c->getPortName(i);
        if (!name.empty() && !IsOwnPort(name)) out.emplace_back(api, name);
      }
    } catch (const RtMidiError&) {
    }
  }
}

// The index of the port of this name now; numbers shift as devices come and go.
template <class T>
int FindPort(T& client, const std::string& name) {
  try {
    const unsigned n = client.getPortCount();
    for (unsigned i = 0; i < n; ++i)
      if (client.getPortName(i) == name) return static_cast<int>(i);
  } catch (const RtMidiError&) {
  }
  return -1;
}

class RtInput : public OsMidiInDevice {
 public:
  RtInput(RtMidi::Api api, std::string name) : api_(api), name_(std::move(name)) {}
  ~RtInput() override { Close(); }
  const std::string& Name() const override { return name_; }
  bool IsOpen() const override { return in_ != nullptr; }

  int Open(OsMidiInHandler* handler) override {
    if (in_) return kOsMidiOk;
    auto in = MakeClient<RtMidiIn>(api_, kInClientName);
    if (!in) return kOsMidiOpenFailed;
    const int index = FindPort(*in, name_);
    if (index < 0) return kOsMidiNotFound;
    handler_ = handler;
    started_.store(false);
    try {
      // Clock, real-time and system-exclusive messages all matter downstream.
      in->ignoreTypes(false, false, false);
      in->setCallback(&RtInput::Receive, this);
      in->openPort(static_cast<unsigned>(index), "in");
    } catch (const RtMidiError&) {
      return kOsMidiOpenFailed;
    }
    in_ = std::move(in);
    return kOsMidiOk;
  }

  int Start() override {
    if (!in_) return kOsMidiNotOpen;
    startMicros_ = OsMicroseconds();
    first_ = true;
    parser_.Reset();
    started_.store(true, std::memory_order_release);
    return kOsMidiOk;
  }

  int Stop() override {
    started_.store(false, std::memory_order_release);
    return in_ ? kOsMidiOk : kOsMidiNotOpen;
  }

  int Close() override {
    if (!in_) return kOsMidiOk;
    started_.store(false);
    try {
      in_->cancelCallback();
      in_->closePort();
    } catch (const RtMidiError&) {
    }
    in_.reset();  // the RtMidi client's thread or JACK client ends here
    return kOsMidiOk;
  }

 private:
  static void Receive(double delta, std::vector<unsigned char>* message, void* user) {
    RtInput& self = *static_cast<RtInput*>(user);
    if (!message || message->empty() || !self.started_.load(std::memory_order_acquire)) return;
    // The stamp adds up RtMidi's deltas; the first message after the start
    // has no delta of its own and takes its arrival on the clock.
    if (self.first_) {
      self.elapsed_ = static_cast<double>(OsMicroseconds() - self.startMicros_) * 1e-6;
      self.first_ = false;
    } else {
      self.elapsed_ += delta;
    }
    // A JACK event is handed over as it came; bridges from older ports put
    // several messages, or data under running status, into one.
    self.parser_.Feed(message->data(), message->size(), OsMidiMilliseconds(self.elapsed_), *self.handler_);
  }

  RtMidi::Api api_;
  std::string name_;
  std::unique_ptr<RtMidiIn> in_;
  OsMidiInHandler* handler_ = nullptr;
  std::atomic<bool> started_{false};
  uint64_t startMicros_ = 0;
  bool first_ = true;
  double elapsed_ = 0;
  OsMidiStreamParser parser_;
};

// A port slot of the program's own JACK client, held while a device is open.
struct JackSlot {
  explicit JackSlot(std::string name) : client(std::move(name)) {}
  std::string client;
  std::shared_ptr<OsJackSession> session;
  int slot = -1;
  // take opens the slot on the session (-1: none).
  template <class Take>
  int Open(Take take) {
    if (session) return kOsMidiOk;
    std::shared_ptr<OsJackSession> s = OsJackSession::Get(client);
    if (!s) return kOsMidiOpenFailed;
    slot = take(*s);
    if (slot < 0) return kOsMidiOpenFailed;
    session = std::move(s);
    return kOsMidiOk;
  }
  template <class Give>
  void Close(Give give) {
    if (!session) return;
    give(*session, slot);
    session.reset();
    slot = -1;
  }
};

// A JACK source read by the program's own JACK client, in its process
// cycle: no client of its own. The client's MIDI input port is there whether
// or not the source is; the source is connected whenever it appears.
class JackInput : public OsMidiInDevice, private OsJackMidiReader {
 public:
  // source: the port connected to ours; empty for the port alone, read
  // whatever is connected to it from outside.
  JackInput(std::string client, std::string name, std::string source)
      : port_(std::move(client)), name_(std::move(name)), source_(std::move(source)) {}
  ~JackInput() override { Close(); }
  const std::string& Name() const override { return name_; }
  bool IsOpen() const override { return port_.session != nullptr; }

  int Open(OsMidiInHandler* handler) override {
    if (port_.session) return kOsMidiOk;
    handler_ = handler;
    started_.store(false);
    return port_.Open([this](OsJackSession& s) { return s.OpenMidiInput(this, source_); });
  }

  int Start() override {
    if (!port_.session) return kOsMidiNotOpen;
    startMicros_ = jack_get_time();
    parser_.Reset();
    started_.store(true, std::memory_order_release);
    return kOsMidiOk;
  }

  int Stop() override {
    started_.store(false, std::memory_order_release);
    return port_.session ? kOsMidiOk : kOsMidiNotOpen;
  }

  int Close() override {
    started_.store(false);
    port_.Close([](OsJackSession& s, int slot) { s.CloseMidiInput(slot); });
    return kOsMidiOk;
  }

 private:
  void OnJackMidi(const uint8_t* data, size_t size, uint64_t micros) override {
    if (!handler_ || !started_.load(std::memory_order_acquire)) return;
    const double seconds = micros > startMicros_ ? static_cast<double>(micros - startMicros_) * 1e-6 : 0.0;
    // Bridges from older ports put several messages, or data under running
    // status, into one event.
    parser_.Feed(data, size, OsMidiMilliseconds(seconds), *handler_);
  }

  JackSlot port_;
  std::string name_, source_;
  OsMidiInHandler* handler_ = nullptr;
  std::atomic<bool> started_{false};
  uint64_t startMicros_ = 0;
  OsMidiStreamParser parser_;
};

// What the outputs share: a short message's bytes, and long messages that
// arrive in pieces, as a system-exclusive message is sent a buffer at a
// time, gathered until the closing 0xF7, since JACK MIDI above all wants
// each message whole.
class OutputBase : public OsMidiOutDevice {
 public:
  int SendShort(uint32_t packed) override {
    if (!IsOpen()) return kOsMidiNotOpen;
    const uint8_t bytes[3] = {static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
                              static_cast<uint8_t>(packed >> 16)};
    const uint8_t s = bytes[0];
    size_t n = 3;
    if (s >= 0xC0 && s <= 0xDF)
      n = 2;
    else if (s == 0xF1 || s == 0xF3)
      n = 2;
    else if (s >= 0xF4 || s == 0xF6)
      n = 1;
    return Send(bytes, n);
  }

  int SendLong(const uint8_t* data, size_t size) override {
    if (!IsOpen()) return kOsMidiNotOpen;
    if (!size) return kOsMidiOk;
    if (data[0] == 0xF0) pending_.clear();
    if (pending_.empty() && data[0] != 0xF0) return Send(data, size);
    if (pending_.size() + size > kMaxSysex) {
      pending_.clear();
      return kOsMidiSendFailed;
    }
    pending_.insert(pending_.end(), data, data + size);
    if (pending_.back() != 0xF7) return kOsMidiOk;
    const int result = Send(pending_.data(), pending_.size());
    pending_.clear();
    return result;
  }

 protected:
  static constexpr size_t kMaxSysex = 1 << 20;
  virtual int Send(const uint8_t* data, size_t size) = 0;
  void DropPending() { pending_.clear(); }

 private:
  std::vector<uint8_t> pending_;
};

class RtOutput : public OutputBase {
 public:
  RtOutput(RtMidi::Api api, std::string name) : api_(api), name_(std::move(name)) {}
  ~RtOutput() override { Close(); }
  const std::string& Name() const override { return name_; }
  bool IsOpen() const override { return out_ != nullptr; }

  int Open() override {
    if (out_) return kOsMidiOk;
    auto out = MakeClient<RtMidiOut>(api_, kOsMidiOutClientName);
    if (!out) return kOsMidiOpenFailed;
    const int index = FindPort(*out, name_);
    if (index < 0) return kOsMidiNotFound;
    try {
      out->openPort(static_cast<unsigned>(index), "out");
    } catch (const RtMidiError&) {
      return kOsMidiOpenFailed;
    }
    out_ = std::move(out);
    return kOsMidiOk;
  }

  int Close() override {
    if (!out_) return kOsMidiOk;
    try {
      out_->closePort();
    } catch (const RtMidiError&) {
    }
    out_.reset();
    return kOsMidiOk;
  }

  int Send(const uint8_t* data, size_t size) override {
    try {
      out_->sendMessage(data, size);
    } catch (const RtMidiError&) {
      return kOsMidiSendFailed;
    }
    return kOsMidiOk;
  }

 private:
  RtMidi::Api api_;
  std::string name_;
  std::unique_ptr<RtMidiOut> out_;
};

// A JACK destination played by an output port of the program's own JACK
// client: no client of its own. The port is connected to the destination
// whenever it appears; messages go out in the client's next cycles.
class JackOutput : public OutputBase {
 public:
  // destination: the port ours is connected to; empty for the program's own
  // first output port, which plays to whatever is connected to it.
  JackOutput(std::string client, std::string name, std::string destination)
      : port_(std::move(client)), name_(std::move(name)), destination_(std::move(destination)) {}
  ~JackOutput() override { Close(); }
  const std::string& Name() const override { return name_; }
  bool IsOpen() const override { return port_.session != nullptr; }

  int Open() override {
    return port_.Open([this](OsJackSession& s) { return s.OpenMidiOutput(destination_); });
  }

  int Close() override {
    port_.Close([](OsJackSession& s, int slot) { s.CloseMidiOutput(slot); });
    DropPending();
    return kOsMidiOk;
  }

 protected:
  // A sender that is quicker than the server's cycles waits for room, as a
  // slow wire would hold it; the cycle itself never waits, nor a sender
  // whose server went.
  int Send(const uint8_t* data, size_t size) override {
    if (size > OsJackSession::kMidiOutputQueue - sizeof(uint32_t)) return kOsMidiSendFailed;
    OsJackSession& session = *port_.session;
    const uint64_t until = OsMicroseconds() + kMaxWaitMicros;
    while (!session.QueueMidi(port_.slot, data, size)) {
      if (session.Gone() || session.InCycleThread() || OsMicroseconds() > until) return kOsMidiSendFailed;
      usleep(500);
    }
    return kOsMidiOk;
  }

 private:
  static constexpr uint64_t kMaxWaitMicros = 2'000'000;

  JackSlot port_;
  std::string name_, destination_;
};

class RtBackend : public OsMidiBackend {
 public:
  RtBackend(const char* seqDevice, std::string jackClient) : jackClient_(std::move(jackClient)) {
    // Without the device node the ALSA library would only print its failure.
    if (seqDevice && access(seqDevice, F_OK) == 0) apis_.push_back(RtMidi::LINUX_ALSA);
    apis_.push_back(RtMidi::UNIX_JACK);
  }
  std::vector<std::string> InputNames() override { return Names<RtMidiIn>(inputs_); }
  // The program's own output port first, where JACK runs: an instrument a
  // patchbay connects to it is played through it.
  std::vector<std::string> OutputNames() override {
    std::vector<std::string> names = Names<RtMidiOut>(outputs_);
    if (const std::string own = OwnOutputName(); !own.empty()) names.insert(names.begin(), own);
    return names;
  }

  std::unique_ptr<OsMidiInDevice> CreateInput(const std::string& name) override {
    if (!name.empty() && name == OwnInputName()) return std::make_unique<JackInput>(jackClient_, name, std::string());
    const RtMidi::Api api = ApiOf(inputs_, name);
    if (api == RtMidi::UNIX_JACK) return std::make_unique<JackInput>(jackClient_, name, name);
    return std::make_unique<RtInput>(api, name);
  }
  // A JACK port's full name: the program's own port waits for it.
  bool CanAwaitInput(const std::string& name) override {
    return name.find(':') != std::string::npos && OsJackServerRunning();
  }
  // The first MIDI input port of the program's JACK client.
  std::string OwnInputName() override { return OsJackServerRunning() ? jackClient_ + ":midi_in" : std::string(); }
  // The first MIDI output port of the program's JACK client.
  std::string OwnOutputName() { return OsJackServerRunning() ? jackClient_ + ":midi_out" : std::string(); }
  std::unique_ptr<OsMidiOutDevice> CreateOutput(const std::string& name) override {
    if (!name.empty() && name == OwnOutputName()) return std::make_unique<JackOutput>(jackClient_, name, std::string());
    const RtMidi::Api api = ApiOf(outputs_, name);
    if (api == RtMidi::UNIX_JACK) return std::make_unique<JackOutput>(jackClient_, name, name);
    return std::make_unique<RtOutput>(api, name);
  }

 private:
  using PortList = std::vector<std::pair<RtMidi::Api, std::string>>;

  template <class T>
  std::vector<std::string> Names(PortList& list) {
    list.clear();
    ListPorts<T>(apis_, jackClient_, list);
    std::vector<std::string> names;
    for (auto& p : list) names.push_back(p.second);
    return names;
  }
  // A name not listed that names a JACK port is awaited on JACK; another is
  // looked for under the first API at open time.
  RtMidi::Api ApiOf(const PortList& list, const std::string& name) const {
    for (auto& p : list)
      if (p.second == name) return p.first;
    if (name.find(':') != std::string::npos && OsJackServerRunning()) return RtMidi::UNIX_JACK;
    return apis_.front();
  }

  std::string jackClient_;
  ApiList apis_;
  PortList inputs_, outputs_;
};
}  // namespace

std::unique_ptr<OsMidiBackend> OsCreateRtMidiBackend(const char* seqDevice, const char* jackClient) {
  return std::make_unique<RtBackend>(seqDevice, jackClient ? jackClient : kOsJackClientName);
}
