#include <algorithm>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "SampleTestUtil.h"
#include "StreamRig.h"
#include "samples/CorvelPCSampleStreamer.h"
#include "samples/CvSampleStreamManager.h"

namespace {

TEST(StreamManager, PreloadAndPoolSizes) {
  EXPECT_EQ(CCvSampleStreamManager(100).GetPreloadFrames(), 22050);
  EXPECT_EQ(CCvSampleStreamManager(30000).GetPreloadFrames(), 30000);
  CCvSampleStreamManager m(0);
  const uint32_t io = gCorvelPlatform->GetIoBlockSize();
  struct Case {
    uint64_t total;
    int32_t buffers;
  } cases[] = {{0, 16}, {5ull * io + 17, 21}, {0, 16}, {40ull * io, 56}};
  for (const Case& c : cases) {
    m.AllocBuffers(c.total);
    EXPECT_EQ(m.GetPoolCount(), c.buffers) << c.total;
    EXPECT_EQ(m.GetBufferCount(), c.buffers);
  }
}

TEST(StreamManager, BlockIsReadyOnlyWhenItsReadIsComplete) {
  struct Case {
    const char* what;
    FaultyStream::Result result;
    int32_t block;
    int32_t frameCount;
    bool ready;
  } cases[] = {
      {"full read", FaultyStream::kFull, 0, 1 << 20, true},
      {"short read", FaultyStream::kShort, 0, 1 << 20, false},
      {"failed read", FaultyStream::kFail, 1, 1 << 20, false},
      {"nothing read", FaultyStream::kNothing, 1, 1 << 20, false},
      // The last block of the file: a short read that reaches the file's end is complete.
      {"read to the file's end", FaultyStream::kFull, 2, 3 * 49152 + 10, true},
  };
  // Read through the scratch block (no sectors) and straight into the buffer.
  for (const int32_t sector : {-1, 512}) {
    for (const Case& c : cases) {
      Rig rig;
      rig.file.result = c.result;
      rig.file.sector = sector;
      CCvRTSampleBuffer* b = rig.Request(c.block, c.frameCount);
      std::memset(b->FirstFrame(), 0xEE, rig.io);
      rig.ServeAll();
      EXPECT_EQ(rig.file.reads.size(), 1u) << c.what << ", sector " << sector;
      EXPECT_EQ(b->IsReady(), c.ready) << c.what << ", sector " << sector;
      EXPECT_FALSE(b->queued) << c.what << ", sector " << sector;
      if (c.ready) {
        EXPECT_TRUE(rig.HoldsFileBytes(b, rig.io)) << c.what << ", sector " << sector;
      }
    }
  }
}

TEST(StreamManager, ABufferIsNotHandedOutWhileItIsReadAndItsLateReadIsDropped) {
  for (const int32_t sector : {-1, 512}) {
    Rig rig;
    rig.file.sector = sector;
    CCvRTSampleBuffer* b = rig.Request(0);
    // While the read is under way the audio side gives the buffer back and
    // takes every buffer the pool hands out: the one being read is not among them.
    std::vector<CCvRTSampleBuffer*> others;
    rig.file.duringRead = [&] {
      rig.file.duringRead = nullptr;
      rig.manager.ReturnBuffer(b);
      while (CCvRTSampleBuffer* other = rig.manager.TakeFreeBuffer()) others.push_back(other);
    };
    rig.manager.Serve(1);
    rig.manager.Serve(1);
    EXPECT_FALSE(b->IsReady()) << sector;
    EXPECT_FALSE(others.empty()) << sector;
    EXPECT_EQ(std::count(others.begin(), others.end(), b), 0) << sector;
    for (CCvRTSampleBuffer* other : others) rig.manager.ReturnBuffer(other);
    // Once the read is over the buffer is free again, and nothing written for
    // the request it lost reaches its new block.
    CCvRTSampleBuffer* again = nullptr;
    std::vector<CCvRTSampleBuffer*> passed;
    while ((again = rig.manager.TakeFreeBuffer()) && again != b) passed.push_back(again);
    ASSERT_EQ(again, b) << sector;
    for (CCvRTSampleBuffer* p : passed) rig.manager.ReturnBuffer(p);
    b->Init(&rig.file, &rig.owner, 2 * static_cast<int32_t>(rig.io), 2 * 49152.0, 3 * 49152.0, 0, nullptr, 2,
            1 << 20, false);
    std::memset(b->FirstFrame(), 0x5A, rig.io);
    rig.ServeAll();
    EXPECT_FALSE(b->IsReady()) << sector;
    EXPECT_EQ(b->FirstFrame()[0], 0x5A) << sector;
    EXPECT_EQ(b->FirstFrame()[rig.io - 1], 0x5A) << sector;
    rig.manager.ReturnBuffer(b);
  }
}

TEST(StreamManager, PassesServeNewestFirstAndDropDuplicatesAndIdleOwners) {
  Rig rig;
  CCvRTSampleBuffer* first = rig.Request(0);
  CCvRTSampleBuffer* second = rig.Request(1);
  CCvRTSampleBuffer* duplicate = rig.Request(1);
  rig.manager.Serve(1);  // the queue the audio side was not filling: empty
  EXPECT_TRUE(rig.file.reads.empty());
  rig.manager.Serve(1);
  // The newest request and the duplicate right behind it in one pass, one read.
  ASSERT_EQ(rig.file.reads.size(), 1u);
  EXPECT_EQ(rig.file.reads[0], rig.io);
  EXPECT_TRUE(duplicate->IsReady());
  EXPECT_FALSE(second->queued);
  EXPECT_FALSE(second->IsReady());
  EXPECT_TRUE(first->queued);
  rig.owner.useCount = 0;  // nobody plays the sample any more
  rig.ServeAll();
  EXPECT_EQ(rig.file.reads.size(), 1u);
  EXPECT_FALSE(first->queued);
  EXPECT_FALSE(first->IsReady());
}

TEST(StreamManager, StopStreamingEmptiesTheQueues) {
  Rig rig;
  for (int i = 0; i < 5; ++i) rig.Request(i % 3);
  EXPECT_EQ(rig.manager.GetQueuedCount(), 5);
  rig.manager.StopStreaming();
  EXPECT_EQ(rig.manager.GetQueuedCount(), 0);
  EXPECT_TRUE(rig.manager.IsRunning());
  rig.ServeAll();
  EXPECT_TRUE(rig.file.reads.empty());
  // A read queued afterwards is served within two passes, as any other.
  CCvRTSampleBuffer* b = rig.Request(0);
  rig.manager.Serve(1);
  rig.manager.Serve(1);
  EXPECT_TRUE(b->IsReady());
  EXPECT_EQ(rig.manager.GetQueuedCount(), 0);
}

TEST(StreamManager, ServeNowServesOnTheCallingThread) {
  Rig rig;
  CCorvelPCSampleStreamer streamer;
  streamer.ServeNow(1);  // no manager: nothing
  streamer.SetStreamManager(&rig.manager);
  CCvRTSampleBuffer* b = rig.Request(0);
  streamer.ServeNow(1);
  streamer.ServeNow(1);
  EXPECT_TRUE(b->IsReady());
  streamer.SetStreamManager(nullptr);
}

TEST(StreamerThread, ServesWokenRequestsAndStopsPromptly) {
  Rig rig;
  rig.manager.AllocBuffers(64ull * rig.io);
  auto streamer = std::make_unique<CCorvelPCSampleStreamer>();
  streamer->SetStreamManager(&rig.manager);
  // Every third read fails: those blocks must never be marked ready, the
  // others must arrive with the file's bytes in them.
  int reads = 0;
  rig.file.duringRead = [&] { rig.file.result = (++reads % 3 == 0) ? FaultyStream::kFail : FaultyStream::kFull; };
  std::vector<CCvRTSampleBuffer*> requested;
  for (int round = 0; round < 30; ++round) {
    requested.push_back(rig.Request(round % 3));
    streamer->Wake();
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (rig.manager.GetQueuedCount() > 0 && std::chrono::steady_clock::now() < deadline) {
    streamer->Wake();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(rig.manager.GetQueuedCount(), 0);
  int ready = 0;
  for (CCvRTSampleBuffer* b : requested) {
    if (!b->IsReady()) continue;
    ++ready;
    EXPECT_TRUE(rig.HoldsFileBytes(b, rig.io));
  }
  EXPECT_GT(ready, 0);
  EXPECT_LE(ready, static_cast<int>(rig.file.reads.size()) - reads / 3);
  // Its stop ends the thread, which otherwise the join's time-out would:
  // only that wait is long enough to tell the two apart on any machine.
  const auto t0 = std::chrono::steady_clock::now();
  streamer.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - t0,
            std::chrono::milliseconds(CCorvelPCSampleStreamer::kStopWaitMilliseconds));
}

}  // namespace

TEST(StreamManager, BufferGivenBackWhileQueuedLeavesTheQueue) {
  Rig rig;
  CCvRTSampleBuffer* b = rig.Request(0);
  ASSERT_EQ(rig.manager.GetQueuedCount(), 1);
  rig.manager.ReturnBuffer(b);
  EXPECT_EQ(rig.manager.GetQueuedCount(), 0);
  EXPECT_FALSE(b->queued);
  // Taken again for another block, it queues and serves normally.
  CCvRTSampleBuffer* again = nullptr;
  while ((again = rig.Request(1)) != b) {
  }
  rig.ServeAll();
  EXPECT_TRUE(b->IsReady());
  EXPECT_EQ(rig.file.reads.back(), static_cast<int64_t>(rig.io));
}

// The disk meter counts what the queued reads ask of the disk: the mean of
// the last four read times, times the bytes per sample of the reads still
// queued (the one being read among them), against the time a block plays;
// it shows the largest such load since its last look, and 0 at the next
// look, when nothing was read. Eight 16-bit reads wait in one queue, so the
// k-th read sees 18 - 2k queued; the block time of a 98304-byte block at
// 44100 Hz is 2229115 us. The reads take the times the rig's clock gives
// them, not what the machine happens to need.
TEST(StreamManager, TheDiskMeterShowsTheShareOfTheBlockTimeTheQueuedReadsNeed) {
  struct Case {
    const char* name;
    std::vector<uint64_t> reads;  // microseconds, one a read in serving order
    int percent;
    int32_t average;  // of the last four reads
  };
  const Case cases[] = {
      // 25000 us x 10 queued at the fourth read: 250000 / 2229115 = 11.2 %.
      {"slow disk", {25000, 25000, 25000, 25000, 25000, 25000, 25000, 25000}, 11, 25000},
      {"fast disk", {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
      // The first read alone: a quarter of 40000 us x 16 queued = 7.2 %.
      {"slow first read", {40000, 0, 0, 0, 0, 0, 0, 0}, 7, 0},
      // The fifth read: a quarter of 100000 us x 8 queued = 9.0 %, and it is
      // still in the ring of the last four at the end.
      {"slow fifth read", {0, 0, 0, 0, 100000, 0, 0, 0}, 9, 25000},
  };
  struct Clock {
    uint64_t now = 1000;
    static uint64_t Read(void* self) { return static_cast<Clock*>(self)->now; }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    ASSERT_EQ(rig.io, 98304u) << "the figures above are for this block";
    Clock clock;
    rig.manager.SetReadClockForTests(&Clock::Read, &clock);
    rig.manager.AllocBuffers(16ull * rig.io);
    rig.manager.SetBlockTime(static_cast<int32_t>(static_cast<int64_t>(rig.io) * 1000000 / 44100));
    EXPECT_EQ(rig.manager.TakeDiskPercentage(), 0) << "nothing read yet";
    size_t read = 0;
    rig.file.duringRead = [&] {
      if (read < c.reads.size()) clock.now += c.reads[read];
      ++read;
    };
    for (int block = 0; block < 8; ++block) rig.Request(block);
    rig.ServeAll();
    ASSERT_EQ(rig.manager.GetQueuedCount(), 0);
    ASSERT_EQ(read, c.reads.size());
    EXPECT_EQ(rig.manager.TakeDiskPercentage(), c.percent);
    EXPECT_EQ(rig.manager.GetAverageReadTime(), c.average);
    EXPECT_EQ(rig.manager.TakeDiskPercentage(), 0) << "no read since the last look";
  }
}
