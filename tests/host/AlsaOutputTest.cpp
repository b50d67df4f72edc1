#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "engine/core/CorvelCreator.h"
#include "host/audio/CorvelDirectSound.h"
#include "host/hub/CorvelNexus.h"
#include "os/OsAlsaOutput.h"
#include "os/OsRealtime.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"
#include "support/TestDirs.h"
#include "support/TestRegistry.h"
#include "tests/host/TestEngines.h"

namespace {
constexpr int kRate = 48000;
constexpr int kBlock = 128;
constexpr size_t kSegmentBytes = kBlock * 4;

std::string FilePcm(const std::filesystem::path& p) { return "file:FILE=" + p.string() + ",FORMAT=raw"; }

std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The bytes an offline render of block b gives.
std::vector<uint8_t> OfflineSegment(long b) {
  std::vector<uint8_t> out(kSegmentBytes);
  for (int i = 0; i < kBlock; ++i)
    for (int side = 0; side < 2; ++side) {
      const int16_t v = CorvelFloatTo16(CountingEngine<CCorvelEngine>::Value(b * kBlock + i, side));
      out[4 * i + 2 * side] = static_cast<uint8_t>(v & 0xFF);
      out[4 * i + 2 * side + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
  return out;
}

void SetSetting(const std::u16string& name, const std::u16string& value) {
  OsRegistryKey key;
  ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true), kOsRegOk);
  ASSERT_EQ(key.SetString(name, value), kOsRegOk);
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A clock that moves only when the play buffer's writer sleeps on it.
struct SleepClock {
  std::atomic<uint64_t> now{uint64_t{1000000000}};
  static uint64_t Read(void* self) { return static_cast<SleepClock*>(self)->now.load(); }
  static void Wait(uint64_t microseconds, void* self) { static_cast<SleepClock*>(self)->now.fetch_add(microseconds); }
};
}  // namespace

TEST(AlsaOutput, CapturedBytesMatchAnOfflineRenderSegmentBySegment) {
  CreateEngineCreator(kRate, kBlock);
  TempDir dir;
  const auto file = dir.path() / "out.raw";
  CountingEngine<CCorvelEngine> engine(kRate, kBlock, 0);
  // Enough captured to compare: the ring of silence that goes out first, then
  // rendered segments. The deadline only ends a writer that is stuck; a
  // starved one gets there late.
  const uintmax_t wanted = (CCorvelDirectSound::kSegments + 48) * kSegmentBytes;
  const auto t0 = std::chrono::steady_clock::now();
  bool captured = false;
  {
    CCorvelDirectSound ds(nullptr, &engine, kRate, kBlock, CorvelCreateAlsaDsBuffer(FilePcm(file)));
    ASSERT_TRUE(ds.Open());
    const auto deadline = t0 + std::chrono::seconds(60);
    while (!captured && std::chrono::steady_clock::now() < deadline) {
      std::error_code error;
      const uintmax_t size = std::filesystem::file_size(file, error);
      captured = !error && size >= wanted;
      if (!captured) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Timed once the writer has stopped, so that all it played lies inside.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_TRUE(captured) << "the writer stopped playing";
  const std::vector<uint8_t> bytes = ReadAll(file);
  // Paced at the sample rate: never ahead of the clock by more than the
  // device's buffer, however long the machine kept it from running. That it
  // keeps up with the rate, the writer shows on a clock of its own, which a
  // starved thread does not make late (TheWriterKeepsTheDeviceBufferAheadOfTheClockAndNoMore).
  const double played = bytes.size() / 4.0 / kRate;
  EXPECT_LT(played, seconds + 0.05);

  const size_t segments = bytes.size() / kSegmentBytes;
  ASSERT_GT(segments, 40u);
  // A whole ring of silence goes out before the first rendered segment comes round.
  size_t first = 0;
  while (first < segments &&
         std::all_of(bytes.begin() + static_cast<long>(first * kSegmentBytes),
                     bytes.begin() + static_cast<long>((first + 1) * kSegmentBytes), [](uint8_t b) { return b == 0; }))
    ++first;
  EXPECT_EQ(first, static_cast<size_t>(CCorvelDirectSound::kSegments));
  for (size_t s = first; s < segments; ++s) {
    const std::vector<uint8_t> got(bytes.begin() + static_cast<long>(s * kSegmentBytes),
                                   bytes.begin() + static_cast<long>((s + 1) * kSegmentBytes));
    ASSERT_EQ(got, OfflineSegment(static_cast<long>(s - first))) << "segment " << s;
  }
}

// The play buffer's writer on a device that never blocks (ALSA's null
// plugin) keeps the device's buffer ahead of the clock and no more: it plays
// at the sample rate, neither racing ahead nor falling behind. The writer runs
// on the test's clock, which moves only when the writer sleeps, so its pace
// shows exactly however the machine schedules the thread.
TEST(AlsaOutput, TheWriterKeepsTheDeviceBufferAheadOfTheClockAndNoMore) {
  constexpr uint32_t kPeriod = kBlock;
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

TEST(AlsaOutput, HubPlaysThroughTheNamedDeviceAndReportsAMissingOne) {
  TestRegistry registry;
  TempDir dir;
  struct Case {
    std::string device;
    int result;
  } cases[] = {{FilePcm(dir.path() / "hub.raw"), 0}, {"tarrow_no_such_pcm", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    SetSetting(u"ALSA Device", Wide(c.device));
    EXPECT_EQ(CorvelDirectSoundDevice(), c.device);
    CorvelNexus hub;
    AudioStartSettings s;
    s.audioType = kCorvelAudioDirectSound;
    s.sampleRate = kRate;
    s.bufferSize = kBlock;
    const size_t lockedBefore = OsLockedRealtimeBytes();
    EXPECT_EQ(hub.Start(s), c.result);
    ASSERT_NE(hub.Engine(), nullptr);
    // Only an engine a device plays locks its memory (where the limit lets it).
    if (c.result != 0) EXPECT_EQ(OsLockedRealtimeBytes(), lockedBefore) << "an engine no device plays";
    std::u16string name;
    bool active = true;
    EXPECT_TRUE(hub.GetOutputName(0, &name, &active));
    EXPECT_EQ(name, u"ALSA");  // the output the settings store as "DirectSound"
    hub.Stop();
    EXPECT_TRUE(hub.GetOutputName(3, &name, &active));
    EXPECT_EQ(name, u"Bus 4");
    EXPECT_FALSE(active);
  }
}
