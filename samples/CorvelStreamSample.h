#pragma once
#include <atomic>
#include <cstdint>

#include "platform/CorvelLinkList.h"
#include "samples/CorvelSample.h"
#include "samples/CvSampleStreamManager.h"

class CCorvelList;

// Reads at a position: the positioned frame read where the stream offers it,
// else a seek and an ordinary read. Bytes read, -1 on failure.
int32_t CvStreamReadAt(CCorvelStream* stream, void* destination, uint32_t bytes, uint32_t elementSize, int64_t position);

// A region a streamed sample keeps in memory for good: the frames a zone
// starts playing at. The bank hands a list of these to PreloadLoops (the
// sample knows nothing of zones).
class CCvPinRegion : public CCorvelObject {
 public:
  CCvPinRegion(int32_t first, int32_t last) : start(first), end(last) {}
  int32_t start;
  int32_t end;  // -1: up to the sample's end
};

// A sample whose frames stay in a file. Each channel keeps its head (the
// first preload frames, ending on a sector boundary) and the regions where
// zones and loops start in pinned buffers; every other block is asked of the
// stream manager a little ahead of the voices and read by the disk streamer.
//
// Bank-backed: the frames lie as planes of a sample chunk in the bank or its
// pool file. File-backed: interleaved in the data chunk of an imported audio
// file (audioFile set, width as in the file). Resident: loaded and no longer
// streaming.
//
// Fetch runs on the audio thread and on render workers. Several workers may
// render voices of one sample at once, so the tables are guarded by a small
// spin lock of the sample's own, held only for table lookups and a request;
// nobody outside the audio side takes it. Neither lock it uses is ever waited
// for long: a busy one is a counted miss (GetMissCount of the manager) and
// the voice skips its block.
class CCorvelStreamSample : public CCorvelSample, public CCorvelDoubleLinkObject {
 public:
  CCorvelStreamSample();
  CCorvelStreamSample(CCorvelStream* stream, CorvelTag tag, CCvSampleStreamManager* manager, const CorvelGuid& romSet,
                      int32_t poolNumber, int64_t bodyLength = -1);
  ~CCorvelStreamSample() override;
  CCorvelStreamSample(const CCorvelStreamSample&) = delete;
  CCorvelStreamSample& operator=(const CCorvelStreamSample&) = delete;

  int64_t GetDataBytes() override;
  void Load() override;
  bool MakeResident(bool detach) override;
  void DropStreaming() override;
  void Reload() override { Load(); }
  void PreloadLoops(CCorvelList* regions) override;
  void WriteInterleaved(CCorvelStream* stream) override;
  bool IsStreamed() override { return streamed != 0; }
  int32_t Fetch(int32_t frames, double position, double step, CCvLoopState* loop, CCvRTSampleBuffer** current,
                CCvSampleSegments* record, int32_t channel) override;
  int32_t FetchAll(int32_t frames, double position, double step, CCvLoopState* loop, CCvRTSampleBuffer** current,
                   CCvSampleSegments* record) override;
  int32_t FetchKept(int32_t frames, double position, double step, CCvLoopState* loop, CCvRTSampleBuffer** current,
                    CCvSampleSegments* record, int32_t channel, CvStreamFetchCache* cache) override;
  int32_t FindBufferAt(CCvRTSampleBuffer** out, double frame, int32_t channel) override {
    return GetBuffer(out, frame, channel);
  }
  void Unregister() override;
  bool ReleaseBuffers() override;
  int32_t TryReleaseBuffers() override;
  void Touch() override;
  CCvRTSampleBuffer* GetHeadBuffer(int32_t channel) override;
  void CopyRawChannel(void* destination, uint32_t bytes, int32_t channel) override;
  void WriteFrameBlocks(CCorvelStream* stream, CorvelTag tag, int64_t* leftPosition, int64_t* rightPosition) override;
  int32_t WriteFramesAs(CCorvelStream* stream, int32_t width) override;
  void ReadAudioFrames(CCorvelStream* stream) override;
  void ReadAudioFramesAt(CCorvelStream* stream, int64_t base, int64_t frame) override;
  void AttachHere(CCorvelStream* stream) override;
  int32_t GetBuffer(CCvRTSampleBuffer** out, double frame, int32_t channel) override;
  // An imported audio file is the user's: it is never deleted with the sample.
  void ReleaseDataStream() override;

  int32_t BlockIndex(double frame, int32_t channel);
  void ReleaseFrom(CCvRTSampleBuffer* buffer, int32_t channel);
  int32_t ReadAhead(CCvRTSampleBuffer* buffer, double frame, int32_t channel);
  // Unregister, then destroys the lists and the tables.
  void ReleaseStreaming();

  int32_t GetTableSize(int32_t channel) const { return table[channel].GetCount(); }
  double GetBlockFrames() const { return blockFrames; }
  int32_t GetHeadEnd(int32_t channel);
  CCvSampleStreamManager* GetStreamManager() const { return manager; }

  int32_t channelPosition[2] = {-1, -1};
  CCvSampleStreamManager* manager = nullptr;
  CCvRTSampleBufferList* residentList[2] = {};
  CCvRTSampleBufferList* pinnedList[2] = {};
  uint8_t streamed = 0;
  double blockFrames = 0;
  double blockReciprocal = 0;
  CCvSampleBufferList table[2];
  int32_t* anchorTable[2] = {};

 private:
  int32_t FetchChannel(int32_t frames, double position, double step, CCvLoopState* loop, CCvRTSampleBuffer** current,
                       CCvSampleSegments* record, int32_t channel);
  // FetchChannel for a voice with a cache: a reader slot naming a buffer the
  // pool took back since is looked up afresh, and the cache describes the
  // slot's buffer afterwards.
  int32_t FetchKeptChannel(int32_t frames, double position, double step, CCvLoopState* loop,
                           CCvRTSampleBuffer** current, CCvSampleSegments* record, int32_t channel,
                           CvStreamFetchCache* cache);
  // Frames at which read-ahead needs more than block `frontier` of channel c.
  double ReadAheadBound(int32_t frontier, int32_t channel);
  // Voices' caches hold buffers, anchors and table facts of this sample:
  // anything that rebuilds those or gives buffers back makes them stale.
  void Relayout() { layoutEpoch_.fetch_add(1, std::memory_order_release); }
  bool LoadHead(int32_t channel, int64_t bodyStart);
  void BuildBlockTables();
  void PinRange(int32_t first, int32_t last);
  void BuildChains(int32_t channel);
  void RequestNext(CCvRTSampleBuffer* from, CCvRTSampleBuffer* anchor, int32_t channel);
  void Release(CCvRTSampleBuffer* buffer, int32_t channel);
  bool ReadNow(CCvRTSampleBuffer* buffer);
  CCvRTSampleBuffer* AnchorOf(int32_t block, int32_t channel);
  void SetEntry(int32_t channel, int32_t index, CCvRTSampleBuffer* buffer);
  void ClearTables();
  void ResetStreamingFields();
  void SetBlockFrames(int32_t bytesPerSample);
  int32_t Channels() const { return IsStereo() ? 2 : 1; }
  // File-backed frames, converted chunk by chunk into two planes.
  void CopyFileFrames(CCorvelStream* destination, int64_t* leftPosition, int64_t* rightPosition);
  void LoadFileFrames();
  void CopyBankPlane(CCorvelStream* destination, int32_t channel);
  void Attach(CCorvelStream* stream);
  int64_t ChannelSourcePosition(int32_t channel) const;
  static constexpr int kTableLockSpins = 4096;
  bool TryLockTables();
  void UnlockTables() { tableLock_.clear(std::memory_order_release); }

  int64_t bodyStart_ = 0;
  uint32_t fileOrder_ = kCorvelLittleEndian;  // byte order of a file-backed source
  int16_t fileWidth_ = 2;                      // its bytes per sample (1 to 4)
  std::atomic_flag tableLock_ = ATOMIC_FLAG_INIT;
  std::atomic<uint32_t> layoutEpoch_{0};
};
