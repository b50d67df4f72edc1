#pragma once
// The process's one JACK client per name: the audio driver and the MIDI
// inputs share it, so that the server wakes one client of this program in
// each cycle. It is opened and activated once and stays while the server
// runs: its ports are registered once and kept, so that connections made to
// them the moment they appear stay, also while a driver is closed and opened
// again. A MIDI input port is there from the client's start, whether or not
// a source is named or present; a named source is connected whenever it
// appears. MIDI outputs are ports of the same client, written in the process
// cycle from a queue each sender fills without a lock: the first is there
// from the start for the user to connect, the others are made for a named
// destination and connected to it whenever it appears.
#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Called in the process cycle (the audio thread): no allocation, no lock.
class OsJackMidiReader {
 public:
  virtual ~OsJackMidiReader() = default;
  // One JACK MIDI event; microseconds on JACK's clock.
  virtual void OnJackMidi(const uint8_t* data, size_t size, uint64_t micros) = 0;
};

// Called in the process cycle while attached.
class OsJackCycle {
 public:
  virtual ~OsJackCycle() = default;
  virtual void Cycle(uint32_t frames) = 0;
  // On JACK's own threads: the buffer size changed, the rate changed, the server shut the client down.
  virtual void BufferSize(uint32_t frames) = 0;
  virtual void SampleRate(uint32_t rate) = 0;
  virtual void ServerShutdown() = 0;
};

class OsJackSession {
 public:
  static constexpr int kMidiInputs = 4;
  static constexpr int kMidiOutputs = 4;
  // Bytes each output's queue holds: a large system-exclusive message and
  // what follows it.
  static constexpr size_t kMidiOutputQueue = 1 << 18;
  static constexpr int kAudioPorts = 80;  // outputs, then inputs
  static constexpr int kOutputPorts = 64;

  // The client of this name on the server that answers now; a client whose
  // server went away is replaced. Null without a server.
  static std::shared_ptr<OsJackSession> Get(const std::string& name);
  // The client of this name already open on the server the process points
  // at now, whose server is still there; null otherwise (none is opened).
  static std::shared_ptr<OsJackSession> Find(const std::string& name);
  // Whether any client of the process is open on that server and not lost:
  // then the server runs, and no client need be opened to ask.
  static bool AnyOpen();
  // Closes the clients whose server went away, and unless lostOnly the
  // clients nobody holds (their ports go with them).
  static void CloseIdle(bool lostOnly = false);

  ~OsJackSession();
  OsJackSession(const OsJackSession&) = delete;
  OsJackSession& operator=(const OsJackSession&) = delete;

  jack_client_t* Client() const { return client_; }
  const std::string& Name() const { return name_; }
  bool Gone() const { return gone_.load(); }

  // The port of an audio channel, registered at the first call and kept;
  // in use while its user says so (unused outputs play silence).
  jack_port_t* AudioPort(bool input, int channel);
  void SetAudioPortUsed(bool input, int channel, bool used);
  // Connect and disconnect two ports by their full names, as jack_connect
  // and jack_disconnect return. Every request this client makes of its
  // server goes through here or the session's own port calls: libjack has
  // one request channel per client and answers two threads that ask at once
  // with each other's replies.
  int Connect(const char* from, const char* to);
  int Disconnect(const char* from, const char* to);
  // The process cycles go to this one; detaching returns once no cycle runs in it.
  void Attach(OsJackCycle* cycle);
  void Detach(OsJackCycle* cycle);

  // A MIDI input port for this reader, fed from the named source (none:
  // empty) now and whenever it appears. -1 when no port could be made.
  int OpenMidiInput(OsJackMidiReader* reader, const std::string& source);
  // Returns once no cycle feeds the reader; the port stays for the next.
  void CloseMidiInput(int slot);
  // The full name of a MIDI input port ("Tarrow:midi_in"), empty when it has none.
  std::string MidiInputName(int slot) const;

  // A MIDI output port that plays to the named destination, connected now
  // and whenever it appears; without a destination, the first port
  // ("Tarrow:midi_out"), there from the client's start, which plays to
  // whatever is connected to it. -1 when no port could be made.
  int OpenMidiOutput(const std::string& destination);
  // Returns once no cycle reads the slot's queue; what was queued and not
  // played yet is dropped. The port stays for the next.
  void CloseMidiOutput(int slot);
  // One whole message for the output's next cycles, in order; one sender at
  // a time per slot. No lock and no allocation, so the process cycle may
  // send too. False while the queue has no room for it (or the slot is not open).
  bool QueueMidi(int slot, const uint8_t* data, size_t size);
  // Whether the calling thread runs this client's process cycle.
  bool InCycleThread() const;
  // Whether the calling thread is handing a client's MIDI input to its
  // readers now: a process cycle, which may never wait. One client's cycle
  // at a time does, so what it writes has one writer.
  static bool InMidiInputCycle();
  std::string MidiOutputName(int slot) const;

 private:
  explicit OsJackSession(jack_client_t* client);
  static std::atomic<uint64_t>& Generation();
  static int Process(jack_nframes_t frames, void* self);
  static int BufferSizeChanged(jack_nframes_t frames, void* self);
  static int SampleRateChanged(jack_nframes_t rate, void* self);
  static void Shutdown(void* self);
  static void PortRegistered(jack_port_id_t, int registered, void* self);
  static_assert(kMidiInputs == kMidiOutputs, "the slots of both kinds are kept alike");
  using MidiSlots = std::array<bool, kMidiInputs>;
  using MidiNames = std::array<std::string, kMidiInputs>;
  jack_port_t* RegisterMidiPort(bool output, int slot);
  // A free slot of first..last, taken; -1 when all are.
  int TakeSlot(MidiSlots& taken, int first = 0, int last = kMidiInputs - 1);
  // The port a slot connects to (taken: the slot is given back), for the watcher.
  void NameSlot(MidiSlots* taken, MidiNames& names, int slot, const std::string& name);
  // Gives the slot back; the name it connected to.
  std::string ReleaseSlot(MidiSlots& taken, MidiNames& names, int slot);
  jack_port_t* MidiPort(int slot);
  jack_port_t* MidiOutPort(int slot);
  void WriteMidiOutputs(jack_nframes_t frames);
  void WaitForCycle();
  void Watch();
  // False when the server refused a connection it was asked for (it may be
  // too busy to answer in time): the watcher asks again a moment later.
  bool ConnectSources(const std::array<std::string, kMidiInputs>& wanted,
                      const std::array<std::string, kMidiOutputs>& destinations);

  jack_client_t* client_;
  std::string name_, requested_;
  uint64_t generation_;  // the clients opened in the process until this one
  std::atomic<bool> gone_{false};
  std::atomic<int> inCycle_{0};
  std::atomic<OsJackCycle*> cycle_{nullptr};
  std::array<std::atomic<jack_port_t*>, kAudioPorts> audio_{};
  std::array<std::atomic<bool>, kAudioPorts> used_{};
  std::array<std::atomic<jack_port_t*>, kMidiInputs> midi_{};
  std::array<std::atomic<OsJackMidiReader*>, kMidiInputs> readers_{};
  std::array<std::atomic<jack_port_t*>, kMidiOutputs> midiOut_{};
  std::array<jack_ringbuffer_t*, kMidiOutputs> queues_{};  // made with the port, kept
  std::array<std::atomic<bool>, kMidiOutputs> sending_{};
  std::atomic<unsigned long> cycleThread_{0};
  // Held for each request of the server (port registration, connections).
  std::mutex requestLock_;
  // The sources to connect, and the thread that connects them as they appear:
  // JACK's callbacks may not connect ports themselves.
  std::mutex lock_;
  std::condition_variable wake_;
  std::array<std::string, kMidiInputs> sources_;
  std::array<bool, kMidiInputs> taken_{};
  std::array<std::string, kMidiOutputs> destinations_;
  std::array<bool, kMidiOutputs> outTaken_{};
  bool look_ = false, quit_ = false;
  static constexpr int kRetryMs = 200, kRetries = 25;
  std::thread watcher_;
};
