#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SampleTestUtil.h"
#include "samples/CvSampleStreamManager.h"

// A file of known bytes whose positioned reads can be made short or failing,
// and that can run a hook in the middle of a read.
class FaultyStream : public CCorvelMemoryStream {
 public:
  explicit FaultyStream(uint32_t bytes) : CCorvelMemoryStream(new CCorvelPtrHandle(bytes, 4096), true) {
    std::vector<uint8_t> b(bytes);
    for (uint32_t i = 0; i < bytes; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
    Write(b.data(), bytes);
  }
  int32_t ReadFramesAt(void* destination, uint32_t bytes, uint32_t order, uint32_t element, int64_t position) override {
    reads.push_back(position);
    if (duringRead) {
      const std::function<void()> hook = duringRead;  // the hook may clear itself
      hook();
    }
    (void)order;
    (void)element;
    Seek(position);
    const int32_t n = Read(destination, bytes);
    if (result == kFail) return -1;
    if (result == kShort) return n > 1 ? n / 2 : n;
    if (result == kNothing) return 0;
    return n;
  }
  // -1: no sectors, as a memory stream; else a disk's, whose whole-sector
  // block reads the streamer makes straight into the buffer.
  int32_t GetSectorSize() override { return sector; }
  int32_t sector = -1;
  enum Result { kFull, kShort, kFail, kNothing } result = kFull;
  std::vector<int64_t> reads;
  std::function<void()> duringRead;
};

struct Rig {
  Rig() : manager(1000), file(3 * gCorvelPlatform->GetIoBlockSize()) {
    manager.AllocBuffers(0);
    owner.useCount = 1;
  }
  // The fake owner holds its buffers until the end; hand them back as a
  // streamed sample does before the manager goes.
  ~Rig() {
    for (CCvRTSampleBuffer* b : taken) {
      if (!manager.GetPool().Contains(static_cast<CCorvelDoubleLinkObject*>(b))) manager.ReturnBuffer(b);
    }
  }
  std::vector<CCvRTSampleBuffer*> taken;
  // A request for block `block` of a 16-bit channel that starts at 0.
  CCvRTSampleBuffer* Request(int32_t block, int32_t frameCount = 1 << 20) {
    CCvRTSampleBuffer* b = manager.TakeFreeBuffer();
    if (std::find(taken.begin(), taken.end(), b) == taken.end()) taken.push_back(b);
    const double frames = io / 2.0;
    b->Init(&file, &owner, block * static_cast<int32_t>(io), block * frames, (block + 1) * frames, 0, nullptr, 2,
            frameCount, false);
    b->blockIndex = block;
    manager.QueueRead(b);
    return b;
  }
  // Serves until both queues are empty.
  void ServeAll() {
    for (int i = 0; i < 64 && manager.GetQueuedCount() > 0; ++i) manager.Serve(1);
  }
  bool HoldsFileBytes(CCvRTSampleBuffer* b, uint32_t bytes) {
    const uint8_t* d = b->FirstFrame();
    for (uint32_t i = 0; i < bytes; ++i)
      if (d[i] != static_cast<uint8_t>((b->filePosition + i) * 7 + 3)) return false;
    return true;
  }
  // Every buffer the rig handed out stands in at most one queue, is marked
  // queued exactly when it does, never sits in a queue and the pool at once,
  // and each queue's sum is the bytes per sample of what it holds.
  ::testing::AssertionResult BooksAgree() {
    manager.EnterQueueLock();
    std::string fault;
    const CCvRTSampleBufferList& a = manager.GetQueue(0);
    const CCvRTSampleBufferList& b = manager.GetQueue(1);
    int32_t flagged = 0;
    for (CCvRTSampleBuffer* x : taken) {
      const bool inA = a.queue.Contains(x), inB = b.queue.Contains(x);
      const bool inPool = manager.GetPool().Contains(static_cast<CCorvelDoubleLinkObject*>(x));
      flagged += x->queued ? 1 : 0;
      if (inA && inB) fault += "buffer in both queues; ";
      if ((x->queued != 0) != (inA || inB)) fault += "queued flag disagrees with the queues; ";
      if (inPool && (inA || inB)) fault += "buffer in the pool and a queue; ";
    }
    for (const CCvRTSampleBufferList* q : {&a, &b}) {
      int32_t sum = 0;
      for (CCvVerticalSingleLinkObject* l = q->queue.GetFirst(); l; l = l->verticalNext)
        sum += CCvRTSampleBuffer::FromQueueLink(l)->bytesPerSample;
      if (q->sum != sum) fault += "queue sum " + std::to_string(q->sum) + " for " + std::to_string(sum) + "; ";
    }
    if (flagged != a.queue.GetCount() + b.queue.GetCount()) fault += "queued count wrong; ";
    manager.LeaveQueueLock();
    if (manager.GetQueuedCount() != flagged) fault += "GetQueuedCount wrong; ";
    if (fault.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << fault;
  }
  uint32_t io = gCorvelPlatform->GetIoBlockSize();
  CCvSampleStreamManager manager;
  FaultyStream file;
  CCorvelSample owner;
};
