// The disk-streamed sample: construction from a bank, heads, block tables,
// pinned regions and the audio thread's path (Fetch and read-ahead).
#include "samples/CorvelStreamSample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>

#include "platform/CorvelList.h"
#include "platform/CorvelPlatform.h"
#include "samples/CvStreamFetchCache.h"

namespace {
constexpr int32_t kZeroTail = 72;

uint32_t IoBlock() { return gCorvelPlatform->GetIoBlockSize(); }

// Holds frame `x` (the buffer with the sample's end also holds x == end).
inline bool Holds(const CCvRTSampleBuffer* b, double x) {
  return b->start <= x && (x < b->end || (b->holdsEnd && x <= b->end));
}

// Holds the frames up to loop end `e`: a loop that ends exactly where a block
// ends wraps from that block, so playing it needs nothing of the block after.
inline bool HoldsLoopEnd(const CCvRTSampleBuffer* b, double e) { return Holds(b, e) || (b->start < e && e == b->end); }
}  // namespace

int32_t CvStreamReadAt(CCorvelStream* s, void* destination, uint32_t bytes, uint32_t elementSize, int64_t position) {
  int32_t n = s->ReadFramesAt(destination, bytes, kCorvelLittleEndian, elementSize, position);
  if (n > 0) return n;
  const int32_t status = s->GetStatus();
  s->Seek(position);
  n = s->Read(destination, bytes);
  s->SetStatus(status);
  return n;
}

CCorvelStreamSample::CCorvelStreamSample() { SetBlockFrames(2); }

CCorvelStreamSample::CCorvelStreamSample(CCorvelStream* stream, CorvelTag tag, CCvSampleStreamManager* streamManager,
                                         const CorvelGuid& romSet, int32_t pool, int64_t bodyLength) {
  SetBlockFrames(2);
  poolNumber = pool;
  romSetId = romSet;
  manager = streamManager;
  const uint32_t savedOrder = stream->GetByteOrder();
  stream->SetByteOrder(kCorvelLittleEndian);
  bodyStart_ = stream->Tell();
  const int64_t available = std::max<int64_t>(stream->GetSize() - bodyStart_, 0);
  if (bodyLength < 0 || bodyLength > available) bodyLength = available;
  ReadHeader(stream, tag, bodyLength);
  if (stream->GetStatus() != kCorvelOk) {
    stream->SetByteOrder(savedOrder);
    return;
  }
  if (tag == kCvTagOldSample) {
    // The older chunk is small and never streams.
    ReadFrameBlock(stream, bodyStart_ + layoutOffsets[0], 0);
    if (layoutOffsets[1] != layoutOffsets[0])
      ReadFrameBlock(stream, bodyStart_ + layoutOffsets[1], 1);
    else
      rightBlock = leftBlock;
    if (poolNumber != -1) {
      dataStream = stream;
      stream->AddRef();
    }
    ValidateLoops();
    stream->SetByteOrder(savedOrder);
    return;
  }
  dataStream = stream;
  stream->AddRef();
  streamed = 1;
  SetBlockFrames(width);
  for (int32_t c = 0; c < Channels(); ++c) {
    residentList[c] = new CCvRTSampleBufferList;
    pinnedList[c] = new CCvRTSampleBufferList;
  }
  // The loop zones decide how long the head must be, so they are read first.
  stream->SetByteOrder(kCorvelLittleEndian);
  if (extensionOffset != 0) {
    stream->Seek(bodyStart_ + extensionOffset);
    ReadExtensions(stream, bodyStart_ + bodyLength);
  }
  bool headsLoaded = true;
  for (int32_t c = 0; c < Channels(); ++c) headsLoaded = LoadHead(c, bodyStart_) && headsLoaded;
  // A stereo sample that lost one head cannot play that channel: report it
  // like a sample that lost both.
  if (!headsLoaded) stream->SetStatus(kCorvelNoMemory);
  BuildBlockTables();
  ValidateLoops();
  stream->SetByteOrder(savedOrder);
}

CCorvelStreamSample::~CCorvelStreamSample() {
  ReleaseStreaming();
  // The base destructor would use its own release, which may delete the file.
  ReleaseDataStream();
}

void CCorvelStreamSample::SetBlockFrames(int32_t bytesPerSample) {
  blockFrames = static_cast<double>(IoBlock()) / std::max(bytesPerSample, 1);
  blockReciprocal = 1.0 / blockFrames;
}

// Lock order: the table lock first, then the manager's queue lock (tried
// inside while buffers are taken, queued and given back). Nothing may wait for
// a table lock while holding the queue lock: the manager's reclaim of an idle
// sample's buffers, which runs under the queue lock, must only try it.
//
// The holder of a table lock never waits inside (the queue lock is only
// tried), so it is held for a few table lookups. A thread kept off the CPU
// while holding it could still hold it for long: the spin is bounded, and a
// lock still taken then is a counted miss, the voice skipping its block.
bool CCorvelStreamSample::TryLockTables() {
  for (int spins = 0; tableLock_.test_and_set(std::memory_order_acquire); ++spins) {
    if (spins >= kTableLockSpins) {
      if (manager) manager->CountMiss();
      return false;
    }
    _mm_pause();
  }
  return true;
}

bool CCorvelStreamSample::LoadHead(int32_t c, int64_t bodyStart) {
  if (!dataStream) return false;
  const int64_t offset = layoutOffsets[c];
  if (offset == 0) return true;
  const int64_t bps = width;
  const int64_t position = bodyStart + offset;
  if (position > 0x7FFFFFFF) return false;
  channelPosition[c] = static_cast<int32_t>(position);
  int64_t s = dataStream->GetSectorSize();
  if (s <= 0) s = bps;  // no sector size: frame alignment only
  const int64_t preload = manager ? manager->GetPreloadFrames() : CCvSampleStreamManager::kMinPreloadFrames;
  const int64_t k = preload * bps / s;
  const int64_t f = position / s;
  const int64_t channelBytes = bytesPerChannel;
  int64_t headBytes = std::min(channelBytes, (f + k + 2) * s - position);
  if (headBytes < channelBytes) {
    // A short loop that starts in the head and ends just after it would
    // keep a voice requesting the same block: take its end into the head.
    const CCvSampleLoopZone* zone = loopZones ? loopZones->Item(0) : nullptr;
    const int64_t o = zone ? zone->start : 0;
    const int64_t h = zone ? zone->end - 1 : frameCount;
    const int64_t B = static_cast<int64_t>(blockFrames);
    if (h - o < 0.5 * blockFrames && B > 0) {
      const int64_t w = headBytes / bps;
      const int64_t v = std::max<int64_t>(s / bps, 1);
      const int64_t A = ((h - w) % B + B) % B;
      if (h > w && (o < w || (o > w && (o - w) % B > A)))
        headBytes = std::min(channelBytes, (f + k + 2 + (A + v - 1) / v) * s - position);
    }
  }
  headBytes -= headBytes % bps;
  if (headBytes <= 0) return false;
  const uint64_t blockBytes = static_cast<uint64_t>(headBytes) + (kCvGuardFrames + kZeroTail) * bps;
  if (blockBytes > 0xFFFFFFFFull || gCorvelPlatform->GetAvailablePhysicalMemory() < blockBytes) return false;
  auto* data = static_cast<uint8_t*>(gCorvelPlatform->AllocLargeBlock(static_cast<uint32_t>(blockBytes)));
  if (!data) return false;
  // An ordinary read: the head is longer than one positioned frame read may be.
  const int32_t status = dataStream->GetStatus();
  dataStream->Seek(position);
  const int32_t n = dataStream->Read(data + kCvGuardFrames * bps, static_cast<uint32_t>(headBytes));
  dataStream->SetStatus(status);
  if (n != headBytes) {
    gCorvelPlatform->FreePages(data);
    return false;
  }
  // The read filled the frames; only the guard frames before them and the
  // zeros after them are cleared.
  std::memset(data, 0, static_cast<size_t>(kCvGuardFrames * bps));
  std::memset(data + kCvGuardFrames * bps + headBytes, 0, static_cast<size_t>(kZeroTail * bps));
  auto* head = new CCvRTSampleBuffer;
  head->data = data;
  const double end = static_cast<double>(headBytes / bps);
  head->Init(dataStream, nullptr, static_cast<int32_t>(position), 0, end, static_cast<int32_t>(end), nullptr,
             static_cast<int16_t>(bps), frameCount, true);
  head->pinned = 1;
  head->blockIndex = 0;
  head->SetFrontier(0);
  head->anchor = 1;
  pinnedList[c]->Append(head);
  table[c].ReplaceAt(head, 0);
  return true;
}

void CCorvelStreamSample::BuildBlockTables() {
  for (int32_t c = 0; c < 2; ++c) {
    CCvRTSampleBuffer* head = table[c].Buffer(0);
    if (!head) continue;
    const int32_t n = static_cast<int32_t>(std::floor((frameCount - head->end) * blockReciprocal)) + 3;
    if (n > table[c].GetCount()) table[c].ReplaceAt(nullptr, n - 1);
    delete[] anchorTable[c];
    anchorTable[c] = new int32_t[static_cast<size_t>(table[c].GetCount())]();
  }
  Relayout();
}

int32_t CCorvelStreamSample::GetHeadEnd(int32_t c) {
  CCvRTSampleBuffer* head = table[c & 1].Buffer(0);
  return head ? static_cast<int32_t>(head->end) : 0;
}

void CCorvelStreamSample::SetEntry(int32_t c, int32_t index, CCvRTSampleBuffer* buffer) {
  // The table never owns: only empty entries are written, so nothing is deleted.
  if (index >= 0 && index < table[c].GetCount() && !table[c].GetAt(index)) table[c].ReplaceAt(buffer, index);
}

void CCorvelStreamSample::ClearTables() {
  Relayout();
  for (int32_t c = 0; c < 2; ++c) {
    for (int32_t i = table[c].GetCount() - 1; i >= 0; --i) table[c].RemoveAt(i);
    delete[] anchorTable[c];
    anchorTable[c] = nullptr;
  }
}

int64_t CCorvelStreamSample::GetDataBytes() {
  if (!streamed) return CCorvelSample::GetDataBytes();
  int64_t bytes = 0;
  for (int32_t c = 0; c < Channels(); ++c) bytes += static_cast<int64_t>(width) * GetHeadEnd(c);
  return bytes;
}

// ---- lookups ----

int32_t CCorvelStreamSample::BlockIndex(double x, int32_t c) {
  if (x >= frameCount) x = frameCount - 1;
  CCvSampleBufferList& t = table[c & 1];
  const int32_t n = t.GetCount();
  if (n == 0) return 0;
  CCvRTSampleBuffer* head = t.Buffer(0);
  const double headEnd = head ? head->end : 0;
  if (x < headEnd) return 0;
  const int32_t i = static_cast<int32_t>((x - headEnd) * blockReciprocal) + 1;
  if (i < n) {
    if (CCvRTSampleBuffer* b = t.Buffer(i)) {
      if (x >= b->end) return i + 1;
      if (x < b->start) return i - 1;
    }
  }
  return i;
}

int32_t CCorvelStreamSample::GetBuffer(CCvRTSampleBuffer** out, double x, int32_t c) {
  const int32_t i = BlockIndex(x, c);
  CCvRTSampleBuffer* b = i >= 0 && i < table[c & 1].GetCount() ? table[c & 1].Buffer(i) : nullptr;
  if (out) *out = b;
  return i;
}

CCvRTSampleBuffer* CCorvelStreamSample::GetHeadBuffer(int32_t c) {
  if (c < 0 || c > 1 || !residentList[c] || table[c].GetCount() == 0) return nullptr;
  return table[c].Buffer(0);
}

CCvRTSampleBuffer* CCorvelStreamSample::AnchorOf(int32_t block, int32_t c) {
  if (!anchorTable[c] || block < 0 || block >= table[c].GetCount()) return nullptr;
  return table[c].Buffer(anchorTable[c][block]);
}

// ---- pinned regions ----

bool CCorvelStreamSample::ReadNow(CCvRTSampleBuffer* b) {
  if (!b->source || !b->data) return false;
  const int32_t n = CvStreamReadAt(b->source, b->FirstFrame(), IoBlock(), static_cast<uint32_t>(b->bytesPerSample),
                                   b->filePosition);
  int64_t needed = IoBlock();
  if (b->holdsEnd)
    needed = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(b->frameCount - b->start)) * b->bytesPerSample, 0,
                                 IoBlock());
  if (n < needed || n <= 0) return false;
  b->RefreshGuard();
  b->ZeroAfterEnd();
  b->SetReady();
  return true;
}

void CCorvelStreamSample::PreloadLoops(CCorvelList* regions) {
  if (!streamed || audioFile) return;
  for (int32_t i = 0; regions && i < regions->GetCount(); ++i)
    if (auto* r = dynamic_cast<CCvPinRegion*>(regions->GetAt(i))) PinRange(r->start, r->end < 0 ? frameCount : r->end);
  for (int32_t i = 0; loopZones && i < loopZones->GetCount(); ++i)
    if (const CCvSampleLoopZone* z = loopZones->Item(i)) PinRange(z->start, z->end - 1);
  for (int32_t c = 0; c < Channels(); ++c) {
    if (!pinnedList[c]) continue;
    // Keep the list in table order; a pinned buffer that lost its entry has
    // no use and would only leak.
    for (CCvRTSampleBuffer* b = pinnedList[c]->First(); b;) {
      CCvRTSampleBuffer* next = CCvRTSampleBuffer::FromMainLink(b->next);
      if (table[c].GetAt(b->blockIndex) != b) {
        pinnedList[c]->Remove(b);
        delete b;
      }
      b = next;
    }
    pinnedList[c]->Clear();
    for (int32_t i = 0; i < table[c].GetCount(); ++i)
      if (CCvRTSampleBuffer* b = table[c].Buffer(i); b && b->pinned) pinnedList[c]->Append(b);
    BuildChains(c);
  }
  Relayout();
}

void CCorvelStreamSample::PinRange(int32_t a, int32_t b) {
  const int64_t preload = manager ? manager->GetPreloadFrames() : CCvSampleStreamManager::kMinPreloadFrames;
  for (int32_t c = 0; c < Channels(); ++c) {
    if (!pinnedList[c] || table[c].GetCount() == 0) continue;
    const int32_t first = BlockIndex(a, c);
    const int32_t last = BlockIndex(b - a > preload ? a + preload : b, c);
    double p = a;
    for (int32_t j = first; j <= last; ++j) {
      CCvRTSampleBuffer* buf = nullptr;
      const int32_t index = GetBuffer(&buf, p, c);
      if (buf && !buf->pinned) {
        if (buf->queued || !buf->IsReady()) {
          // Still waiting for the streamer: give it back and read it here.
          Release(buf, c);
          buf = nullptr;
        } else {
          residentList[c]->Remove(buf);
          buf->pinned = 1;
          pinnedList[c]->Append(buf);
          if (manager) manager->AddPoolBuffer();  // the pool keeps its size
        }
      }
      if (!buf) {
        if (index <= 0 || index >= table[c].GetCount()) break;
        buf = new CCvRTSampleBuffer;
        if (!buf->AllocateData()) {
          delete buf;
          break;
        }
        const double start = GetHeadEnd(c) + (index - 1) * blockFrames;
        buf->Init(dataStream, nullptr, static_cast<int32_t>(start * width + channelPosition[c]), start,
                  start + blockFrames, 0, nullptr, width, frameCount, false);
        ReadNow(buf);
        buf->pinned = 1;
        buf->blockIndex = index;
        SetEntry(c, index, buf);
        pinnedList[c]->Append(buf);
      }
      if (buf->holdsEnd) break;
      p = buf->end;
    }
  }
}

void CCorvelStreamSample::BuildChains(int32_t c) {
  CCvRTSampleBufferList* list = pinnedList[c];
  if (!list || !anchorTable[c]) return;
  for (CCvRTSampleBuffer* b = CCvRTSampleBuffer::FromMainLink(list->GetLast()); b;) {
    auto* before = CCvRTSampleBuffer::FromMainLink(list->Previous(b));
    if (before && before->end > b->start) {
      b->anchor = 0;
    } else {
      b->anchor = 1;
      b->SetFrontier(b->blockIndex);
    }
    b = before;
  }
  const int32_t n = table[c].GetCount();
  int32_t governing = 0;
  for (int32_t i = 0; i < n; ++i) {
    CCvRTSampleBuffer* b = table[c].Buffer(i);
    if (b && b->pinned && b->anchor) governing = i;
    anchorTable[c][i] = governing;
  }
  for (CCvRTSampleBuffer* a = list->First(); a; a = CCvRTSampleBuffer::FromMainLink(a->next)) {
    if (!a->anchor) continue;
    auto* nextPinned = CCvRTSampleBuffer::FromMainLink(a->next);
    for (int32_t j = a->blockIndex + 1; j < n; ++j) {
      CCvRTSampleBuffer* e = table[c].Buffer(j);
      if (!e) break;
      a->SetFrontier(a->Frontier() + 1);
      if (e == nextPinned || e->holdsEnd) break;
    }
  }
}

// ---- audio thread ----

int32_t CCorvelStreamSample::ReadAhead(CCvRTSampleBuffer* cur, double x, int32_t c) {
  const double preload = manager ? manager->GetPreloadFrames() : 0;
  const int32_t target = BlockIndex(x + preload + blockFrames, c);
  if (cur->blockIndex < 0) return 2;
  CCvRTSampleBuffer* a = AnchorOf(cur->blockIndex, c);
  if (!a || a->Frontier() >= target) return 0;
  while (auto* n = CCvRTSampleBuffer::FromMainLink(a->next)) {
    if (a->Frontier() < n->blockIndex && a->Frontier() < target) break;
    a = n;
  }
  const int32_t frontier = a->Frontier();
  if (frontier < target && frontier >= 0 && frontier < table[c].GetCount()) {
    CCvRTSampleBuffer* f = table[c].Buffer(frontier);
    if (f && !f->queued) RequestNext(f, a, c);
  }
  return 0;
}

void CCorvelStreamSample::RequestNext(CCvRTSampleBuffer* f, CCvRTSampleBuffer* a, int32_t c) {
  if (f->holdsEnd || !manager) return;
  const double x = f->end;
  CCvRTSampleBuffer* found = nullptr;
  const int32_t index = GetBuffer(&found, x, c);
  if (found) {
    a->SetFrontier(a->Frontier() + 1);
    return;
  }
  // The buffer is taken and queued in one hold of the queue lock; a busy lock
  // leaves the frontier where it is, so the next block asks again.
  if (!manager->TryEnterQueueLock()) return;
  if (CCvRTSampleBuffer* b = manager->TakeFreeBuffer()) {
    b->Init(dataStream, this, static_cast<int32_t>(width * x + channelPosition[c]), x, x + blockFrames,
            static_cast<int32_t>(x - f->start), f->FirstFrame(), width, frameCount, false);
    SetEntry(c, index, b);
    b->blockIndex = index;
    a->SetFrontier(a->Frontier() + 1);
    residentList[c]->Append(b);
    manager->QueueRead(b);
  }
  manager->LeaveQueueLock();
}

void CCorvelStreamSample::Release(CCvRTSampleBuffer* b, int32_t c) {
  if (b->pinned) return;
  residentList[c]->Remove(b);
  const int32_t index = b->blockIndex;
  if (index >= 0 && index < table[c].GetCount()) {
    if (table[c].GetAt(index) == b) table[c].DetachAt(index);
    if (CCvRTSampleBuffer* a = AnchorOf(index, c)) a->SetFrontier(a->blockIndex);
  }
  b->blockIndex = -1;
  // Bookkeeping first: once in the pool another thread may take it at once.
  if (manager) manager->ReturnBuffer(b);
}

void CCorvelStreamSample::ReleaseFrom(CCvRTSampleBuffer* b, int32_t c) {
  const int32_t index = b->blockIndex;
  Release(b, c);
  for (int32_t j = index + 1; index >= 0 && j < table[c].GetCount(); ++j) {
    CCvRTSampleBuffer* e = table[c].Buffer(j);
    if (!e || e->pinned || e->IsReady()) break;
    Release(e, c);
  }
}

int32_t CCorvelStreamSample::Fetch(int32_t frames, double position, double step, CCvLoopState* loop,
                                   CCvRTSampleBuffer** current, CCvSampleSegments* record, int32_t channel) {
  if (!TryLockTables()) return 2;
  const int32_t result = FetchChannel(frames, position, step, loop, current, record, channel);
  UnlockTables();
  return result;
}

int32_t CCorvelStreamSample::FetchAll(int32_t frames, double position, double step, CCvLoopState* loop,
                                      CCvRTSampleBuffer** current, CCvSampleSegments* record) {
  if (!TryLockTables()) return 2;
  int32_t result = FetchChannel(frames + 4, position, step, loop, current, record, 0);
  if (IsStereo()) result |= FetchChannel(frames + 4, position, step, loop, current, record, 1);
  UnlockTables();
  return result;
}

int32_t CCorvelStreamSample::FetchKept(int32_t frames, double position, double step, CCvLoopState* loop,
                                       CCvRTSampleBuffer** current, CCvSampleSegments* record, int32_t channel,
                                       CvStreamFetchCache* cache) {
  if (!cache) {
    return channel < 0 ? FetchAll(frames, position, step, loop, current, record)
                       : Fetch(frames, position, step, loop, current, record, channel);
  }
  if (!TryLockTables()) return 2;
  int32_t result;
  if (channel >= 0) {
    result = FetchKeptChannel(frames, position, step, loop, current, record, channel, cache);
  } else {
    result = FetchKeptChannel(frames + 4, position, step, loop, current, record, 0, cache);
    if (IsStereo()) result |= FetchKeptChannel(frames + 4, position, step, loop, current, record, 1, cache);
  }
  cache->stereo = IsStereo();
  cache->epoch = &layoutEpoch_;
  cache->epochSeen = layoutEpoch_.load(std::memory_order_relaxed);
  UnlockTables();
  return result;
}

int32_t CCorvelStreamSample::FetchKeptChannel(int32_t frames, double x, double s, CCvLoopState* L,
                                              CCvRTSampleBuffer** C, CCvSampleSegments* R, int32_t c,
                                              CvStreamFetchCache* cache) {
  if (c < 0 || c > 1 || !C) return FetchChannel(frames, x, s, L, C, R, c);
  CvStreamFetchCache::Channel& k = cache->channel[c];
  // The slot names what the cache saw: trusted only while neither this
  // sample's buffers were rebuilt or given back (the buffer may be gone: it is
  // not touched then) nor the buffer went back to the pool since.
  if (C[c] && C[c] == k.buffer &&
      (cache->epoch != &layoutEpoch_ || cache->epochSeen != layoutEpoch_.load(std::memory_order_relaxed) ||
       C[c]->generation.load(std::memory_order_relaxed) != k.generation))
    C[c] = nullptr;
  const int32_t result = FetchChannel(frames, x, s, L, C, R, c);
  k = {};
  CCvRTSampleBuffer* b = C[c];
  if (!b) return result;
  k.buffer = b;
  k.generation = b->generation.load(std::memory_order_relaxed);
  if (!L || !b->IsReady() || b->blockIndex < 0 || !b->data) return result;
  k.holdsEnd = b->holdsEnd != 0;
  k.data = b->FirstFrame();
  k.start = b->start;
  k.end = b->end;
  k.loopEnd = L->loopEnd;
  const bool loopEndHere = HoldsLoopEnd(b, L->loopEnd);
  k.limit = loopEndHere ? L->loopEnd : b->end;
  k.lookAhead = loopEndHere ? 0 : 2;
  k.blockFrames = blockFrames;
  k.manager = manager;
  if (CCvRTSampleBuffer* a = AnchorOf(b->blockIndex, c)) {
    k.frontier = &a->frontier;
    k.frontierSeen = a->Frontier();
    k.readAheadBelow = ReadAheadBound(k.frontierSeen, c);
  }
  k.serves = true;
  return result;
}

// Read-ahead asks for nothing while BlockIndex (stop + preload + B) stays at
// or below the frontier: up to a frame before the frontier block's end (the
// blocks lie on the grid of B from the head's end; the frame of margin keeps
// rounding of the index arithmetic out), and anywhere once the frontier
// reaches the block of the last frame, where BlockIndex stops growing.
double CCorvelStreamSample::ReadAheadBound(int32_t frontier, int32_t c) {
  if (frontier < 0) return -HUGE_VAL;
  if (table[c].GetCount() == 0 || frontier >= BlockIndex(frameCount - 1, c)) return HUGE_VAL;
  const CCvRTSampleBuffer* head = table[c].Buffer(0);
  const double headEnd = head ? head->end : 0;
  return (frontier == 0 ? headEnd : headEnd + frontier * blockFrames) - 1;
}

int32_t CCorvelStreamSample::FetchChannel(int32_t frames, double x, double s, CCvLoopState* L, CCvRTSampleBuffer** C,
                                          CCvSampleSegments* R, int32_t c) {
  if (c < 0 || c > 1 || !residentList[c] || !C || !R || !L) return 2;
  const double span = frames * s;
  double stop = x + span;
  double loopStart = L->loopStart;
  double loopEnd = L->loopEnd;
  bool switchPending = L->switchPending != 0;

  CCvRTSampleBuffer* cur = C[c];
  if (!cur || !Holds(cur, x)) {
    GetBuffer(&cur, x, c);
    if (!cur) return 2;
    C[c] = cur;
  }
  int32_t result = ReadAhead(cur, stop, c);
  if (!HoldsLoopEnd(cur, loopEnd) && stop + 2 * span > cur->end) {
    CCvRTSampleBuffer* next = nullptr;
    GetBuffer(&next, cur->end, c);
    if (!next) {
      result = 1;
    } else if (!next->IsReady()) {
      // A block whose request is still queued stays: giving it back would
      // have read-ahead ask for it again in the next call and give it back
      // again before the streamer ever got to it. One whose request was
      // dropped (a failed or short read) is given back to be asked afresh.
      // With the queue lock busy the block stays for the next call.
      if (!next->queued && manager && manager->TryEnterQueueLock()) {
        ReleaseFrom(next, c);
        manager->LeaveQueueLock();
      }
      result = 1;
    }
  }
  R->start[c][0] = cur->start;
  R->data[c][0] = cur->FirstFrame();
  R->end[c][0] = cur->end;
  // The block may end in a ready buffer and still start in one the streamer
  // has not read yet: its frames are not there either.
  if (!cur->IsReady()) result = 2;
  int32_t wrap = -1;
  for (int32_t seg = 1; seg < 4; ++seg) {
    cur = C[c];
    CCvRTSampleBuffer* next = nullptr;
    bool jumped = false;  // a jump back or to the next loop
    bool moved = false;
    const double loopEndBefore = loopEnd;
    if (HoldsLoopEnd(cur, loopEnd) && wrap < 0 && stop > loopEnd) {
      x += (static_cast<int64_t>((loopEnd - x) / s) + 1) * s;
      jumped = true;
      if (!switchPending) {
        x -= loopEnd - loopStart;
      } else {
        switchPending = false;
        if (L->LeavesLoop()) {
          x += L->nextLoopStart - loopEnd;
        } else {
          jumped = false;  // runs on past the old end
        }
        loopStart = L->nextLoopStart;
        loopEnd = L->nextLoopEnd;
      }
      stop = x + span;
      GetBuffer(&next, x, c);
      wrap = seg;
      moved = true;
    } else if (!HoldsLoopEnd(cur, loopEnd) && stop > cur->end) {
      GetBuffer(&next, cur->end, c);
      moved = true;
    }
    if (moved) {
      if (!next) {
        R->wrap[c] = wrap;
        return 2;
      }
      if (next != cur) next->LinkGuard(cur->FirstFrame(), static_cast<int32_t>(cur->end - cur->start));
      if (jumped) {
        if (L->loopIndex == 0xFFFF) {
          if (cur->IsReady() && cur->holdsEnd && static_cast<int32_t>(loopEndBefore) >= frameCount - 4) {
            const int64_t at = static_cast<int64_t>(frameCount - cur->start);
            if (at >= 0) std::memset(cur->FirstFrame() + at * cur->bytesPerSample, 0, 4 * cur->bytesPerSample);
          }
        } else {
          cur->CopyLoopGuard(next, static_cast<int32_t>(loopStart), static_cast<int32_t>(loopEndBefore));
        }
      }
      C[c] = next;
      cur = next;
    }
    R->start[c][seg] = cur->start;
    R->data[c][seg] = cur->FirstFrame();
    R->end[c][seg] = cur->end;
    if (!C[c]->IsReady()) result = 2;
  }
  R->wrap[c] = wrap;
  return result;
}

// ---- leaving the manager ----

// A voice starting on the audio side: the sample moves to the recently played
// end of the streams list unless the list is busy (its voice keeps it from
// being reclaimed meanwhile).
void CCorvelStreamSample::Touch() {
  if (!manager || !manager->TryEnterQueueLock()) return;
  manager->TouchStream(this);
  manager->LeaveQueueLock();
}

bool CCorvelStreamSample::ReleaseBuffers() {
  Relayout();
  bool empty = true;
  for (int32_t c = 0; c < 2; ++c) {
    if (!residentList[c]) continue;
    while (CCvRTSampleBuffer* b = residentList[c]->First()) {
      if (b->pinned) {
        residentList[c]->Remove(b);  // cannot happen; never loop on it
        continue;
      }
      Release(b, c);
    }
    empty = empty && residentList[c]->IsEmpty();
  }
  return empty;
}

int32_t CCorvelStreamSample::TryReleaseBuffers() {
  if (tableLock_.test_and_set(std::memory_order_acquire)) return -1;
  const bool empty = ReleaseBuffers();
  UnlockTables();
  return empty ? 1 : 0;
}

void CCorvelStreamSample::Unregister() {
  if (manager) manager->UnregisterStream(this);
}

void CCorvelStreamSample::ReleaseStreaming() {
  Unregister();
  ReleaseBuffers();
  ClearTables();
  for (int32_t c = 0; c < 2; ++c) {
    if (residentList[c]) residentList[c]->Clear();  // pool buffers are the pool's
    delete residentList[c];
    delete pinnedList[c];
    residentList[c] = pinnedList[c] = nullptr;
  }
}

void CCorvelStreamSample::ResetStreamingFields() {
  manager = nullptr;
  audioFile = 0;
  channelPosition[0] = channelPosition[1] = -1;
  streamed = 0;
  useCount.store(0, std::memory_order_relaxed);
  SetBlockFrames(2);
}

void CCorvelStreamSample::ReleaseDataStream() {
  if (audioFile) {
    ReleaseStreamReference();
    return;
  }
  CCorvelSample::ReleaseDataStream();
}
