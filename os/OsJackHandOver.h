#pragma once
// A port's buffer passes from the cycle of the client that writes it to the
// cycles of the clients that read it, and back to the writer's next cycle, in
// the order the server keeps through libjack's own semaphores. libjack is
// built without ThreadSanitizer, which therefore sees the bytes cross threads
// with nothing between. In a ThreadSanitizer build a process callback shows
// it the server's order: it takes each buffer it touches over at its start
// (TakeOver) and hands it on at its end (HandOn), or holds an OsJackHandOver
// for its ports. Other builds compile all of it away.
#include <jack/jack.h>

#include <cstddef>
#include <initializer_list>

#if defined(__SANITIZE_THREAD__)
#define OS_JACK_HAND_OVER_SEEN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OS_JACK_HAND_OVER_SEEN 1
#endif
#endif

#ifdef OS_JACK_HAND_OVER_SEEN
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

class OsJackHandOver {
 public:
#ifdef OS_JACK_HAND_OVER_SEEN
  static constexpr bool kSeen = true;
#else
  static constexpr bool kSeen = false;
#endif
  static constexpr int kMaxPorts = 8;

  static void TakeOver([[maybe_unused]] jack_port_t* port, [[maybe_unused]] jack_nframes_t frames) {
#ifdef OS_JACK_HAND_OVER_SEEN
    if (port) __tsan_acquire(jack_port_get_buffer(port, frames));
#endif
  }
  static void HandOn([[maybe_unused]] jack_port_t* port, [[maybe_unused]] jack_nframes_t frames) {
#ifdef OS_JACK_HAND_OVER_SEEN
    if (port) __tsan_release(jack_port_get_buffer(port, frames));
#endif
  }

  // For the length of one process callback, up to kMaxPorts ports.
  OsJackHandOver(jack_nframes_t frames, std::initializer_list<jack_port_t*> ports) : frames_(frames) {
    if constexpr (kSeen) {
      for (jack_port_t* p : ports) {
        if (count_ == kMaxPorts) break;
        ports_[count_++] = p;
        TakeOver(p, frames_);
      }
    }
  }
  ~OsJackHandOver() {
    for (int i = 0; i < count_; ++i) HandOn(ports_[i], frames_);
  }
  OsJackHandOver(const OsJackHandOver&) = delete;
  OsJackHandOver& operator=(const OsJackHandOver&) = delete;

 private:
  jack_nframes_t frames_;
  jack_port_t* ports_[kMaxPorts] = {};
  int count_ = 0;
};
