#pragma once
// A looping play buffer in the shape of a DirectSound secondary buffer, over
// an ALSA PCM: the caller fills regions of a ring of 16-bit stereo frames
// between the cursors, and a writer thread hands the ring to the device one
// period at a time, from the play cursor on.
//
// Cursors are byte offsets into the ring. The play cursor is the first byte the
// writer has not taken yet; the write cursor lies one period beyond it: the
// bytes from the play cursor up to the write cursor are being taken now and
// must not be written. Everything else may be written while playing.
//
// The writer keeps at most the device's buffer ahead of the clock, so devices
// that never block (ALSA's null and file plugins) play at the sample rate too.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "os/OsThread.h"

class OsEvent;

class OsPlayBuffer {
 public:
  enum Result : int {
    kOk = 0,
    kDeviceFailed = 1,  // the PCM did not open
    kFormatFailed = 2,  // it refused 16-bit stereo at the rate or the period
    kBadArgument = 3,
    kNotCreated = 4,
    kThreadFailed = 5,
  };
  static constexpr int kBytesPerFrame = 4;

  OsPlayBuffer() = default;
  ~OsPlayBuffer();
  OsPlayBuffer(const OsPlayBuffer&) = delete;
  OsPlayBuffer& operator=(const OsPlayBuffer&) = delete;

  // Opens the device (an ALSA PCM name such as "default", "null" or
  // "file:FILE=/tmp/x.raw,FORMAT=raw") for 16-bit stereo at rate. The ring holds
  // bufferBytes (a whole number of periods); the writer takes periodFrames at a
  // time. The ring starts silent.
  int Create(const std::string& device, int rate, uint32_t bufferBytes, uint32_t periodFrames);
  const std::string& ErrorText() const { return error_; }

  void GetCurrentPosition(uint32_t* play, uint32_t* write) const;
  // One or two regions (the second when the range wraps); false outside the ring.
  bool Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
            uint32_t* secondBytes);
  // Publishes what was written since Lock to the writer thread.
  void Unlock();

  // Starts the writer (looping); a second Play while playing does nothing.
  int Play();
  // Ends the writer; the stop notification is set once it has stopped.
  void Stop();
  bool IsPlaying() const { return playing_.load(std::memory_order_acquire); }
  // Set when the writer stops (the position-notify entry at the stop offset).
  void SetStopNotification(OsEvent* event) { stopEvent_ = event; }

  uint32_t BufferBytes() const { return static_cast<uint32_t>(ring_.size()); }
  uint32_t PeriodFrames() const { return periodFrames_; }
  // The frames the device itself buffers, as it granted them at Create.
  uint64_t DeviceBufferFrames() const { return deviceBufferFrames_; }
  uint64_t FramesWritten() const { return framesWritten_.load(std::memory_order_relaxed); }
  // Test seam: the clock the writer keeps its schedule by (microseconds) and
  // the wait it sleeps with, so that a test runs the schedule on a clock of
  // its own and sees the pace whatever the machine's load. Null: the
  // monotonic clock and a sleep. Set before Play.
  using WriterClock = uint64_t (*)(void* context);
  using WriterWait = void (*)(uint64_t microseconds, void* context);
  void SetWriterClockForTests(WriterClock clock, WriterWait wait, void* context) {
    clock_ = clock;
    wait_ = wait;
    clockContext_ = context;
  }

 private:
  void WriterLoop();
  bool WriteToDevice(const int16_t* frames, uint32_t count);

  void* pcm_ = nullptr;  // snd_pcm_t
  int rate_ = 0;
  uint32_t periodFrames_ = 0;
  uint64_t deviceBufferFrames_ = 0;
  std::vector<uint8_t> ring_;
  std::vector<int16_t> period_;
  std::atomic<uint32_t> play_{0};
  std::atomic<uint32_t> published_{0};
  std::atomic<bool> playing_{false};
  std::atomic<bool> quit_{false};
  std::atomic<uint64_t> framesWritten_{0};
  WriterClock clock_ = nullptr;
  WriterWait wait_ = nullptr;
  void* clockContext_ = nullptr;
  OsEvent* stopEvent_ = nullptr;
  std::unique_ptr<OsThread> writer_;
  std::string error_;
};
