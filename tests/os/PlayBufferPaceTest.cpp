// The play buffer's writer on a device that never blocks (ALSA's null
// plugin) keeps the device's buffer ahead of the clock and no more: it plays
// at the sample rate, neither racing ahead nor falling behind. The writer runs
// on the test's clock, which moves only when the writer sleeps, so its pace
// shows exactly however the machine schedules the thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "os/OsAlsaOutput.h"

namespace {

struct SleepClock {
  std::atomic<uint64_t> now{uint64_t{1000000000}};
  static uint64_t Read(void* self) { return static_cast<SleepClock*>(self)->now.load(); }
  static void Wait(uint64_t microseconds, void* self) { static_cast<SleepClock*>(self)->now.fetch_add(microseconds); }
};

TEST(PlayBufferPace, TheWriterKeepsTheDeviceBufferAheadOfTheClockAndNoMore) {
  constexpr int kRate = 48000;
  constexpr uint32_t kPeriod = 128;
  OsPlayBuffer pcm;
  SleepClock clock;
  const uint64_t start = clock.now.load();
  pcm.SetWriterClockForTests(&SleepClock::Read, &SleepClock::Wait, &clock);
  ASSERT_EQ(pcm.Create("null", kRate, kPeriod * OsPlayBuffer::kBytesPerFrame * 16, kPeriod), OsPlayBuffer::kOk)
      << pcm.ErrorText();
  ASSERT_EQ(pcm.Play(), OsPlayBuffer::kOk);
  // Ten seconds on the writer's clock; the deadline only ends a stuck writer.
  const uint64_t wanted = 10 * kRate;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (pcm.FramesWritten() < wanted && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  pcm.Stop();
  const uint64_t frames = pcm.FramesWritten();
  ASSERT_GE(frames, wanted) << "the writer stopped playing";
  // Each period goes out once the clock is due for it: the device's buffer
  // and the period just written are ahead of the clock, to a frame.
  const double clockFrames = static_cast<double>(clock.now.load() - start) * kRate / 1e6;
  EXPECT_NEAR(static_cast<double>(frames) - clockFrames, static_cast<double>(pcm.DeviceBufferFrames() + kPeriod), 1.0)
      << frames << " frames written in " << clockFrames << " frames' time";
}

}  // namespace
