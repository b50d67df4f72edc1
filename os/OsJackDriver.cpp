/*
 * Presents a JACK client as an ASIO-style driver. init obtains a shared session, createBuffers
 * picks ports from it and keeps the host's buffer table and callbacks, and start attaches the
 * driver so that Cycle runs for each period and calls the host. stop must come before
 * disposeBuffers, which refuses to run while active. The client belongs to the session and
 * outlives the driver, so that port connections survive. Sample rate and buffer size are the
 * server's: the driver reports them, accepts no others and passes changes on to the host.
 */
#include "os/OsJackDriver.h"

#include <jack/jack.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "os/OsJackSession.h"
#include "os/OsLog.h"

// The list is built at the first call and returned by reference, so changes a caller makes to it
// last for the whole process.
std::vector<OsAsioDriverEntry>& OsAsioDrivers() {
  static std::vector<OsAsioDriverEntry> drivers = {
      {OsJackDriver::kDriverName, "{6A61636B-0000-0000-0000-000000000001}",
       [] { return std::unique_ptr<OsAsioDriver>(new OsJackDriver()); }},
  };
  return drivers;
}

bool OsJackServerRunning() {
  // A client of the process that is open there says so without another.
  if (OsJackSession::AnyOpen()) return true;
  OsRouteJackMessages();
  jack_status_t status{};
  // JackNoStartServer matters: without it, asking whether a server runs could start one.
  jack_client_t* probe = jack_client_open("Tarrow probe", JackNoStartServer, &status);
  if (!probe) return false;
  jack_client_close(probe);
  return true;
}

// Asks through a short-lived client. On false neither output is written, and either pointer may be
// null.
bool OsJackServerFormat(int* rate, int* period) {
  OsRouteJackMessages();
  jack_status_t status{};
  jack_client_t* probe = jack_client_open("Tarrow probe", JackNoStartServer, &status);
  if (!probe) return false;
  if (rate) *rate = static_cast<int>(jack_get_sample_rate(probe));
  if (period) *period = static_cast<int>(jack_get_buffer_size(probe));
  jack_client_close(probe);
  return true;
}

namespace {
void CopyName(char* out, size_t size, const std::string& s) {
  // The zero fill leaves a terminator after the copy of at most size - 1 characters: 31 for a
  // 32-byte name.
  std::memset(out, 0, size);
  std::strncpy(out, s.c_str(), size - 1);
}
}  // namespace

OsJackDriver::OsJackDriver(std::string clientName) : requestedName_(std::move(clientName)) {}

OsJackDriver::~OsJackDriver() {
  if (!client_) return;
  // Detaching comes first: disposeBuffers does nothing while the driver is active, and the ports
  // would stay marked as used.
  stop();
  disposeBuffers();
  // The client stays for the next driver: its ports keep their connections.
  session_.reset();
  client_ = nullptr;
}

bool OsJackDriver::init(void*) {
  if (client_) return true;
  session_ = OsJackSession::Get(requestedName_);
  if (!session_) {
    // The server is asked only after a failure, to choose the message that getErrorMessage
    // returns.
    error_ = OsJackServerRunning() ? "the JACK client could not be opened" : "no JACK server is running";
    return false;
  }
  client_ = session_->Client();
  actualName_ = session_->Name();
  bufferSize_ = jack_get_buffer_size(client_);
  sampleRate_ = jack_get_sample_rate(client_);
  return true;
}

void OsJackDriver::getDriverName(char name[32]) { CopyName(name, 32, kDriverName); }

void OsJackDriver::getErrorMessage(char text[124]) { CopyName(text, 124, error_); }

OsAsioError OsJackDriver::start() {
  if (!client_ || ServerGone()) return kAsioNotPresent;
  if (active_.load()) return kAsioOk;
  // The client runs from its start; starting is taking its cycles.
  active_.store(true);
  session_->Attach(this);
  return kAsioOk;
}

OsAsioError OsJackDriver::stop() {
  if (!client_) return kAsioNotPresent;
  if (!active_.load()) return kAsioOk;
  // Returns once no process cycle runs in this driver. A deactivated client
  // would lose its connections: it goes on, its outputs silent.
  session_->Detach(this);
  active_.store(false);
  return kAsioOk;
}

OsAsioError OsJackDriver::getChannels(int32_t* inputs, int32_t* outputs) {
  if (!client_) return kAsioNotPresent;
  if (inputs) *inputs = kInputChannels;
  if (outputs) *outputs = kOutputChannels;
  return kAsioOk;
}

OsAsioError OsJackDriver::getLatencies(int32_t* input, int32_t* output) {
  if (!client_) return kAsioNotPresent;
  const int32_t frames = static_cast<int32_t>(jack_get_buffer_size(client_));
  if (input) *input = frames;
  if (output) *output = frames;
  return kAsioOk;
}

OsAsioError OsJackDriver::getBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferred,
                                        int32_t* granularity) {
  if (!client_) return kAsioNotPresent;
  const int32_t frames = static_cast<int32_t>(jack_get_buffer_size(client_));
  // Minimum, maximum and preferred are equal and the step is 0, so the host has one size to
  // choose, the one createBuffers accepts.
  if (minSize) *minSize = frames;
  if (maxSize) *maxSize = frames;
  if (preferred) *preferred = frames;
  if (granularity) *granularity = 0;
  return kAsioOk;
}

OsAsioError OsJackDriver::canSampleRate(double rate) {
  if (!client_) return kAsioNotPresent;
  // The second comparison rejects fractions: 48000.5 is cut to 48000 and would match a 48000
  // server without it.
  return static_cast<uint32_t>(rate) == jack_get_sample_rate(client_) && rate == static_cast<uint32_t>(rate)
             ? kAsioOk
             : kAsioNoClock;
}

OsAsioError OsJackDriver::getSampleRate(double* rate) {
  if (!client_) return kAsioNotPresent;
  if (rate) *rate = jack_get_sample_rate(client_);
  return kAsioOk;
}

// Changes nothing: setting the rate the server already runs at succeeds, and another gives the
// same error as the query.
OsAsioError OsJackDriver::setSampleRate(double rate) { return canSampleRate(rate); }

void OsJackDriver::ChannelName(bool isInput, int32_t channel, char out[32]) {
  std::memset(out, 0, 32);
  std::snprintf(out, 32, "%s_%d", isInput ? "in" : "out", static_cast<int>(channel) + 1);
}

void OsJackDriver::InputPairName(int32_t channel, char out[32]) const {
  // Both channels of a pair carry the pair's name, so that what their names
  // share is all of it: the client and the two ports ("Tarrow:in_1+in_2").
  const int first = static_cast<int>(channel - channel % 2) + 1;
  char ports[32];
  std::snprintf(ports, sizeof ports, "in_%d+in_%d", first, first + 1);
  // The client name is shortened rather than the ports. "in_3+in_4" takes 9 characters, which
  // leaves 31 - 9 - 1 = 21 for the name.
  const size_t room = 31 - std::strlen(ports) - 1;  // the colon
  const std::string name = actualName_.substr(0, room) + ":" + ports;
  std::memset(out, 0, 32);
  std::memcpy(out, name.data(), std::min<size_t>(name.size(), 31));
}

OsAsioError OsJackDriver::getChannelInfo(OsAsioChannelInfo* info) {
  if (!client_) return kAsioNotPresent;
  if (!info) return kAsioInvalidParameter;
  const int32_t count = info->isInput ? kInputChannels : kOutputChannels;
  if (info->channel < 0 || info->channel >= count) return kAsioInvalidParameter;
  info->isActive = 0;
  // A channel is active while it is in the table given to createBuffers; before that call count_
  // is 0 and none is.
  for (int32_t i = 0; i < count_; ++i)
    if (infos_ && infos_[i].isInput == info->isInput && infos_[i].channelNum == info->channel) info->isActive = 1;
  info->channelGroup = 0;
  info->type = kAsioFloat32LSB;
  if (info->isInput) {
    InputPairName(info->channel, info->name);
  } else {
    ChannelName(false, info->channel, info->name);
  }
  return kAsioOk;
}

// The host's table is kept by pointer and not copied: it must stay valid until disposeBuffers, as
// Cycle writes buffer addresses into it. The callbacks are copied.
OsAsioError OsJackDriver::createBuffers(OsAsioBufferInfo* infos, int32_t count, int32_t bufferSize,
                                        const OsAsioCallbacks* callbacks) {
  if (!client_ || ServerGone()) return kAsioNotPresent;
  // A second set of buffers is refused until the first is disposed of.
  if (active_.load() || ports_.size() > 0) return kAsioInvalidMode;
  if (count < 0 || (count > 0 && !infos) || !callbacks) return kAsioInvalidParameter;
  if (bufferSize != static_cast<int32_t>(jack_get_buffer_size(client_))) return kAsioInvalidMode;
  for (int32_t i = 0; i < count; ++i) {
    const bool in = infos[i].isInput != 0;
    const int32_t limit = in ? kInputChannels : kOutputChannels;
    if (infos[i].channelNum < 0 || infos[i].channelNum >= limit) {
      // Takes back the marks set for the earlier entries of the table, so a failed call leaves no
      // port in use.
      disposeBuffers();
      return kAsioInvalidParameter;
    }
    jack_port_t* port = session_->AudioPort(in, infos[i].channelNum);
    if (!port) {
      disposeBuffers();
      return kAsioNoMemory;
    }
    session_->SetAudioPortUsed(in, infos[i].channelNum, true);
    // ports_ grows in step with the table, so ports_[i] belongs to infos[i]. Cycle and PortName
    // rely on that.
    ports_.push_back(port);
    channels_.emplace_back(in, infos[i].channelNum);
    // JACK hands out buffer addresses per cycle, so there is none to give yet; Cycle fills them
    // in.
    infos[i].buffers[0] = infos[i].buffers[1] = nullptr;
  }
  infos_ = infos;
  count_ = count;
  callbacks_ = *callbacks;
  bufferSize_ = static_cast<uint32_t>(bufferSize);
  return kAsioOk;
}

OsAsioError OsJackDriver::disposeBuffers() {
  if (!client_) return kAsioNotPresent;
  if (active_.load()) return kAsioInvalidMode;
  for (const auto& [in, channel] : channels_) session_->SetAudioPortUsed(in, channel, false);
  channels_.clear();
  ports_.clear();
  infos_ = nullptr;
  count_ = 0;
  callbacks_ = OsAsioCallbacks{};
  return kAsioOk;
}

// Gives the full name as JACK knows it, or an empty string for a channel without a buffer.
std::string OsJackDriver::PortName(bool isInput, int32_t channel) const {
  for (int32_t i = 0; i < count_; ++i)
    if (infos_[i].isInput == (isInput ? 1 : 0) && infos_[i].channelNum == channel)
      return jack_port_name(ports_[static_cast<size_t>(i)]);
  return {};
}

namespace {
// The full names of the ports this one is connected to, as the server has them now.
std::vector<std::string> ConnectionsOf(jack_client_t* client, jack_port_t* port) {
  std::vector<std::string> names;
  // JACK returns null for a port without connections, which leaves the list empty. The array is
  // the caller's to free with jack_free.
  if (const char** c = jack_port_get_all_connections(client, port)) {
    for (const char** n = c; *n; ++n) names.emplace_back(*n);
    jack_free(c);
  }
  return names;
}
}  // namespace

int OsJackDriver::ConnectToPlayback(int32_t first, int32_t count) {
  if (!client_ || !active_.load() || ServerGone() || playbackConnected_) return 0;
  // Set before the attempt, so later calls return 0 whatever came of it and a connection the user
  // removed is not made again.
  playbackConnected_ = true;
  const char** playback =
      jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
  if (!playback) return 0;
  struct Link {
    jack_port_t* port;
    std::string ours, theirs;
  };
  std::vector<Link> links;
  for (int32_t i = 0; i < count && playback[i]; ++i) {
    const std::string ours = PortName(false, first + i);
    // With first 0 and count 2, out_1 goes to the first physical port and out_2 to the second.
    // Channels without a buffer are left out, and the loop stops early where the hardware has
    // fewer ports.
    if (jack_port_t* port = ours.empty() ? nullptr : jack_port_by_name(client_, ours.c_str()))
      links.push_back({port, ours, playback[i]});
  }
  jack_free(playback);
  // The ports go as a pair: where the user or a patchbay has connected one
  // of them already, neither is touched, so that the pair is never split.
  for (const Link& l : links)
    if (!ConnectionsOf(client_, l.port).empty()) return 0;
  int made = 0;
  for (const Link& l : links)
    if (session_->Connect(l.ours.c_str(), l.theirs.c_str()) == 0) ++made;
  // A patchbay that connected a port at the same moment has the pair: ours go.
  bool taken = false;
  // A connection other than the one just made to l.theirs shows that someone else connected the
  // port after the check above.
  for (const Link& l : links)
    for (const std::string& c : ConnectionsOf(client_, l.port)) taken = taken || c != l.theirs;
  if (!taken) return made;
  for (const Link& l : links) session_->Disconnect(l.ours.c_str(), l.theirs.c_str());
  return 0;
}

void OsJackDriver::Cycle(uint32_t frames) {
  const int32_t n = count_;
  OsAsioBufferInfo* infos = infos_;
  if (!infos || n == 0) return;
  for (int32_t i = 0; i < n; ++i) {
    void* b = jack_port_get_buffer(ports_[static_cast<size_t>(i)], frames);
    // JACK has one buffer per port and cycle, so both halves of the double buffer point at it.
    // They are fetched anew each time because the address may differ from cycle to cycle.
    infos[i].buffers[0] = infos[i].buffers[1] = b;
  }
  if (frames != bufferSize_ || !callbacks_.bufferSwitch) {
    // A cycle of another length than the buffers were made for: silence until
    // the host has rebuilt them.
    for (int32_t i = 0; i < n; ++i)
      if (!infos[i].isInput && infos[i].buffers[0]) std::memset(infos[i].buffers[0], 0, frames * sizeof(float));
    return;
  }
  // The half is 0 in every cycle, as both halves are the same memory.
  callbacks_.bufferSwitch(0, 1);
}

void OsJackDriver::BufferSize(uint32_t frames) {
  // bufferSize_ is left as it is, because it describes the buffers the host has. After a change
  // from 256 to 512 Cycle stays silent until createBuffers records 512, or goes on if the server
  // returns to 256.
  if (frames != bufferSize_ && callbacks_.asioMessage) callbacks_.asioMessage(kAsioResetRequest, 0, nullptr, nullptr);
}

void OsJackDriver::SampleRate(uint32_t rate) {
  const uint32_t old = sampleRate_;
  sampleRate_ = rate;
  // The new rate is stored before the host is told. An old rate of 0 means none was known, so that
  // is not reported as a change.
  if (old != 0 && rate != old && callbacks_.sampleRateDidChange) callbacks_.sampleRateDidChange(rate);
}

void OsJackDriver::ServerShutdown() {
  // The host hears of a lost server as a reset request. After disposeBuffers the callbacks are
  // empty and nothing is called.
  if (callbacks_.asioMessage) callbacks_.asioMessage(kAsioResetRequest, 0, nullptr, nullptr);
}
