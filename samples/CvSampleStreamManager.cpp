#include "samples/CvSampleStreamManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "samples/CorvelSample.h"

namespace {
constexpr int32_t kZeroTailSamples = 72;

// Holds a platform lock for a scope.
class LockScope {
 public:
  explicit LockScope(CorvelLockRecord* lock) : lock_(lock) { gCorvelPlatform->EnterLock(lock_); }
  ~LockScope() { gCorvelPlatform->LeaveLock(lock_); }
  LockScope(const LockScope&) = delete;
  LockScope& operator=(const LockScope&) = delete;

 private:
  CorvelLockRecord* lock_;
};
}  // namespace

// ---- buffer ----

CCvRTSampleBuffer::~CCvRTSampleBuffer() {
  if (pages)
    gCorvelPlatform->FreePages(pages);
  else if (data)
    gCorvelPlatform->FreePages(data);
}

bool CCvRTSampleBuffer::AllocateData() {
  pages = static_cast<uint8_t*>(
      gCorvelPlatform->AllocPages(kFrameLead + gCorvelPlatform->GetIoBlockSize() + CCvSampleStreamManager::kBufferSlack));
  // Four guard frames of the widest sample before the lead; Init moves data
  // to the width it is given.
  data = pages ? pages + kFrameLead - 4 * sizeof(float) : nullptr;
  return data != nullptr;
}

void CCvRTSampleBuffer::Init(CCorvelStream* src, CCorvelSample* who, int32_t position, double first, double last,
                             int32_t guardAt, uint8_t* guardFrom, int16_t bps, int32_t frames, bool isReady) {
  source = src;
  owner = who;
  filePosition = position;
  start = first;
  end = last;
  guardIndex = guardAt;
  guardSource = guardFrom;
  bytesPerSample = bps;
  // The first frame stays on the lead whatever the width.
  if (pages && bps > 0 && bps <= static_cast<int16_t>(sizeof(float))) data = pages + kFrameLead - 4 * bps;
  frameCount = frames;
  ready.store(isReady ? 1 : 0, std::memory_order_release);
  blockIndex = -1;
  frontier.store(-1, std::memory_order_relaxed);
  anchor = 0;
  holdsEnd = !(frameCount > end);
  ZeroAfterEnd();
}

void CCvRTSampleBuffer::ZeroAfterEnd() {
  if (!holdsEnd || !data || bytesPerSample <= 0) return;
  const int64_t at = static_cast<int64_t>(frameCount - start) + 4;
  const int64_t capacity = (gCorvelPlatform->GetIoBlockSize() + CCvSampleStreamManager::kBufferSlack) / bytesPerSample;
  if (at < 4 || at + kZeroTailSamples > capacity) return;
  std::memset(data + at * bytesPerSample, 0, static_cast<size_t>(kZeroTailSamples) * bytesPerSample);
}

void CCvRTSampleBuffer::LinkGuard(uint8_t* from, int32_t at) {
  guardSource = from;
  guardIndex = at;
  RefreshGuard();
}

void CCvRTSampleBuffer::RefreshGuard() {
  if (!guardSource || !data || guardIndex < 4) return;
  const size_t w = static_cast<size_t>(bytesPerSample);
  std::memcpy(data, guardSource + (guardIndex - 4) * w, 4 * w);
  std::memcpy(guardSource + guardIndex * w, data + 4 * w, 4 * w);
}

void CCvRTSampleBuffer::CopyLoopGuard(CCvRTSampleBuffer* other, int32_t loopStart, int32_t loopEnd) {
  if (!IsReady() || !other || !other->data || !data) return;
  const size_t w = static_cast<size_t>(bytesPerSample);
  const int64_t capacity = (gCorvelPlatform->GetIoBlockSize() + CCvSampleStreamManager::kBufferSlack) / w;
  if (loopStart <= 3) {
    const int64_t from = static_cast<int64_t>(loopEnd - start) + 4 - 4;  // area index of loop end - 4
    if (from >= 0 && from + 4 <= capacity) std::memcpy(other->data, data + from * w, 4 * w);
  }
  if (loopEnd >= frameCount - 4) {
    const int64_t from = static_cast<int64_t>(loopStart - other->start) + 4;
    const int64_t to = static_cast<int64_t>(frameCount - start) + 4;
    if (from >= 0 && from + 4 <= capacity && to >= 0 && to + 4 <= capacity)
      std::memcpy(data + to * w, other->data + from * w, 4 * w);
  }
}

// ---- stream list ----

CCorvelDoubleLinkObject* CCvRTStreamSampleList::LinkOf(CCorvelSample* sample) {
  return dynamic_cast<CCorvelDoubleLinkObject*>(sample);
}

CCorvelSample* CCvRTStreamSampleList::SampleOf(CCorvelSingleLinkObject* link) {
  return dynamic_cast<CCorvelSample*>(link);
}

// ---- manager ----

CCvSampleStreamManager::CCvSampleStreamManager(int32_t preloadFrames)
    : preloadFrames_(std::max(preloadFrames, kMinPreloadFrames)) {
  gCorvelPlatform->InitLock(&serveLock_);
  gCorvelPlatform->InitLock(&queueLock_);
  ioBlock_ = gCorvelPlatform->GetIoBlockSize();
  scratch_ = static_cast<uint8_t*>(gCorvelPlatform->AllocPages(ioBlock_ + kBufferSlack));
}

CCvSampleStreamManager::~CCvSampleStreamManager() {
  SetRunning(false);
  {
    LockScope serve(&serveLock_);  // lets a running pass finish
  }
  ReleaseAll();
  {
    LockScope queue(&queueLock_);
    EmptyQueue(queueA_);
    EmptyQueue(queueB_);
    streams_.Clear();
  }
  pool_.DeleteAll();
  if (scratch_) gCorvelPlatform->FreePages(scratch_);
  gCorvelPlatform->DeleteLock(&serveLock_);
  gCorvelPlatform->DeleteLock(&queueLock_);
}

int32_t CCvSampleStreamManager::GetQueuedCount() { return queuedReads_.load(std::memory_order_acquire); }

int32_t CCvSampleStreamManager::GetPoolCount() {
  LockScope queue(&queueLock_);
  return pool_.GetCount();
}

void CCvSampleStreamManager::TakeFromPoolHead(int64_t n, CCorvelDoubleLinkList& out) {
  for (int64_t i = 0; i < n; ++i) {
    CCvRTSampleBuffer* b = pool_.TakeFirst();
    if (!b) break;
    out.Append(b);
  }
}

CCvRTSampleBufferList* CCvSampleStreamManager::AllocBuffers(uint64_t totalBytes) {
  if (bufferCount_ != 0) ReleaseAll();
  int64_t wanted = static_cast<int64_t>(totalBytes / ioBlock_) + 16;
  const int64_t cost = ioBlock_ + 144;
  const uint64_t available = gCorvelPlatform->GetAvailablePhysicalMemory();
  if (wanted * cost > bufferCount_ * cost && static_cast<uint64_t>((wanted - bufferCount_) * cost) > available)
    wanted = static_cast<int64_t>(available / cost);
  // The audio side takes the queue lock for every buffer it takes or gives
  // back, so the buffers and their pages are made and freed outside it; under
  // the lock they are only linked and unlinked.
  const int64_t have = GetPoolCount();
  CCorvelDoubleLinkList fresh;
  bool refused = false;
  for (int64_t i = have; i < wanted; ++i) {
    auto* b = new CCvRTSampleBuffer;
    if (!b->AllocateData()) {
      delete b;
      refused = true;
      break;
    }
    fresh.Append(b);
  }
  CCorvelDoubleLinkList doomed;  // deletes what it holds when it goes
  {
    LockScope queue(&queueLock_);
    while (CCorvelSingleLinkObject* link = fresh.RemoveFirst()) pool_.Append(static_cast<CCorvelDoubleLinkObject*>(link));
    // Out of memory: give a fifth back so that the rest of the program can breathe.
    if (refused) TakeFromPoolHead(static_cast<int64_t>(pool_.GetCount() * 0.2), doomed);
    if (pool_.GetCount() > wanted) TakeFromPoolHead(pool_.GetCount() - wanted, doomed);
    bufferCount_ = pool_.GetCount();
  }
  if (!doomed.IsEmpty()) {
    // A serve pass may still be reading into a buffer that was given back to
    // the pool a moment ago: let it finish before the buffer goes.
    LockScope serve(&serveLock_);
    doomed.DeleteAll();
  }
  return &pool_;
}

bool CCvSampleStreamManager::AddPoolBuffer() {
  auto* b = new CCvRTSampleBuffer;
  if (!b->AllocateData()) {
    delete b;
    return false;
  }
  LockScope queue(&queueLock_);
  pool_.Append(b);
  return true;
}

void CCvSampleStreamManager::ReleaseStream(CCorvelSample* sample) {
  sample->ReleaseBuffers();
  if (CCorvelDoubleLinkObject* link = CCvRTStreamSampleList::LinkOf(sample)) streams_.Remove(link);
}

void CCvSampleStreamManager::ReleaseAll() {
  LockScope queue(&queueLock_);
  while (CCorvelSingleLinkObject* link = streams_.GetFirst()) {
    CCorvelSample* sample = CCvRTStreamSampleList::SampleOf(link);
    if (sample) sample->ReleaseBuffers();
    streams_.Remove(link);
  }
}

void CCvSampleStreamManager::EmptyQueue(CCvRTSampleBufferList& q) {
  while (CCvVerticalSingleLinkObject* link = q.queue.GetFirst()) {
    CCvRTSampleBuffer* b = CCvRTSampleBuffer::FromQueueLink(link);
    if (q.queue.Remove(link)) CountReadOff();
    b->queued = 0;
    b->owner = nullptr;
  }
  q.sum = 0;
}

void CCvSampleStreamManager::StopStreaming() {
  SetRunning(false);
  {
    LockScope serve(&serveLock_);
    LockScope queue(&queueLock_);  // the serve pass is over: nesting here cannot meet a pass
    EmptyQueue(queueA_);
    EmptyQueue(queueB_);
  }
  ReleaseAll();
  {
    LockScope queue(&queueLock_);
    streams_.Clear();
  }
  SetRunning(true);
}

// Lock order: a streamed sample's table lock comes before the queue lock
// (Fetch holds its sample's tables while it takes, queues and gives back
// buffers here); the queue lock is never held while waiting for a table lock.
// Reclaiming an idle sample's buffers below changes that sample's tables under
// the queue lock, so it only tries the victim's table lock: a sample whose
// tables another thread holds (a render worker fetching) is passed over for
// the next idle one.
CCvRTSampleBuffer* CCvSampleStreamManager::TakeFreeBuffer() {
  LockScope queue(&queueLock_);
  CCvRTSampleBuffer* b = TakeIdle();
  if (!b) {
    for (CCorvelSingleLinkObject* link = streams_.GetFirst(); link; link = link->next) {
      CCorvelSample* sample = CCvRTStreamSampleList::SampleOf(link);
      if (!sample || sample->useCount.load(std::memory_order_relaxed) > 0) continue;
      const int32_t released = sample->TryReleaseBuffers();
      if (released < 0) continue;
      if (released > 0) streams_.Remove(link);
      break;
    }
    b = TakeIdle();
  }
  if (b) {
    b->generation.fetch_add(1, std::memory_order_relaxed);
    b->ready.store(0, std::memory_order_relaxed);
  }
  return b;
}

CCvRTSampleBuffer* CCvSampleStreamManager::TakeIdle() {
  CCvRTSampleBuffer* b = pool_.TakeFirst();
  // One read runs at a time: the buffer it writes goes to the back.
  if (b && b->reading) {
    pool_.Append(b);
    b = pool_.TakeFirst();
    if (b && b->reading) {
      pool_.Append(b);
      b = nullptr;
    }
  }
  return b;
}

void CCvSampleStreamManager::ReturnBuffer(CCvRTSampleBuffer* b) {
  if (!b || b->pinned) return;
  LockScope queue(&queueLock_);
  // A buffer given back while its read is still queued leaves the queue, so it
  // is never linked into the queue and the pool at once.
  if (b->queued) {
    for (CCvRTSampleBufferList* q : {&queueA_, &queueB_}) {
      if (q->queue.Remove(b)) {
        CountReadOff();
        q->sum -= b->bytesPerSample;
        break;
      }
    }
    b->queued = 0;
  }
  b->generation.fetch_add(1, std::memory_order_relaxed);
  b->ready.store(0, std::memory_order_relaxed);
  pool_.Append(b);
}

void CCvSampleStreamManager::QueueRead(CCvRTSampleBuffer* b) {
  if (!b) return;
  LockScope queue(&queueLock_);
  CCvRTSampleBufferList& q = queueSelector_.load(std::memory_order_relaxed) == 1 ? queueB_ : queueA_;
  if (b->queued) return;
  q.queue.Append(b);
  queuedReads_.fetch_add(1, std::memory_order_relaxed);
  q.sum += b->bytesPerSample;
  b->queued = 1;
  readsQueued_.store(true, std::memory_order_release);
}

void CCvSampleStreamManager::TouchStream(CCorvelSample* sample) {
  CCorvelDoubleLinkObject* link = CCvRTStreamSampleList::LinkOf(sample);
  if (!link) return;
  LockScope queue(&queueLock_);
  if (link->next || link->previous || streams_.GetFirst() == link) streams_.Remove(link);
  streams_.Append(link);
}

void CCvSampleStreamManager::UnregisterStream(CCorvelSample* sample) {
  if (!sample) return;
  LockScope queue(&queueLock_);
  ReleaseStream(sample);
}

bool CCvSampleStreamManager::StillQueued(const QueuedRequest& r, const CCvRTSampleBufferList& q) {
  CCvRTSampleBuffer* b = r.buffer;
  if (!b || !b->queued || b->generation.load(std::memory_order_relaxed) != r.generation) return false;
  // Constant time, as the lock is held: a node of q has links that q agrees with.
  CCvVerticalSingleLinkObject* before = b->verticalPrevious;
  CCvVerticalSingleLinkObject* after = b->verticalNext;
  return (before ? before->verticalNext : q.queue.GetFirst()) == b &&
         (after ? static_cast<CCvVerticalDoubleLinkObject*>(after)->verticalPrevious : q.queue.GetLast()) == b;
}

CCvSampleStreamManager::QueuedRequest CCvSampleStreamManager::Newest(const CCvRTSampleBufferList& q) {
  CCvVerticalSingleLinkObject* last = q.queue.GetLast();
  if (!last) return {};
  CCvRTSampleBuffer* b = CCvRTSampleBuffer::FromQueueLink(last);
  return {b, b->generation.load(std::memory_order_relaxed)};
}

void CCvSampleStreamManager::ReadRequest(const QueuedRequest& r) {
  CCvRTSampleBuffer* b = r.buffer;
  CCorvelStream* source;
  int32_t position;
  int16_t bps;
  bool holdsEnd;
  double start;
  int32_t frames;
  uint8_t* destination;
  {
    LockScope queue(&queueLock_);
    if (b->generation.load(std::memory_order_relaxed) != r.generation) return;
    source = b->source;
    position = b->filePosition;
    bps = b->bytesPerSample;
    holdsEnd = b->holdsEnd != 0;
    start = b->start;
    frames = b->frameCount;
    destination = b->FirstFrame();
    if (!source || !scratch_ || bps <= 0 || !destination) return;
    b->reading = 1;
  }
  // A whole block in whole sectors inside the file goes straight into the
  // buffer, which the pool keeps back until the read is over (a block that
  // holds the sample's end reads what follows it too, which the zeros after
  // the end then cover). Anything else (a block off the sectors, or one
  // running past the file's end) is read to the page-aligned scratch block
  // and copied, as a direct read would otherwise be copied through a block
  // of the file's own outside the lock.
  const int32_t sector = source->GetSectorSize();
  const bool inPlace = sector > 0 && reinterpret_cast<uintptr_t>(destination) % sector == 0 &&
                       position % sector == 0 && ioBlock_ % static_cast<uint32_t>(sector) == 0 &&
                       static_cast<int64_t>(position) + ioBlock_ <= source->GetSize();
  const int32_t n =
      source->ReadFramesAt(inPlace ? destination : scratch_, ioBlock_, kCorvelLittleEndian, bps, position);
  // A block counts as read only when all of it arrived, or all that the file
  // holds up to its end; anything less stays unready and is asked for again.
  int64_t needed = ioBlock_;
  if (holdsEnd) needed = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(frames - start)) * bps, 0, ioBlock_);
  const bool complete =
      n > 0 && (n >= needed || static_cast<int64_t>(position) + n >= source->GetSize());
  LockScope queue(&queueLock_);
  b->reading = 0;
  if (!complete) return;
  if (b->generation.load(std::memory_order_relaxed) != r.generation || !b->data) return;
  if (!inPlace) std::memcpy(b->data + 4 * bps, scratch_, static_cast<size_t>(n));
  b->RefreshGuard();
  b->ZeroAfterEnd();
  b->SetReady();
}

void CCvSampleStreamManager::Serve(int32_t /*count*/) {
  // Most passes of an offline render, one at the end of every block, find
  // nothing queued in either queue: they only swap the queues, which needs
  // no lock (a read queued meanwhile lands in one queue or the other, as it
  // would have either side of the lock).
  if (queuedReads_.load(std::memory_order_acquire) == 0) {
    queueSelector_.fetch_xor(1, std::memory_order_relaxed);
    return;
  }
  CCvRTSampleBufferList* q;
  {
    LockScope queue(&queueLock_);
    q = queueSelector_.load(std::memory_order_relaxed) == 1 ? &queueA_ : &queueB_;
    // Reads are only ever queued in the other queue, so an empty one stays
    // empty through the pass: such a pass ends here, as it would have ended.
    if (!q->queue.GetFirst()) {
      queueSelector_.fetch_xor(1, std::memory_order_relaxed);
      return;
    }
  }
  {
    LockScope serve(&serveLock_);
    // The queue lock is let go for each read, and meanwhile the audio side may
    // give the buffer back, take it again and queue it for another block, in
    // either queue. A request is therefore known by its buffer and the
    // buffer's generation, and is only touched again while both still match
    // and it still stands in q; otherwise the pass starts over from q's newest.
    QueuedRequest current;
    {
      LockScope queue(&queueLock_);
      current = Newest(*q);
    }
    bool proceed = true;
    bool duplicate = false;  // a second request for the block just read
    while (current.buffer && IsRunning()) {
      CCorvelSample* owner;
      {
        LockScope queue(&queueLock_);
        if (!StillQueued(current, *q)) {
          current = Newest(*q);
          proceed = true;
          duplicate = false;
          continue;
        }
        owner = current.buffer->owner;
      }
      if (duplicate) {
        proceed = true;  // the block was just read for the request before it
      } else if (owner && owner->useCount.load(std::memory_order_relaxed) > 0) {
        const uint64_t t0 = ReadClockNow();
        ReadRequest(current);
        const uint64_t t1 = ReadClockNow();
        LockScope queue(&queueLock_);
        readTimes_[ringIndex_] = static_cast<int32_t>(std::min<uint64_t>(t1 - t0, 0x7FFFFFFF));
        ringIndex_ = (ringIndex_ + 1) & 3;
        const int64_t average = (static_cast<int64_t>(readTimes_[0]) + readTimes_[1] + readTimes_[2] + readTimes_[3]) >> 2;
        averageReadTime_.store(static_cast<int32_t>(average), std::memory_order_relaxed);
        const int64_t load = std::min<int64_t>(average * (queueA_.sum + queueB_.sum), 0x7FFFFFFF);
        if (load > peakLoad_.load(std::memory_order_relaxed))
          peakLoad_.store(static_cast<int32_t>(load), std::memory_order_relaxed);
        proceed = true;
      }
      QueuedRequest next;
      {
        LockScope queue(&queueLock_);
        if (!StillQueued(current, *q)) {
          current = Newest(*q);
          proceed = true;
          duplicate = false;
          continue;
        }
        CCvRTSampleBuffer* b = current.buffer;
        if (CCvVerticalSingleLinkObject* before = q->queue.Previous(b)) {
          next.buffer = CCvRTSampleBuffer::FromQueueLink(before);
          next.generation = next.buffer->generation.load(std::memory_order_relaxed);
        }
        // The two channels of a stereo sample share block numbers: only a request
        // for the same bytes is a duplicate.
        const CCvRTSampleBuffer* n = next.buffer;
        duplicate = proceed && n && n->owner == b->owner && n->blockIndex == b->blockIndex &&
                    n->filePosition == b->filePosition && n->source == b->source;
        if (duplicate) proceed = false;
        b->owner = nullptr;
        q->sum -= b->bytesPerSample;
        if (q->queue.Remove(b)) CountReadOff();
        b->queued = 0;
      }
      if (proceed) break;
      current = next;
    }
  }
  LockScope queue(&queueLock_);
  queueSelector_.fetch_xor(1, std::memory_order_relaxed);
}

int32_t CCvSampleStreamManager::TakeDiskPercentage() {
  const int32_t peak = peakLoad_.exchange(0, std::memory_order_relaxed);
  return static_cast<int32_t>(std::lround(peak * blockTimeReciprocal_ * 100.0));
}
