// A soak of the engine's threads, run by hand: an audio thread rendering at the
// block's pace with three render workers, eight presets of two filtered voices
// over four disk-streamed samples with about 240 notes held, MIDI from a thread
// of its own, and from a third thread the edits the user interface makes
// (master volume, part volume and pan, preset cutoff refreshes, program
// changes). At the end it reports the blocks that took more than twice the
// block's duration, the waits of the audio thread and the workers on a lock
// another thread held, the fetches given up for a busy lock, the streamer's
// misses and the output's peak.
//
//   soak [seconds, default 600]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/CorvelBuffer.h"
#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelMidi.h"
#include "engine/voice/CorvelModelBank.h"
#include "model/CorvelParamIds.h"
#include "model/CorvelPreset.h"
#include "model/CorvelVoice.h"
#include "os/OsLock.h"
#include "os/OsThread.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelList.h"
#include "platform/CorvelPCFile.h"
#include "platform/CorvelPCPlatform.h"
#include "samples/CorvelPCSampleStreamer.h"
#include "samples/CorvelStreamSample.h"
#include "samples/CvSampleStreamManager.h"

namespace {

namespace Pid = CorvelParamId;

constexpr int kRate = 44100;
constexpr int kBlock = 128;
constexpr int kPresets = 8;
constexpr int kSamples = 4;
constexpr int kWorkers = 3;
constexpr int kHeldNotes = 240;
constexpr int32_t kFrames = 10 * kRate;
constexpr int64_t kBodyAt = 108;  // where a pool file puts its sample body

class SampleList : public CCorvelList {
 public:
  CCorvelObject* CreateItem() override { return nullptr; }
  CCorvelObject* CloneItem(CCorvelObject*) override { return nullptr; }
};

class Streamer : public CCorvelEngineStreamer {
 public:
  explicit Streamer(CCorvelPCSampleStreamer* s) : s_(s) {}
  void Wake() override { s_->Wake(); }
  void ServeNow() override { s_->ServeNow(1); }

 private:
  CCorvelPCSampleStreamer* s_;
};

// A ten-second stereo sample written as a pool file's sample body.
void WriteSample(const std::filesystem::path& path, int n) {
  CCorvelSample s;
  s.width = 2;
  s.frameCount = kFrames;
  s.bytesPerChannel = 2 * kFrames;
  s.channelFlags = kCvChannelStereo;
  s.rate = kRate;
  s.AllocateFrameBlocks(nullptr);
  const double w = 2 * M_PI * (110.0 * (n + 1)) / kRate;
  for (int c = 0; c < 2; ++c)
    for (int32_t f = 0; f < kFrames; ++f) s.SetShortFrame(c, f, static_cast<int16_t>(6000 * std::sin(w * f + c)));
  s.SetLoop(kFrames / 4, kFrames - 1);
  s.loopMode = 1;
  CCorvelFileStream out(new CCorvelPCFile(path), true, kCorvelOpenWrite);
  const std::vector<uint8_t> pad(kBodyAt, 0);
  out.Write(pad.data(), kBodyAt);
  s.Write(&out, kCvTagOwnSample, 0);
}

struct Totals {
  int64_t blocks = 0, long_blocks = 0;
  double worst_us = 0, total_us = 0;
  float peak = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 600.0;
  if (!(seconds > 0)) {
    std::fprintf(stderr, "usage: soak [seconds]\n");
    return 2;
  }
  CCorvelPCPlatform::EnsureCreated();
  const char* base = std::getenv("TARROW_TEST_TMP");
  const std::filesystem::path folder =
      std::filesystem::path(base && *base ? base : std::filesystem::temp_directory_path().string()) /
      ("soak-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(folder);

  CCvSampleStreamManager manager(CCvSampleStreamManager::kMinPreloadFrames);
  CCorvelPCSampleStreamer streamer;
  Streamer link(&streamer);
  CCorvelPresetList presets;
  SampleList samples;
  for (int i = 0; i < kSamples; ++i) {
    const std::filesystem::path path = folder / std::string("s").append(std::to_string(i)).append(".kbl");
    WriteSample(path, i);
    auto* stream = new CCorvelFileStream(new CCorvelPCFile(path), true, kCorvelOpenReadAhead);
    stream->AddRef();
    stream->Seek(kBodyAt);
    auto* s = new CCorvelStreamSample(stream, kCvTagOwnSample, &manager, CorvelGuid{}, -1, stream->GetSize() - kBodyAt);
    CCorvelStream::Release(stream);
    s->PreloadLoops(nullptr);
    samples.ReplaceAt(s, i + 1);
  }
  // Each voice plays for a while from a point of its own: enough for the pool
  // to run short and the streamer to work.
  manager.AllocBuffers(uint64_t{kHeldNotes} * 2 * 3 * gCorvelPlatform->GetIoBlockSize() / 2);
  streamer.SetStreamManager(&manager);
  for (int p = 0; p < kPresets; ++p) {
    auto* preset = new CCorvelPreset();
    for (int v = 0; v < 2; ++v) {
      auto* voice = new CCorvelVoice();
      voice->GetZone(0)->sampleIndex = static_cast<int16_t>(1 + (p + v) % kSamples);
      voice->GetZone(0)->originalKey = 60;
      voice->GetFilter()->type = static_cast<uint8_t>(v == 0 ? 0 : 1);
      voice->GetFilter()->frequency = 0.6f;
      preset->GetVoices()->Append(voice);
    }
    presets.ReplaceAt(preset, p);
  }
  CCorvelModelBank bank(&presets, &samples);

  CCorvelEngine engine(kRate, kBlock, kWorkers);
  if (!engine.Valid()) {
    std::fprintf(stderr, "soak: no engine\n");
    return 1;
  }
  CCorvelExecution& x = *engine.Execution();
  x.AttachBank(&bank);
  engine.SetStreamer(&link);
  for (int ch = 0; ch < kPresets; ++ch) {
    x.SetValueInt(Pid::kPartOutputBus, ch, 0);
    x.SetChannelProgram(ch, ch);
  }
  engine.Reset(nullptr);

  std::atomic<bool> run{true};
  const double blockUs = 1e6 * kBlock / kRate;
  Totals totals;
  std::thread audio([&] {
    OsSetTimeCriticalPriority();  // as a device's callback thread runs, where the system allows it
    OsLockMarkNoWaitThread(true);
    auto next = std::chrono::steady_clock::now();
    const auto period = std::chrono::nanoseconds(static_cast<int64_t>(1e9 * kBlock / kRate));
    while (run.load(std::memory_order_relaxed)) {
      const auto t0 = std::chrono::steady_clock::now();
      engine.ProcessBlock();
      const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
      ++totals.blocks;
      if (us > 2 * blockUs) ++totals.long_blocks;
      totals.worst_us = std::max(totals.worst_us, us);
      totals.total_us += us;
      const CCorvelBuffer* out = x.OutputBus(0);
      for (int i = 0; out && i < 2 * kBlock; ++i) totals.peak = std::max(totals.peak, std::fabs(out->data[i]));
      next += period;
      const auto now = std::chrono::steady_clock::now();
      if (next > now)
        std::this_thread::sleep_until(next);
      else
        next = now;  // late: the next block starts at once, as a device would ask for it
    }
  });
  std::thread midi([&] {
    std::mt19937 random(11);
    std::vector<std::pair<int, int>> held;
    while (run.load(std::memory_order_relaxed)) {
      for (int i = 0; i < 8; ++i) {
        uint8_t msg[3];
        if (held.size() < kHeldNotes || random() % 2) {
          const int ch = static_cast<int>(random() % kPresets), key = 36 + static_cast<int>(random() % 60);
          msg[0] = static_cast<uint8_t>(0x90 | ch);
          msg[1] = static_cast<uint8_t>(key);
          msg[2] = static_cast<uint8_t>(40 + random() % 80);
          held.emplace_back(ch, key);
        } else {
          const size_t k = random() % held.size();
          msg[0] = static_cast<uint8_t>(0x80 | held[k].first);
          msg[1] = static_cast<uint8_t>(held[k].second);
          msg[2] = 0;
          held[k] = held.back();
          held.pop_back();
        }
        engine.Midi()->inputRing.WriteMessage(0, msg, 3);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  int64_t edits = 0;
  std::thread edit([&] {
    std::mt19937 random(5);
    while (run.load(std::memory_order_relaxed)) {
      const int ch = static_cast<int>(random() % kPresets);
      switch (random() % 5) {
        case 0: x.SetParameter(Pid::kMasterVolume, -static_cast<float>(random() % 12)); break;
        case 1: engine.SetValue(Pid::kPartVolume, ch, CorvelValue::Int(static_cast<int32_t>(64 + random() % 64))); break;
        case 2: engine.SetValue(Pid::kPartPan, ch, CorvelValue::Int(static_cast<int32_t>(random() % 128))); break;
        case 3: x.UpdateParameter(Pid::kFilterFrequency, ch); break;
        default: engine.SetValue(Pid::kPartProgram, ch, CorvelValue::Int(static_cast<int32_t>(random() % kPresets))); break;
      }
      ++edits;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });

  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  run = false;
  audio.join();
  midi.join();
  edit.join();

  std::printf("soak: %.0f s, %lld blocks of %.0f us, %lld edits, %d voices at the end\n", seconds,
              static_cast<long long>(totals.blocks), blockUs, static_cast<long long>(edits), engine.SoundingVoices());
  std::printf("blocks over twice the block's duration: %lld (mean %.0f us, worst %.0f us)\n",
              static_cast<long long>(totals.long_blocks), totals.blocks ? totals.total_us / totals.blocks : 0.0,
              totals.worst_us);
  std::printf("audio-thread and worker waits on a lock: %llu\n",
              static_cast<unsigned long long>(OsLockNoWaitWaits()));
  std::printf("fetches given up for a busy lock: %llu\n", static_cast<unsigned long long>(manager.GetMissCount()));
  std::printf("output peak: %.1f dBFS\n", 20 * std::log10(std::max(totals.peak, 1e-9f)));

  engine.SetStreamer(nullptr);
  streamer.SetStreamManager(nullptr);
  engine.Silence(true);
  x.DetachBank();
  manager.StopStreaming();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return totals.long_blocks == 0 && OsLockNoWaitWaits() == 0 ? 0 : 1;
}
