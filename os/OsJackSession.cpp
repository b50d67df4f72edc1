#include "os/OsJackSession.h"

#include <cerrno>
#include <chrono>

#include <jack/midiport.h>

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "os/OsJackHandOver.h"
#include "os/OsLog.h"

namespace {
std::mutex gSessionsLock;
std::vector<std::shared_ptr<OsJackSession>>& Sessions() {
  static auto* sessions = new std::vector<std::shared_ptr<OsJackSession>>();
  return *sessions;
}

// A client is the one of its name on the server the process points at now.
thread_local bool tInMidiInput = false;

std::string SessionKey(const std::string& name) {
  const char* server = std::getenv("JACK_DEFAULT_SERVER");
  return name + "\n" + (server ? server : "");
}

void PortName(bool input, int channel, char out[32]) {
  std::snprintf(out, 32, "%s_%d", input ? "in" : "out", channel + 1);
}
}  // namespace

std::shared_ptr<OsJackSession> OsJackSession::Get(const std::string& name) {
  std::lock_guard<std::mutex> hold(gSessionsLock);
  auto& sessions = Sessions();
  const std::string key = SessionKey(name);
  for (auto it = sessions.begin(); it != sessions.end(); ++it) {
    if ((*it)->requested_ != key) continue;
    if (!(*it)->Gone()) return *it;
    // The lost client is closed before a new one opens, where nobody holds it.
    std::shared_ptr<OsJackSession> lost = std::move(*it);
    sessions.erase(it);
    lost.reset();
    break;
  }
  OsRouteJackMessages();
  jack_status_t status{};
  jack_client_t* client = jack_client_open(name.c_str(), JackNoStartServer, &status);
  if (!client) return nullptr;
  Generation().fetch_add(1);
  std::shared_ptr<OsJackSession> session(new OsJackSession(client));
  session->requested_ = key;
  // The first MIDI input and output are there from the start, for a
  // patchbay to connect whatever the settings name.
  if (!session->MidiPort(0) || !session->MidiOutPort(0) || jack_activate(client) != 0) {
    OsLog("JACK", "the client \"" + name + "\" could not be activated");
    return nullptr;
  }
  sessions.push_back(session);
  return session;
}

std::shared_ptr<OsJackSession> OsJackSession::Find(const std::string& name) {
  std::lock_guard<std::mutex> hold(gSessionsLock);
  const std::string key = SessionKey(name);
  for (const auto& s : Sessions())
    if (s->requested_ == key && !s->Gone()) return s;
  return nullptr;
}

bool OsJackSession::AnyOpen() {
  std::lock_guard<std::mutex> hold(gSessionsLock);
  const std::string server = SessionKey("");
  for (const auto& s : Sessions())
    if (!s->Gone() && s->requested_.substr(s->requested_.find('\n')) == server) return true;
  return false;
}

void OsJackSession::CloseIdle(bool lostOnly) {
  std::vector<std::shared_ptr<OsJackSession>> idle;  // closed outside the lock
  {
    std::lock_guard<std::mutex> hold(gSessionsLock);
    auto& sessions = Sessions();
    for (auto it = sessions.begin(); it != sessions.end();) {
      if ((*it)->Gone() || (!lostOnly && it->use_count() == 1)) {
        idle.push_back(*it);
        it = sessions.erase(it);
      } else {
        ++it;
      }
    }
  }
}

std::atomic<uint64_t>& OsJackSession::Generation() {
  static std::atomic<uint64_t> generation{0};
  return generation;
}

OsJackSession::OsJackSession(jack_client_t* client)
    : client_(client), name_(jack_get_client_name(client)), generation_(Generation().load()) {
  jack_set_process_callback(client_, &OsJackSession::Process, this);
  jack_set_buffer_size_callback(client_, &OsJackSession::BufferSizeChanged, this);
  jack_set_sample_rate_callback(client_, &OsJackSession::SampleRateChanged, this);
  jack_set_port_registration_callback(client_, &OsJackSession::PortRegistered, this);
  jack_on_shutdown(client_, &OsJackSession::Shutdown, this);
  watcher_ = std::thread([this] { Watch(); });
}

OsJackSession::~OsJackSession() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    quit_ = true;
  }
  wake_.notify_all();
  watcher_.join();
  // A client whose server went away cannot be closed once libjack has opened
  // another one since (it crashes in the library): it is left as it is, and
  // so are the queues its callback might still read.
  if (gone_.load() && Generation().load() != generation_) return;
  // Closing deactivates first: no callback runs after it.
  jack_client_close(client_);
  for (jack_ringbuffer_t* q : queues_)
    if (q) jack_ringbuffer_free(q);
}

jack_port_t* OsJackSession::AudioPort(bool input, int channel) {
  const int limit = input ? kAudioPorts - kOutputPorts : kOutputPorts;
  if (channel < 0 || channel >= limit || gone_.load()) return nullptr;
  const int i = input ? kOutputPorts + channel : channel;
  if (jack_port_t* p = audio_[i].load()) return p;
  std::lock_guard<std::mutex> hold(requestLock_);
  // Another thread may have registered it while this one waited.
  if (jack_port_t* p = audio_[i].load()) return p;
  char name[32];
  PortName(input, channel, name);
  jack_port_t* p = jack_port_register(client_, name, JACK_DEFAULT_AUDIO_TYPE, input ? JackPortIsInput : JackPortIsOutput, 0);
  audio_[i].store(p);
  return p;
}

int OsJackSession::Connect(const char* from, const char* to) {
  std::lock_guard<std::mutex> hold(requestLock_);
  return jack_connect(client_, from, to);
}

int OsJackSession::Disconnect(const char* from, const char* to) {
  std::lock_guard<std::mutex> hold(requestLock_);
  return jack_disconnect(client_, from, to);
}

void OsJackSession::SetAudioPortUsed(bool input, int channel, bool used) {
  const int i = input ? kOutputPorts + channel : channel;
  if (i >= 0 && i < kAudioPorts) used_[i].store(used);
}

void OsJackSession::WaitForCycle() {
  // The cycle is short and never waits: a yield at a time until it is out.
  while (inCycle_.load() != 0 && !gone_.load()) std::this_thread::yield();
}

void OsJackSession::Attach(OsJackCycle* cycle) { cycle_.store(cycle); }

void OsJackSession::Detach(OsJackCycle* cycle) {
  OsJackCycle* expected = cycle;
  if (cycle_.compare_exchange_strong(expected, nullptr)) WaitForCycle();
}

jack_port_t* OsJackSession::RegisterMidiPort(bool output, int slot) {
  char name[32];
  const char* base = output ? "midi_out" : "midi_in";
  if (slot == 0)
    std::snprintf(name, sizeof name, "%s", base);
  else
    std::snprintf(name, sizeof name, "%s_%d", base, slot + 1);
  std::lock_guard<std::mutex> hold(requestLock_);
  return jack_port_register(client_, name, JACK_DEFAULT_MIDI_TYPE, output ? JackPortIsOutput : JackPortIsInput, 0);
}

int OsJackSession::TakeSlot(MidiSlots& taken, int first, int last) {
  std::lock_guard<std::mutex> hold(lock_);
  for (int i = first; i <= last; ++i)
    if (!taken[i]) {
      taken[i] = true;
      return i;
    }
  return -1;
}

void OsJackSession::NameSlot(MidiSlots* taken, MidiNames& names, int slot, const std::string& name) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (taken) taken->at(slot) = false;
    names[slot] = name;
    look_ = true;
  }
  wake_.notify_all();
}

std::string OsJackSession::ReleaseSlot(MidiSlots& taken, MidiNames& names, int slot) {
  std::lock_guard<std::mutex> hold(lock_);
  std::string name = names[slot];
  names[slot].clear();
  taken[slot] = false;
  return name;
}

jack_port_t* OsJackSession::MidiPort(int slot) {
  if (slot < 0 || slot >= kMidiInputs) return nullptr;
  if (jack_port_t* p = midi_[slot].load()) return p;
  jack_port_t* p = RegisterMidiPort(false, slot);
  midi_[slot].store(p);
  return p;
}

int OsJackSession::OpenMidiInput(OsJackMidiReader* reader, const std::string& source) {
  // No JACK call under lock_: JACK's notification thread takes it too.
  const int slot = TakeSlot(taken_);
  if (slot < 0) return -1;
  if (!MidiPort(slot)) {
    NameSlot(&taken_, sources_, slot, {});
    return -1;
  }
  readers_[slot].store(reader);
  NameSlot(nullptr, sources_, slot, source);
  return slot;
}

void OsJackSession::CloseMidiInput(int slot) {
  if (slot < 0 || slot >= kMidiInputs) return;
  readers_[slot].store(nullptr);
  WaitForCycle();
  const std::string source = ReleaseSlot(taken_, sources_, slot);
  // What the user connected by hand stays; only the named source goes.
  if (jack_port_t* p = midi_[slot].load(); p && !source.empty() && !gone_.load())
    Disconnect(source.c_str(), jack_port_name(p));
}

std::string OsJackSession::MidiInputName(int slot) const {
  if (slot < 0 || slot >= kMidiInputs) return {};
  jack_port_t* p = midi_[slot].load();
  return p ? jack_port_name(p) : std::string();
}

jack_port_t* OsJackSession::MidiOutPort(int slot) {
  if (slot < 0 || slot >= kMidiOutputs) return nullptr;
  if (jack_port_t* p = midiOut_[slot].load()) return p;
  if (!queues_[slot]) {
    queues_[slot] = jack_ringbuffer_create(kMidiOutputQueue);
    if (!queues_[slot]) return nullptr;
    jack_ringbuffer_mlock(queues_[slot]);
  }
  jack_port_t* p = RegisterMidiPort(true, slot);
  // The queue is there before the cycle can see the port.
  midiOut_[slot].store(p, std::memory_order_release);
  return p;
}

int OsJackSession::OpenMidiOutput(const std::string& destination) {
  // The first port is the program's own output, which the user connects
  // from outside; an output to a named destination has a port of its own.
  const int slot = destination.empty() ? TakeSlot(outTaken_, 0, 0) : TakeSlot(outTaken_, 1, kMidiOutputs - 1);
  if (slot < 0) return -1;
  if (gone_.load() || !MidiOutPort(slot)) {
    NameSlot(&outTaken_, destinations_, slot, {});
    return -1;
  }
  // No cycle reads a queue that is not sending: it is empty from here.
  jack_ringbuffer_reset(queues_[slot]);
  sending_[slot].store(true, std::memory_order_release);
  NameSlot(nullptr, destinations_, slot, destination);
  return slot;
}

void OsJackSession::CloseMidiOutput(int slot) {
  if (slot < 0 || slot >= kMidiOutputs) return;
  sending_[slot].store(false);
  WaitForCycle();
  const std::string destination = ReleaseSlot(outTaken_, destinations_, slot);
  if (jack_port_t* p = midiOut_[slot].load(); p && !destination.empty() && !gone_.load())
    Disconnect(jack_port_name(p), destination.c_str());
}

bool OsJackSession::QueueMidi(int slot, const uint8_t* data, size_t size) {
  if (slot < 0 || slot >= kMidiOutputs || !data || size == 0 || !sending_[slot].load(std::memory_order_acquire))
    return false;
  jack_ringbuffer_t* q = queues_[slot];
  const uint32_t length = static_cast<uint32_t>(size);
  if (size > kMidiOutputQueue || jack_ringbuffer_write_space(q) < sizeof length + size) return false;
  // The length goes in with the bytes: the cycle takes a message only whole.
  jack_ringbuffer_write(q, reinterpret_cast<const char*>(&length), sizeof length);
  jack_ringbuffer_write(q, reinterpret_cast<const char*>(data), size);
  return true;
}

bool OsJackSession::InMidiInputCycle() { return tInMidiInput; }

bool OsJackSession::InCycleThread() const {
  return cycleThread_.load(std::memory_order_relaxed) == static_cast<unsigned long>(pthread_self());
}

std::string OsJackSession::MidiOutputName(int slot) const {
  if (slot < 0 || slot >= kMidiOutputs) return {};
  jack_port_t* p = midiOut_[slot].load();
  return p ? jack_port_name(p) : std::string();
}

void OsJackSession::WriteMidiOutputs(jack_nframes_t frames) {
  for (int i = 0; i < kMidiOutputs; ++i) {
    jack_port_t* port = midiOut_[i].load(std::memory_order_acquire);
    if (!port) continue;
    // An output's buffer is cleared every cycle, or the server plays it again.
    void* buffer = jack_port_get_buffer(port, frames);
    jack_midi_clear_buffer(buffer);
    if (!sending_[i].load(std::memory_order_acquire)) continue;
    jack_ringbuffer_t* q = queues_[i];
    uint32_t length = 0;
    while (jack_ringbuffer_peek(q, reinterpret_cast<char*>(&length), sizeof length) == sizeof length &&
           jack_ringbuffer_read_space(q) >= sizeof length + length) {
      // All at the cycle's first frame, in the order they came; what this
      // cycle's buffer has no room for goes out in the next. A message no
      // buffer could ever hold is dropped rather than stopping the rest.
      jack_midi_data_t* at = jack_midi_event_reserve(buffer, 0, length);
      if (!at) {
        if (jack_midi_get_event_count(buffer) != 0) break;
        jack_ringbuffer_read_advance(q, sizeof length + length);
        continue;
      }
      jack_ringbuffer_read_advance(q, sizeof length);
      jack_ringbuffer_read(q, reinterpret_cast<char*>(at), length);
    }
  }
}

void OsJackSession::Watch() {
  std::unique_lock<std::mutex> hold(lock_);
  int refusals = 0;  // in a row; a port that never takes its partner is left to the next change
  while (!quit_) {
    wake_.wait(hold, [this] { return quit_ || look_; });
    // Each change is looked at twice, the second time a moment later: a busy
    // server may refuse a connection, or name a port to us only after it told
    // us the port is there.
    for (int pass = 0; !quit_; ++pass) {
      look_ = false;
      const std::array<std::string, kMidiInputs> wanted = sources_;
      const std::array<std::string, kMidiOutputs> destinations = destinations_;
      hold.unlock();
      const bool done = ConnectSources(wanted, destinations);
      hold.lock();
      refusals = done ? 0 : refusals + 1;
      if (look_ || (done ? pass > 0 : refusals > kRetries)) break;
      if (wake_.wait_for(hold, std::chrono::milliseconds(kRetryMs), [this] { return quit_ || look_; })) break;
    }
  }
}

bool OsJackSession::ConnectSources(const std::array<std::string, kMidiInputs>& wanted,
                                    const std::array<std::string, kMidiOutputs>& destinations) {
  if (gone_.load()) return true;
  // From their source to our input, from our output to its destination.
  auto link = [this](jack_port_t* ours, const std::string& theirs, bool input) {
    if (theirs.empty() || !ours) return true;
    if (!jack_port_by_name(client_, theirs.c_str()) || jack_port_connected_to(ours, theirs.c_str())) return true;
    const int refused = input ? Connect(theirs.c_str(), jack_port_name(ours)) : Connect(jack_port_name(ours), theirs.c_str());
    return refused == 0 || refused == EEXIST;
  };
  bool done = true;
  for (int i = 0; i < kMidiInputs; ++i) done = link(midi_[i].load(), wanted[i], true) && done;
  for (int i = 0; i < kMidiOutputs; ++i) done = link(midiOut_[i].load(), destinations[i], false) && done;
  return done;
}

int OsJackSession::Process(jack_nframes_t frames, void* p) {
  OsJackSession& self = *static_cast<OsJackSession*>(p);
  self.inCycle_.fetch_add(1);
  self.cycleThread_.store(static_cast<unsigned long>(pthread_self()), std::memory_order_relaxed);
  // Under ThreadSanitizer: the buffers of every port, as the server hands them
  // between this client's cycles and those of the clients connected to it.
  const auto handOver = [&](void (*step)(jack_port_t*, jack_nframes_t)) {
    for (auto& p : self.midi_) step(p.load(std::memory_order_acquire), frames);
    for (auto& p : self.midiOut_) step(p.load(std::memory_order_acquire), frames);
    for (auto& p : self.audio_) step(p.load(std::memory_order_acquire), frames);
  };
  if constexpr (OsJackHandOver::kSeen) handOver(&OsJackHandOver::TakeOver);
  // MIDI first: what came in this cycle reaches the engine before it renders.
  bool timed = false;
  jack_nframes_t first = 0;
  tInMidiInput = true;
  for (int i = 0; i < kMidiInputs; ++i) {
    jack_port_t* port = self.midi_[i].load(std::memory_order_acquire);
    OsJackMidiReader* reader = port ? self.readers_[i].load() : nullptr;
    if (!reader) continue;
    void* buffer = jack_port_get_buffer(port, frames);
    const uint32_t n = jack_midi_get_event_count(buffer);
    for (uint32_t e = 0; e < n; ++e) {
      jack_midi_event_t ev;
      if (jack_midi_event_get(&ev, buffer, e) != 0 || ev.size == 0) continue;
      if (!timed) {
        first = jack_last_frame_time(self.client_);
        timed = true;
      }
      reader->OnJackMidi(ev.buffer, ev.size, jack_frames_to_time(self.client_, first + ev.time));
    }
  }
  tInMidiInput = false;
  self.WriteMidiOutputs(frames);
  OsJackCycle* cycle = self.cycle_.load();
  for (int i = 0; i < kOutputPorts; ++i) {
    jack_port_t* port = self.audio_[i].load(std::memory_order_acquire);
    if (port && (!cycle || !self.used_[i].load()))
      std::memset(jack_port_get_buffer(port, frames), 0, frames * sizeof(float));
  }
  if (cycle) cycle->Cycle(frames);
  if constexpr (OsJackHandOver::kSeen) handOver(&OsJackHandOver::HandOn);
  self.inCycle_.fetch_sub(1);
  return 0;
}

int OsJackSession::BufferSizeChanged(jack_nframes_t frames, void* p) {
  auto& self = *static_cast<OsJackSession*>(p);
  if (OsJackCycle* c = self.cycle_.load()) c->BufferSize(frames);
  return 0;
}

int OsJackSession::SampleRateChanged(jack_nframes_t rate, void* p) {
  auto& self = *static_cast<OsJackSession*>(p);
  if (OsJackCycle* c = self.cycle_.load()) c->SampleRate(rate);
  return 0;
}

void OsJackSession::Shutdown(void* p) {
  auto& self = *static_cast<OsJackSession*>(p);
  self.gone_.store(true);
  if (OsJackCycle* c = self.cycle_.load()) c->ServerShutdown();
}

void OsJackSession::PortRegistered(jack_port_id_t, int registered, void* p) {
  auto& self = *static_cast<OsJackSession*>(p);
  if (!registered) return;
  {
    std::lock_guard<std::mutex> hold(self.lock_);
    self.look_ = true;
  }
  self.wake_.notify_all();
}
