#pragma once
// A JACK client of a test that keeps what reaches its MIDI input: each
// event's size and its first three bytes, in a fixed array, as its process
// callback must not allocate. Named by a prefix and the process id.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "os/OsJackHandOver.h"

namespace jack_midi {
// Waits for an outcome rather than a fixed time: a loaded machine may take
// many times as long as an idle one. False when it never came.
template <class Done>
bool WaitFor(Done done, int seconds = 20) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class MidiRecorder {
 public:
  explicit MidiRecorder(const std::string& prefix)
      : client_(jack_client_open((prefix + std::to_string(getpid())).c_str(), JackNoStartServer, nullptr)) {
    if (!client_) return;
    in_ = jack_port_register(client_, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, &MidiRecorder::Process, this);
  }
  // The client closes first, so that its callback stops before the arrays go.
  ~MidiRecorder() {
    if (client_) jack_client_close(client_);
  }
  MidiRecorder(const MidiRecorder&) = delete;
  MidiRecorder& operator=(const MidiRecorder&) = delete;

  bool Ok() const { return client_ && in_; }
  bool Activate() { return jack_activate(client_) == 0; }
  std::string PortName() const { return jack_port_name(in_); }
  // Events written before the server runs a new connection are lost: the
  // connection, then two whole cycles.
  bool WaitConnected() {
    if (!WaitFor([this] { return jack_port_connected(in_) > 0; })) return false;
    const int from = cycles_.load();
    return WaitFor([&] { return cycles_.load() >= from + 2; });
  }
  int Count() const { return std::min(count_.load(), kMax); }
  std::vector<uint32_t> Sizes() const { return std::vector<uint32_t>(sizes_, sizes_ + Count()); }
  // The first three bytes of each event, the first in the lowest byte.
  std::vector<uint32_t> Events() const { return std::vector<uint32_t>(events_, events_ + Count()); }

 private:
  static constexpr int kMax = 4096;
  static int Process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<MidiRecorder*>(arg);
    const OsJackHandOver handOver(frames, {self->in_});
    self->cycles_.fetch_add(1);
    void* buffer = jack_port_get_buffer(self->in_, frames);
    const uint32_t events = jack_midi_get_event_count(buffer);
    for (uint32_t i = 0; i < events; ++i) {
      jack_midi_event_t e;
      if (jack_midi_event_get(&e, buffer, i) != 0) continue;
      const int at = self->count_.load();
      if (at < kMax) {
        self->sizes_[at] = static_cast<uint32_t>(e.size);
        uint32_t packed = 0;
        for (size_t b = 0; b < e.size && b < 3; ++b) packed |= static_cast<uint32_t>(e.buffer[b]) << (8 * b);
        self->events_[at] = packed;
      }
      self->count_.store(at + 1);
    }
    return 0;
  }
  jack_client_t* client_;
  jack_port_t* in_ = nullptr;
  uint32_t sizes_[kMax] = {};
  uint32_t events_[kMax] = {};
  std::atomic<int> count_{0};
  std::atomic<int> cycles_{0};
};
}  // namespace jack_midi
