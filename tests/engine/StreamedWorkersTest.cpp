// Several threads fetch streamed samples through one stream manager at once,
// as render workers do, with a pool so small that taking a buffer keeps
// reclaiming the buffers of samples no voice uses, some of which another
// thread is fetching at that moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "OscillatorRig.h"
#include "samples/StreamedTwin.h"

namespace {

// One manager and several streamed samples, each from a file of its own.
struct SharedStreams {
  explicit SharedStreams(int32_t preload) : manager(preload) {}
  ~SharedStreams() {
    manager.StopStreaming();
    streamed.clear();
    for (CCorvelStream* s : streams) CCorvelStream::Release(s);
  }
  void Add(const TempDir& dir, std::unique_ptr<CCorvelSample> twin) {
    const auto path = dir / ("pool" + std::to_string(streams.size()) + ".kbl");
    {
      CCorvelFileStream out(new CCorvelPCFile(path), true, kCorvelOpenWrite);
      const std::vector<uint8_t> pad(kBodyAt, 0);
      out.Write(pad.data(), kBodyAt);
      twin->Write(&out, kCvTagOwnSample, 0);
      ASSERT_EQ(out.GetStatus(), 0);
    }
    auto* stream = new CCorvelFileStream(new CCorvelPCFile(path), true, kCorvelOpenReadAhead);
    stream->AddRef();
    stream->Seek(kBodyAt);
    streams.push_back(stream);
    streamed.push_back(std::make_unique<CCorvelStreamSample>(stream, kCvTagOwnSample, &manager, CorvelGuid{}, -1,
                                                             stream->GetSize() - kBodyAt));
    twins.push_back(std::move(twin));
  }
  void ServeAll() {
    for (int i = 0; i < 1024 && manager.GetQueuedCount() > 0; ++i) manager.Serve(1);
  }
  CCvSampleStreamManager manager;
  std::vector<CCorvelStream*> streams;
  std::vector<std::unique_ptr<CCorvelStreamSample>> streamed;
  std::vector<std::unique_ptr<CCorvelSample>> twins;
};

TEST(StreamedWorkers, ThreadsFetchingTogetherReclaimOnlyBuffersTheyCanHave) {
  constexpr int kThreads = 4, kFrames = 400000, kBlocks = 300;
  TempDir dir;
  SharedStreams s(22050);
  for (int t = 0; t < kThreads; ++t) {
    auto fill = [t](int, int i) { return 0.4 * std::sin(i * (0.021 + 0.007 * t)) + 0.1 * std::sin(i * 0.19); };
    s.Add(dir, osctest::MakeSample(kFrames, 2, false, fill));
    ASSERT_TRUE(s.streamed.back()->IsStreamed());
    s.streamed.back()->PreloadLoops(nullptr);
    s.streamed.back()->Touch();
  }
  // Few buffers: every thread needs more than its share, so taking one mostly
  // means reclaiming another sample's. The rigs hold no use on the samples,
  // so every one of them counts as idle, also while its thread fetches it.
  s.manager.AllocBuffers(6ull * gCorvelPlatform->GetIoBlockSize());
  const int32_t poolBefore = s.manager.GetPoolCount();

  std::vector<std::unique_ptr<osctest::Rig>> memoryRigs, streamedRigs;
  for (int t = 0; t < kThreads; ++t) {
    memoryRigs.push_back(std::make_unique<osctest::Rig>(1, true));
    streamedRigs.push_back(std::make_unique<osctest::Rig>(1, true));
    memoryRigs.back()->Start(s.twins[t].get(), 61 + 3 * t);
    streamedRigs.back()->Start(s.streamed[t].get(), 61 + 3 * t);
  }
  // Threads render one block each together; the disk is served between blocks.
  std::barrier sync(kThreads + 1);
  std::vector<double> worst(kThreads, 0);
  std::vector<int> compared(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < kBlocks; ++k) {
        sync.arrive_and_wait();
        bool miss = false;
        osctest::Rig* memory = memoryRigs[t].get();
        osctest::Rig* streamed = streamedRigs[t].get();
        memory->osc->Render(&memory->buffer, nullptr);
        streamed->osc->Render(&streamed->buffer, &miss);
        if (!miss) {
          ++compared[t];
          for (int i = 0; i < memory->buffer.count; ++i)
            worst[t] = std::max(worst[t], std::fabs(double(memory->buffer.data[i]) - streamed->buffer.data[i]));
        }
        sync.arrive_and_wait();
      }
    });
  }
  for (int k = 0; k < kBlocks; ++k) {
    sync.arrive_and_wait();
    sync.arrive_and_wait();
    s.ServeAll();
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    // Blocks that had their data play what the sample holds; a frame from
    // another sample's or a recycled buffer would be far off.
    EXPECT_GT(compared[t], 0);
    EXPECT_LT(worst[t], 1e-3);
  }
  // Every buffer comes back to the pool once the samples let go.
  for (auto& x : s.streamed) x->ReleaseBuffers();
  EXPECT_EQ(s.manager.GetPoolCount(), poolBefore);
}

}  // namespace
