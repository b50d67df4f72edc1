#pragma once
// The fallback audio output: the engine's main stereo bus as 16-bit PCM in a
// looping play buffer of 16 segments, one engine block each. A 1 ms periodic
// tick renders a block into every segment the play cursor has left; it is the
// audio thread of this output. The object's own thread only waits for the
// output to stop.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "os/OsEvent.h"
#include "os/OsPeriodicTimer.h"
#include "os/OsThread.h"

class CCorvelEngine;

struct CorvelDsSegment {
  uint32_t start = 0;  // bytes
  uint32_t size = 0;   // bytes
};

// The play buffer as this output uses it; the ALSA one stands behind it in the
// program, fakes in tests.
class CCorvelDsBuffer {
 public:
  virtual ~CCorvelDsBuffer() = default;
  // 16-bit stereo at rate; periodFrames is the device's step through the ring.
  virtual bool Create(int rate, uint32_t bytes, uint32_t periodFrames) = 0;
  virtual void GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
  virtual bool Lock(uint32_t offset, uint32_t bytes, void** region, uint32_t* regionBytes) = 0;
  virtual void Unlock() = 0;
  virtual bool Play() = 0;
  virtual void Stop() = 0;
  virtual void SetStopNotification(OsEvent* event) = 0;
};

// The ALSA play buffer of os/OsAlsaOutput.h on the named PCM.
std::unique_ptr<CCorvelDsBuffer> CorvelCreateAlsaDsBuffer(const std::string& device);

// The PCM the output opens: "default" unless the setting "ALSA Device" names another.
std::string CorvelDirectSoundDevice();

// Segment i of a ring of count segments of blockFrames 16-bit stereo frames.
CorvelDsSegment CorvelDsSegmentAt(int i, uint32_t blockFrames);
// Whether a segment [start, end) may be written with the cursors where they
// are: not while the write or play cursor lies in it, and only outside the
// stretch the device is about to take.
bool CorvelDsSegmentFree(const CorvelDsSegment& s, uint32_t play, uint32_t write);
// One sample as 16 bits: below -1 and NaN give -32768, +1 and above 32767,
// otherwise x * 32767 towards zero.
int16_t CorvelFloatTo16(float x);

class CCorvelDirectSound {
 public:
  static constexpr int kSegments = 16;
  static constexpr const char* kThreadName = "DirectSound::FillThreadGlue";
  static constexpr const char* kTickThreadName = "DirectSound::TimerProc";

  // buffer: the play buffer to use; none makes the ALSA one on CorvelDirectSoundDevice().
  CCorvelDirectSound(void* window, CCorvelEngine* engine, int sampleRate, int blockFrames,
                     std::unique_ptr<CCorvelDsBuffer> buffer = nullptr);
  virtual ~CCorvelDirectSound();
  CCorvelDirectSound(const CCorvelDirectSound&) = delete;
  CCorvelDirectSound& operator=(const CCorvelDirectSound&) = delete;

  // Sets the output up and starts playback; false at the first step that fails.
  bool Open();

  static uint32_t FillThreadGlue(CCorvelDirectSound* self);
  static void TimerProc(void* self);
  // Fills the free segments from the next one on; returns how many it filled.
  int ServiceSegments();
  void FillSegment(int segment);

  int NextSegment() const { return next_; }
  const CorvelDsSegment& Segment(int i) const { return segments_[i]; }
  uint32_t BufferBytes() const { return static_cast<uint32_t>(blockFrames_) * 4 * kSegments; }
  bool TimerRunning() const { return timer_.Running(); }

 private:
  void* window_;
  CCorvelEngine* engine_;
  int sampleRate_;
  int blockFrames_;
  std::unique_ptr<CCorvelDsBuffer> buffer_;
  CorvelDsSegment segments_[kSegments];
  OsEvent stopEvent_{true, false};
  OsEvent doneEvent_{true, false};
  std::unique_ptr<OsThread> fillThread_;
  int next_ = 0;
  int checkCount_ = kSegments;
  OsPeriodicTimer timer_;
  bool timerSet_ = false;
};
