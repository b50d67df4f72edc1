#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/CorvelLinkList.h"
#include "platform/CorvelList.h"
#include "platform/CorvelObject.h"
#include "platform/CorvelPlatform.h"
#include "platform/CorvelStream.h"

class CCorvelSample;

// One block of one channel of a streamed sample. It sits in one main list
// (the pool, a sample's resident list or its pinned list) and, while a read is
// requested, in one request queue through its queue links.
class CCvRTSampleBuffer : public CCorvelDoubleLinkObject, public CCvVerticalDoubleLinkObject, public CCorvelObject {
 public:
  CCvRTSampleBuffer() = default;
  ~CCvRTSampleBuffer() override;
  CCvRTSampleBuffer(const CCvRTSampleBuffer&) = delete;
  CCvRTSampleBuffer& operator=(const CCvRTSampleBuffer&) = delete;

  // Gives the buffer a data area of I/O block + 304 bytes, whose frames start
  // kFrameLead bytes into its pages; false when refused.
  bool AllocateData();
  // Where a buffer's first frame lies in the pages AllocateData made: a
  // sector boundary on most disks, so that a direct read of a whole block
  // goes straight into the buffer.
  static constexpr uint32_t kFrameLead = 512;

  // guardSource is the preceding buffer's first frame (FirstFrame), or null.
  void Init(CCorvelStream* source, CCorvelSample* owner, int32_t filePosition, double start, double end,
            int32_t guardIndex, uint8_t* guardSource, int16_t bytesPerSample, int32_t frameCount, bool ready);
  void LinkGuard(uint8_t* guardSource, int32_t guardIndex);
  void RefreshGuard();
  void CopyLoopGuard(CCvRTSampleBuffer* loopStartBuffer, int32_t loopStart, int32_t loopEnd);
  // Zeroes the 72 samples after the sample's last frame when it ends here.
  void ZeroAfterEnd();

  uint8_t* FirstFrame() const { return data ? data + 4 * bytesPerSample : nullptr; }
  // The data may be read once this answers true (it is published after the data).
  bool IsReady() const { return ready.load(std::memory_order_acquire) != 0; }
  void SetReady() { ready.store(1, std::memory_order_release); }

  uint8_t* data = nullptr;
  // The pages AllocateData made, of which data is a part; null where data is
  // a block of its own (a sample's head).
  uint8_t* pages = nullptr;
  uint8_t* guardSource = nullptr;
  CCorvelSample* owner = nullptr;
  CCorvelStream* source = nullptr;
  double start = 0;
  double end = 0;
  int32_t filePosition = 0;
  int16_t bytesPerSample = 0;
  int32_t frameCount = 0;
  int32_t guardIndex = 0;
  uint8_t holdsEnd = 0;
  std::atomic<uint8_t> ready{0};
  // Written under the queue lock; the samples' read-ahead also reads it outside.
  std::atomic<uint8_t> queued{0};
  uint8_t pinned = 0;
  // Set under the queue lock while the streamer reads into the buffer, which
  // the pool then never hands out: a read that lost its request still writes.
  uint8_t reading = 0;
  int32_t blockIndex = -1;
  // Of an anchor: written under its sample's table lock; a voice's kept fetch
  // reads it outside (CvStreamFetchCache).
  std::atomic<int32_t> frontier{-1};
  int32_t Frontier() const { return frontier.load(std::memory_order_relaxed); }
  void SetFrontier(int32_t block) { frontier.store(block, std::memory_order_relaxed); }
  uint8_t anchor = 0;
  // Advanced each time the buffer is taken from or given back to the pool, so
  // that a read made for an earlier request is recognised and dropped.
  std::atomic<uint32_t> generation{0};

  static CCvRTSampleBuffer* FromQueueLink(CCvVerticalSingleLinkObject* link) {
    return static_cast<CCvRTSampleBuffer*>(link);
  }
  static CCvRTSampleBuffer* FromMainLink(CCorvelSingleLinkObject* link) { return static_cast<CCvRTSampleBuffer*>(link); }
};

// Buffers in two independent chains: the main chain (pool, resident and
// pinned lists; destroying the list destroys its buffers) and the queue chain
// of a request queue (owns nothing), with the queue's bytes-per-sample sum.
class CCvRTSampleBufferList : public CCorvelDoubleLinkList {
 public:
  CCvRTSampleBuffer* First() const { return CCvRTSampleBuffer::FromMainLink(GetFirst()); }
  CCvRTSampleBuffer* TakeFirst() { return CCvRTSampleBuffer::FromMainLink(RemoveFirst()); }

  CCvVerticalDoubleLinkList queue;
  int32_t sum = 0;
};

// Streamed samples that hold pool buffers, least recently played first. The
// samples belong to the bank: the list never deletes them.
class CCvRTStreamSampleList : public CCorvelDoubleLinkList {
 public:
  ~CCvRTStreamSampleList() override { Clear(); }
  static CCorvelDoubleLinkObject* LinkOf(CCorvelSample* sample);
  static CCorvelSample* SampleOf(CCorvelSingleLinkObject* link);
};

// Block index to buffer for one channel of a streamed sample.
class CCvSampleBufferList : public CCorvelList {
 public:
  CCorvelObject* CreateItem() override { return nullptr; }
  CCorvelObject* CloneItem(CCorvelObject*) override { return nullptr; }
  CCvRTSampleBuffer* Buffer(int32_t index) const { return static_cast<CCvRTSampleBuffer*>(GetAt(index)); }
};

// The buffer pool, the two request queues and the active streams shared by
// every streamed sample, with the disk-load figures. Two locks of its own,
// never held together: the queue lock (queues, pool, streams list, selector)
// and the serve lock (one serve pass; emptying the queues).
class CCvSampleStreamManager {
 public:
  static constexpr int32_t kMinPreloadFrames = 22050;
  static constexpr uint32_t kBufferSlack = 304;  // guards and zero tail beyond the I/O block

  explicit CCvSampleStreamManager(int32_t preloadFrames);
  ~CCvSampleStreamManager();
  CCvSampleStreamManager(const CCvSampleStreamManager&) = delete;
  CCvSampleStreamManager& operator=(const CCvSampleStreamManager&) = delete;

  // Sizes the pool. The buffers are made and freed outside the queue lock;
  // the audio side only waits for them to be linked in.
  CCvRTSampleBufferList* AllocBuffers(uint64_t totalBytes);
  // ReleaseAll, StopStreaming and UnregisterStream change the samples' buffer
  // tables, which Fetch reads on the audio side without the queue lock: they
  // run only while the engine is paused (the hub's EngineQuiesce guard around
  // every bank change); they are not safe against a rendering audio thread.
  void ReleaseAll();
  void StopStreaming();
  CCvRTSampleBuffer* TakeFreeBuffer();
  void QueueRead(CCvRTSampleBuffer* buffer);
  // Gives a pool buffer back (a sample's release of its resident blocks).
  void ReturnBuffer(CCvRTSampleBuffer* buffer);
  // Adds one new buffer to the pool (after a pool buffer was pinned).
  bool AddPoolBuffer();
  void Serve(int32_t count);
  void TouchStream(CCorvelSample* sample);
  void UnregisterStream(CCorvelSample* sample);

  void EnterQueueLock() { gCorvelPlatform->EnterLock(&queueLock_); }
  void LeaveQueueLock() { gCorvelPlatform->LeaveLock(&queueLock_); }
  // The audio side's way in (the audio thread and the render workers, through
  // a streamed sample's Fetch): the queue lock only when it is free, as the
  // streamer and the user interface hold it while they work. Inside, the
  // calls above re-enter it without waiting. A busy lock is a counted miss:
  // the voice asks again in its next block.
  bool TryEnterQueueLock() {
    if (gCorvelPlatform->TryEnterLock(&queueLock_)) return true;
    CountMiss();
    return false;
  }
  // A request the audio side gave up because a lock was busy.
  void CountMiss() { misses_.fetch_add(1, std::memory_order_relaxed); }
  uint64_t GetMissCount() const { return misses_.load(std::memory_order_relaxed); }
  int32_t GetQueuedCount();
  // True once after any read was queued since the last call: whether the
  // streamer has to be woken.
  // A plain read first: most blocks queue nothing, and the exchange would
  // take the line from the streaming thread every block.
  bool TakeReadsQueued() {
    return readsQueued_.load(std::memory_order_acquire) && readsQueued_.exchange(false, std::memory_order_acq_rel);
  }
  int32_t GetPreloadFrames() const { return preloadFrames_; }
  // Samples loaded from now on preload this many frames.
  void SetPreloadFrames(int32_t frames) { preloadFrames_ = std::max(frames, kMinPreloadFrames); }
  int64_t GetBufferCount() const { return bufferCount_; }
  int32_t GetPoolCount();
  CCvRTSampleBufferList& GetPool() { return pool_; }
  // Request queue A (0) or B (1); read under the queue lock.
  const CCvRTSampleBufferList& GetQueue(int which) const { return which ? queueB_ : queueA_; }
  CCvRTStreamSampleList& GetStreams() { return streams_; }
  void SetRunning(bool on) { running_.store(on ? 1 : 0, std::memory_order_release); }
  bool IsRunning() const { return running_.load(std::memory_order_acquire) != 0; }

  // Disk meter.
  void SetBlockTime(int32_t microseconds) {
    blockTime_ = microseconds;
    blockTimeReciprocal_ = microseconds > 0 ? 1.0f / static_cast<float>(microseconds) : 1.0f;
  }
  int32_t GetBlockTime() const { return blockTime_; }
  float GetBlockTimeReciprocal() const { return blockTimeReciprocal_; }
  int32_t GetAverageReadTime() const { return averageReadTime_.load(std::memory_order_relaxed); }
  // The largest load since the last call, as a percentage of the block time.
  int32_t TakeDiskPercentage();
  // Test seam: the clock the disk meter times each read by, in microseconds,
  // so that a test gives its reads the durations it means. Null: the
  // platform's clock. Set while no pass is serving.
  using ReadClock = uint64_t (*)(void* context);
  void SetReadClockForTests(ReadClock clock, void* context) {
    readClock_ = clock;
    readClockContext_ = context;
  }

 private:
  // A request as a serve pass knows it: the buffer and the generation it had
  // when the pass found it in the queue.
  struct QueuedRequest {
    CCvRTSampleBuffer* buffer = nullptr;
    uint32_t generation = 0;
  };
  // Under the queue lock: the request still stands in q, untouched since.
  static bool StillQueued(const QueuedRequest& request, const CCvRTSampleBufferList& q);
  static QueuedRequest Newest(const CCvRTSampleBufferList& q);
  // Under the queue lock: the pool's first buffer that no read is writing.
  CCvRTSampleBuffer* TakeIdle();
  // Under the queue lock: moves up to n buffers from the pool's head to out.
  void TakeFromPoolHead(int64_t n, CCorvelDoubleLinkList& out);
  void EmptyQueue(CCvRTSampleBufferList& queue);
  void ReleaseStream(CCorvelSample* sample);
  // Reads one request into the scratch area and moves it into the buffer if
  // the buffer still serves the same request.
  void ReadRequest(const QueuedRequest& request);

  CCvRTSampleBufferList pool_;
  CCvRTStreamSampleList streams_;
  CCvRTSampleBufferList queueA_;
  CCvRTSampleBufferList queueB_;
  int64_t bufferCount_ = 0;
  int32_t preloadFrames_ = kMinPreloadFrames;
  // Which queue reads are queued in (the pass serves the other). Changed
  // under the queue lock, or without it by a pass that finds no read queued.
  std::atomic<uint8_t> queueSelector_{1};
  // Reads standing in either queue, kept under the queue lock so that a pass
  // can see there are none without it.
  std::atomic<int32_t> queuedReads_{0};
  // A read leaves a queue only once it was served or dropped: the release
  // pairs with GetQueuedCount's acquire, so whoever sees the count reach 0
  // also sees everything the streamer did for the reads it counted off.
  void CountReadOff() { queuedReads_.fetch_sub(1, std::memory_order_release); }
  std::atomic<bool> readsQueued_{false};
  std::atomic<uint8_t> running_{1};
  int32_t blockTime_ = -1;
  float blockTimeReciprocal_ = 1.0f;
  std::atomic<int32_t> averageReadTime_{0};
  std::atomic<int32_t> peakLoad_{0};
  std::atomic<uint64_t> misses_{0};
  ReadClock readClock_ = nullptr;
  void* readClockContext_ = nullptr;
  uint64_t ReadClockNow() const {
    return readClock_ ? readClock_(readClockContext_) : gCorvelPlatform->GetMicroseconds(nullptr);
  }
  int32_t readTimes_[4] = {};
  int32_t ringIndex_ = 0;
  CorvelLockRecord serveLock_;
  CorvelLockRecord queueLock_;
  uint8_t* scratch_ = nullptr;
  uint32_t ioBlock_ = 0;
};
