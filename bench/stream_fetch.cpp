// The audio thread's cost of asking streamed samples for their next block:
// 256 voices spread over 64 disk-streamed samples, each voice fetching one
// 128-frame block per iteration at its own pitch, looping, the way the
// engine's oscillator fetches (its kept fetch first, the sample when that
// does not serve), and once more asking the sample every block. Disk
// requests are served between blocks, outside the measured time. Reports the
// mean per block (the benchmark's time), the 99th percentile and the worst
// block, and counts allocations made inside the measured region (there must
// be none).
//
// BM_FetchOneVoice: one voice on one stereo sample, its cost per block at a
// pitch (the argument, in hundredths), kept and asking every block; low
// pitches stay inside one disk block for hundreds of blocks, 16 crosses one
// every 24 blocks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "platform/CorvelPCPlatform.h"
#include "samples/CorvelPCSampleStreamer.h"
#include "samples/CorvelStreamSample.h"
#include "samples/CvSampleStreamManager.h"
#include "samples/CvStreamFetchCache.h"

// Counts allocations; malloc and free stand behind the program's new and delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<int64_t> gAllocations{0};
std::atomic<bool> gCounting{false};
}  // namespace

void* operator new(std::size_t bytes) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(bytes ? bytes : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int32_t kSamples = 64;
constexpr int32_t kVoices = 256;
constexpr int32_t kBlockFrames = 128;
constexpr int32_t kFrames = 200000;
constexpr int32_t kPreload = 22050;
constexpr int64_t kBodyAt = 108;  // where a pool file puts its sample body

struct Voice {
  CCorvelStreamSample* sample = nullptr;
  double position = 0;
  double step = 1;
  CCvLoopState loop;
  CCvRTSampleBuffer* current[2] = {};
  CCvSampleSegments segments{};
  CvStreamFetchCache cache;

  // A block as the oscillator fetches it, or asking the sample every time.
  int32_t Fetch(bool kept) {
    if (!kept) return sample->FetchAll(kBlockFrames, position, step, &loop, current, &segments);
    if (cache.Serve(kBlockFrames, position, step, loop.loopEnd, -1, current, &segments)) return 0;
    return sample->FetchKept(kBlockFrames, position, step, &loop, current, &segments, -1, &cache);
  }
  void Advance(double loopStart, double loopEnd) {
    position += kBlockFrames * step;
    if (position >= loopEnd) position = loopStart + std::fmod(position - loopStart, loopEnd - loopStart);
  }
};

struct PlatformFirst {
  PlatformFirst() { CCorvelPCPlatform::EnsureCreated(); }
};

// Built once per process: the sample files, the streamed samples, the voices.
struct Rig : PlatformFirst {
  Rig() : manager(kPreload) {
    const char* base = std::getenv("TARROW_TEST_TMP");
    folder = std::filesystem::path(base && *base ? base : std::filesystem::temp_directory_path().string()) /
             ("stream_fetch-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    std::mt19937 random(7);
    for (int32_t i = 0; i < kSamples; ++i) {
      const bool stereo = i % 2 == 1;
      const std::filesystem::path path = folder / ("s" + std::to_string(i) + ".kbl");
      WriteSample(path, stereo);
      auto* stream = new CCorvelFileStream(new CCorvelPCFile(path), true, kCorvelOpenReadAhead);
      stream->AddRef();
      stream->Seek(kBodyAt);
      auto* s = new CCorvelStreamSample(stream, kCvTagOwnSample, &manager, CorvelGuid{}, -1, stream->GetSize() - kBodyAt);
      CCorvelStream::Release(stream);  // the sample holds it
      s->PreloadLoops(nullptr);
      s->useCount = kVoices / kSamples;
      s->Touch();
      samples.emplace_back(s);
    }
    // Room for every voice's read-ahead: the preload and two blocks more.
    manager.AllocBuffers(uint64_t{kVoices} * 2 * (kPreload * 2 + 2 * gCorvelPlatform->GetIoBlockSize()));
    streamer.SetStreamManager(&manager);
    std::uniform_real_distribution<double> pitch(0.5, 2.0), start(0, kLoopStart);
    for (int32_t v = 0; v < kVoices; ++v) {
      Voice voice;
      voice.sample = samples[static_cast<size_t>(v % kSamples)].get();
      voice.position = std::floor(start(random));
      voice.step = pitch(random);
      voice.loop.loopStart = voice.loop.nextLoopStart = kLoopStart;
      voice.loop.loopEnd = voice.loop.nextLoopEnd = kLoopEnd;
      voice.loop.loopIndex = 0;
      voice.current[0] = voice.sample->GetHeadBuffer(0);
      voice.current[1] = voice.sample->GetHeadBuffer(1);
      voices.push_back(voice);
    }
    // Warm up: every voice has its blocks in hand before measuring starts.
    for (int i = 0; i < 4; ++i) {
      Render(nullptr);
      ServeAll();
    }
  }
  ~Rig() {
    streamer.SetStreamManager(nullptr);
    manager.StopStreaming();
    samples.clear();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  static constexpr double kLoopStart = 60000;
  static constexpr double kLoopEnd = 180000;

  static void WriteSample(const std::filesystem::path& path, bool stereo) {
    CCorvelSample s;
    s.width = 2;
    s.frameCount = kFrames;
    s.bytesPerChannel = 2 * kFrames;
    s.channelFlags = stereo ? kCvChannelStereo : kCvChannelMono;
    s.AllocateFrameBlocks(nullptr);
    for (int c = 0; c < (stereo ? 2 : 1); ++c)
      for (int32_t f = 0; f < kFrames; ++f) s.SetShortFrame(c, f, static_cast<int16_t>((f * 37 + c * 1000) % 30000 - 15000));
    s.SetLoop(static_cast<int32_t>(kLoopStart), static_cast<int32_t>(kLoopEnd) - 1);
    s.loopMode = 1;
    CCorvelFileStream out(new CCorvelPCFile(path), true, kCorvelOpenWrite);
    const std::vector<uint8_t> pad(kBodyAt, 0);
    out.Write(pad.data(), kBodyAt);
    s.Write(&out, kCvTagOwnSample, 0);
  }

  // One block of every voice; late or missing blocks are counted.
  void Render(int64_t* late, bool kept = true) {
    for (Voice& v : voices) {
      const int32_t r = v.Fetch(kept);
      if (late && r != 0) ++*late;
      v.Advance(kLoopStart, kLoopEnd);
    }
  }
  void ServeAll() {
    for (int i = 0; i < 1024 && manager.GetQueuedCount() > 0; ++i) streamer.ServeNow(1);
  }

  std::filesystem::path folder;
  CCvSampleStreamManager manager;
  CCorvelPCSampleStreamer streamer;
  std::vector<std::unique_ptr<CCorvelStreamSample>> samples;
  std::vector<Voice> voices;
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

void Fetch256Voices(benchmark::State& state, bool kept) {
  Rig& rig = TheRig();
  std::vector<double> blocks;
  blocks.reserve(1 << 20);
  int64_t late = 0;
  gAllocations = 0;
  for (auto _ : state) {
    gCounting = true;
    const auto t0 = std::chrono::steady_clock::now();
    rig.Render(&late, kept);
    const auto t1 = std::chrono::steady_clock::now();
    gCounting = false;
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(seconds);
    if (blocks.size() < blocks.capacity()) blocks.push_back(seconds * 1e6);
    rig.ServeAll();
  }
  std::sort(blocks.begin(), blocks.end());
  if (!blocks.empty()) {
    state.counters["p99_us"] = blocks[std::min(blocks.size() - 1, blocks.size() * 99 / 100)];
    state.counters["max_us"] = blocks.back();
  }
  state.counters["late_per_block"] = benchmark::Counter(static_cast<double>(late), benchmark::Counter::kAvgIterations);
  state.counters["allocations"] = static_cast<double>(gAllocations.load());
}

void BM_Fetch256Voices(benchmark::State& state) { Fetch256Voices(state, true); }
void BM_Fetch256VoicesAskingEveryBlock(benchmark::State& state) { Fetch256Voices(state, false); }

// One voice, timed over runs of blocks short enough (8192 frames) that the
// read-ahead keeps ahead with disk requests served between runs only. The
// benchmark's time is a run's; ns_per_block is a block's.
void FetchOneVoice(benchmark::State& state, bool kept) {
  Rig& rig = TheRig();
  const double step = static_cast<double>(state.range(0)) / 100;
  Voice v;
  v.sample = rig.samples[1].get();  // stereo
  v.step = step;
  v.position = 0;
  v.loop.loopStart = v.loop.nextLoopStart = Rig::kLoopStart;
  v.loop.loopEnd = v.loop.nextLoopEnd = Rig::kLoopEnd;
  v.loop.loopIndex = 0;
  v.current[0] = v.sample->GetHeadBuffer(0);
  v.current[1] = v.sample->GetHeadBuffer(1);
  const int32_t run = std::clamp(static_cast<int32_t>(8192 / (kBlockFrames * step)), 1, 64);
  int64_t late = 0, blocks = 0;
  double seconds = 0;
  gAllocations = 0;
  for (auto _ : state) {
    gCounting = true;
    const auto t0 = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < run; ++i) {
      late += v.Fetch(kept) != 0 ? 1 : 0;
      v.Advance(Rig::kLoopStart, Rig::kLoopEnd);
    }
    const auto t1 = std::chrono::steady_clock::now();
    gCounting = false;
    const double elapsed = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    blocks += run;
    rig.ServeAll();
  }
  state.counters["blocks_per_run"] = run;
  state.counters["ns_per_block"] = blocks ? seconds * 1e9 / static_cast<double>(blocks) : 0.0;
  state.counters["late_per_block"] = blocks ? static_cast<double>(late) / static_cast<double>(blocks) : 0.0;
  state.counters["allocations"] = static_cast<double>(gAllocations.load());
}
void BM_FetchOneVoice(benchmark::State& state) { FetchOneVoice(state, true); }
void BM_FetchOneVoiceAskingEveryBlock(benchmark::State& state) { FetchOneVoice(state, false); }

}  // namespace

BENCHMARK(BM_Fetch256Voices)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fetch256VoicesAskingEveryBlock)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FetchOneVoice)->Arg(100)->Arg(50)->Arg(400)->Arg(1600)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FetchOneVoiceAskingEveryBlock)->Arg(100)->Arg(50)->Arg(400)->Arg(1600)->UseManualTime()->Unit(benchmark::kMicrosecond);
