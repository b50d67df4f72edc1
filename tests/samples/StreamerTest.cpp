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
  const auto t0 = std::chrono::steady_clock::now();
  streamer.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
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

// The disk meter counts what the queued reads ask of the disk: the time a
// block takes to read, times the reads waiting, against the time a block
// plays. Blocks that a slow disk reads in 25 ms each, five and more of
// them waiting, need at least a ninth of the time the 1.11 s of a 16-bit
// block play; the meter shows that while they are read, and 0 at the
// next look, when nothing was read. A fast disk's few reads need next to
// nothing of it.
TEST(StreamManager, TheDiskMeterShowsTheShareOfTheBlockTimeTheQueuedReadsNeed) {
  struct Case {
    const char* name;
    std::chrono::milliseconds read;
    int atLeast, atMost;  // percent
  };
  const Case cases[] = {
      {"slow disk", std::chrono::milliseconds(25), 11, 1000},
      {"fast disk", std::chrono::milliseconds(0), 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.manager.AllocBuffers(16ull * rig.io);
    rig.manager.SetBlockTime(static_cast<int32_t>(static_cast<int64_t>(rig.io) * 1000000 / 44100));
    EXPECT_EQ(rig.manager.TakeDiskPercentage(), 0) << "nothing read yet";
    rig.file.duringRead = [&] {
      if (c.read.count() > 0) std::this_thread::sleep_for(c.read);
    };
    for (int block = 0; block < 8; ++block) rig.Request(block);
    rig.ServeAll();
    ASSERT_EQ(rig.manager.GetQueuedCount(), 0);
    const int percent = rig.manager.TakeDiskPercentage();
    EXPECT_GE(percent, c.atLeast);
    EXPECT_LE(percent, c.atMost);
    EXPECT_EQ(rig.manager.TakeDiskPercentage(), 0) << "no read since the last look";
  }
}
