// Disk streamer: read throughput of serve passes and the time from a request
// to its block being ready through the streamer thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/CorvelHandle.h"
#include "platform/CorvelMemoryStream.h"
#include "platform/CorvelPCPlatform.h"
#include "samples/CorvelPCSampleStreamer.h"
#include "samples/CorvelSample.h"
#include "samples/CvSampleStreamManager.h"

namespace {

// A pool file held in memory, read through positioned frame reads.
class MemoryFile : public CCorvelMemoryStream {
 public:
  explicit MemoryFile(uint32_t bytes) : CCorvelMemoryStream(new CCorvelPtrHandle(bytes, 4096), true) {}
  // Seek moves the stream's single position, so two reads at once would disturb each other.
  // BM_ServeThroughput serves on its own thread, and BM_RequestToReady has one request out at a
  // time.
  int32_t ReadFramesAt(void* destination, uint32_t bytes, uint32_t, uint32_t, int64_t position) override {
    Seek(position);
    return Read(destination, bytes);
  }
};

constexpr int32_t kBlocks = 64;

// A base class is constructed before the members, so the platform exists by the time Setup's
// initialisers use gCorvelPlatform.
struct PlatformFirst {
  PlatformFirst() { CCorvelPCPlatform::EnsureCreated(); }
};

struct Setup : PlatformFirst {
  // The block size is asked of the platform here because io is still 0 until the body runs.
  Setup() : manager(22050), file(gCorvelPlatform->GetIoBlockSize() * kBlocks) {
    io = gCorvelPlatform->GetIoBlockSize();
    manager.AllocBuffers(static_cast<uint64_t>(io) * kBlocks);
    owner.useCount = 1;
  }
  // Null when no buffer is free. The caller hands the buffer back with ReturnBuffer, or the pool
  // would run dry over many passes.
  CCvRTSampleBuffer* Request(int32_t block) {
    CCvRTSampleBuffer* b = manager.TakeFreeBuffer();
    if (!b) return nullptr;
    // Blocks adjoin: block 2 starts at byte 2 * io and spans 98304 to 147456.
    b->Init(&file, &owner, block * static_cast<int32_t>(io), block * 49152.0, (block + 1) * 49152.0, 0, nullptr, 2,
            1 << 30, false);
    b->blockIndex = block;
    // Queued last, since the streamer thread may pick the buffer up at once.
    manager.QueueRead(b);
    return b;
  }
  uint32_t io = 0;
  CCvSampleStreamManager manager;
  MemoryFile file;
  CCorvelSample owner;
};

void BM_ServeThroughput(benchmark::State& state) {
  Setup s;
  std::vector<CCvRTSampleBuffer*> taken;
  for (auto _ : state) {
    for (int32_t i = 0; i < 16; ++i) taken.push_back(s.Request(i));
    while (s.manager.GetQueuedCount() > 0) s.manager.Serve(1);
    for (CCvRTSampleBuffer* b : taken) s.manager.ReturnBuffer(b);
    taken.clear();
  }
  // The 16 matches the requests made per pass, so change both together.
  state.SetBytesProcessed(state.iterations() * 16 * static_cast<int64_t>(s.io));
}

void BM_RequestToReady(benchmark::State& state) {
  Setup s;
  CCorvelPCSampleStreamer streamer;
  streamer.SetStreamManager(&s.manager);
  double worst = 0;
  int32_t block = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    // The index wraps, so the 65th request reads block 0 again.
    CCvRTSampleBuffer* b = s.Request(block++ % kBlocks);
    streamer.Wake();
    while (!b->IsReady()) {
      std::this_thread::yield();
      streamer.Wake();
    }
    // Taken before ReturnBuffer, so the worst time leaves out the hand-back that the benchmark's
    // own mean includes.
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    if (us > worst) worst = us;
    s.manager.ReturnBuffer(b);
  }
  state.counters["worst_us"] = worst;
  // Detached while the manager in s is still alive.
  streamer.SetStreamManager(nullptr);
}

}  // namespace

BENCHMARK(BM_ServeThroughput)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequestToReady)->Unit(benchmark::kMicrosecond);
