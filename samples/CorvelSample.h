#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/CorvelObject.h"
#include "platform/CorvelStream.h"
#include "platform/CorvelTypes.h"
#include "samples/CorvelMarkers.h"

class CCvRTSampleBuffer;
struct CvStreamFetchCache;
class CCorvelMP3Reader;
class CCorvelList;

// What editors and auditions ask of any sample: its selection, loop and
// playable range.
class CCorvelSampleSelection {
 public:
  virtual ~CCorvelSampleSelection() = default;
  // Start and end (exclusive) of the loop.
  virtual void GetLoopRange(int32_t* start, int32_t* end) = 0;
  virtual int32_t GetPlayStart() = 0;
  virtual int32_t GetPlayEnd() = 0;
  virtual int32_t GetSelectionStart() { return selectionStart; }
  virtual int32_t GetSelectionEnd() { return selectionEnd; }
  virtual void SetChannelFlags(uint8_t first, uint8_t second) {
    firstChannel = first;
    secondChannel = second;
  }
  virtual void SetPlayRange(int32_t first, int32_t last) {
    playFirst = first;
    playEnd = last + 1;
  }
  virtual uint8_t GetFirstChannelFlag() { return firstChannel; }
  virtual uint8_t GetSecondChannelFlag() { return secondChannel; }

  void CopySelectionFrom(const CCorvelSampleSelection& other) {
    selectionStart = other.selectionStart;
    selectionEnd = other.selectionEnd;
    playFirst = other.playFirst;
    playEnd = other.playEnd;
    viewValue = other.viewValue;
    viewFlag = other.viewFlag;
    firstChannel = other.firstChannel;
    secondChannel = other.secondChannel;
  }

  int32_t selectionStart = -1;  // -1: no selection
  int32_t selectionEnd = -1;    // inclusive
  int32_t playFirst = -1;
  int32_t playEnd = -1;  // last + 1
  int32_t viewValue = 0;
  uint8_t viewFlag = 0;
  uint8_t firstChannel = 1;
  uint8_t secondChannel = 1;
};

// Range record of CCorvelSample::SetSelection.
struct CvSelectionRange {
  int32_t start;
  int32_t end;
  uint8_t firstChannel;
  uint8_t secondChannel;
};

// Per-voice loop record that the oscillator hands to a streamed sample.
struct CCvLoopState {
  double loopStart = 0;
  double nextLoopStart = 0;
  double loopEnd = 0;
  double nextLoopEnd = 0;
  int32_t loopIndex = 0xFFFF;  // 0xFFFF: the voice plays no loop
  uint8_t switchPending = 0;
  uint8_t testFlag = 0;
  bool LeavesLoop() const { return testFlag ? loopIndex != 0xFFFF : !(nextLoopEnd > loopEnd); }
};

// Segments of frames that a streamed sample gives the oscillator per block.
struct CCvSampleSegments {
  double start[2][4];
  void* data[2][4];
  int32_t wrap[2];
  double end[2][4];
};

// Undo record of the beat, half-beat and quarter-beat lists.
struct CCvBeatMarkerSnapshot {
  ~CCvBeatMarkerSnapshot() {
    delete beats;
    delete halfBeats;
    delete quarterBeats;
  }
  CCvBeatMarkerList* beats = nullptr;
  CCvBeatMarkerList* halfBeats = nullptr;
  CCvBeatMarkerList* quarterBeats = nullptr;
};

// Channel flags and storage flags of a sample.
constexpr uint8_t kCvChannelMono = 1;
constexpr uint8_t kCvChannelRightOnly = 2;
constexpr uint8_t kCvChannelStereo = 3;
constexpr uint8_t kCvStorageChanged = 1;
constexpr uint8_t kCvStorageWriteAnew = 2;

// Guard frames before frame 0 and the spare frames a channel block holds
// beyond its frames (4 before, 4 after, room for the oscillator's look-ahead).
constexpr int32_t kCvGuardFrames = 4;
constexpr int32_t kCvSpareFrames = 76;

// Sample rates the program plays at; a stored rate outside them marks a
// damaged sample. Tempos (BPM) a beat grid is measured with.
constexpr uint32_t kCvMinRate = 1000;
constexpr uint32_t kCvMaxRate = 768000;
constexpr bool CvIsSupportedRate(uint32_t rate) { return rate >= kCvMinRate && rate <= kCvMaxRate; }
// A count as the messages give it, its thousands grouped: "768,000".
std::u16string CvGroupedDecimal(int64_t n);
// The frames a sample may hold: a stereo sample of 4-byte frames, both its
// channel blocks, within the 31-bit byte offsets of a bank's sample chunk.
constexpr int32_t kCvMaxFrames = 0x7FFFFFFF / 8 - kCvSpareFrames;
constexpr float kCvMinTempo = 20.0f;
constexpr float kCvMaxTempo = 240.0f;

constexpr CorvelTag kCvTagOwnSample = CorvelMakeTag("K8S1");
constexpr CorvelTag kCvTagOldSample = CorvelMakeTag("K6S1");

// Read modes of a sample chunk body.
enum CvSampleReadMode : int32_t {
  kCvReadAll = 0,
  kCvReadHeaderOnly = 2,
  kCvReadBigEndianFrames = 3,
  kCvReadModeFour = 4,
};

// One sample of the bank: up to two channels of frames in memory with their
// attributes and markers.
class CCorvelSample : public CCorvelObject, public virtual CCorvelSampleSelection {
 public:
  CCorvelSample();
  // Reads a sample chunk body at the stream's position. bodyLength is the
  // length of the body as the enclosing chunk gives it (-1: up to the stream's
  // end); nothing is read, allocated or sought outside it.
  CCorvelSample(CCorvelStream* stream, CorvelTag tag, const CorvelGuid& romSet, int32_t poolNumber, int32_t mode,
                int64_t bodyLength = -1);
  CCorvelSample(const CCorvelSample& other);
  CCorvelSample(const CCorvelSample* other, int32_t first, int32_t last, bool takeLeft, bool takeRight);
  CCorvelSample& operator=(const CCorvelSample&) = delete;
  ~CCorvelSample() override;
  // The sample factory of the bank readers (load modes: samples/CorvelSampleList.h).
  static CCorvelSample* CreateFromBank(CCorvelStream* stream, int32_t loadMode, CorvelTag tag,
                                       class CCvSampleStreamManager* manager, CorvelGuid romSet, int32_t poolNumber,
                                       int64_t bodyLength = -1);

  // Selection interface.
  void GetLoopRange(int32_t* start, int32_t* end) override;
  int32_t GetPlayStart() override { return 0; }
  int32_t GetPlayEnd() override { return frameCount; }

  // The sample's own virtual operations.
  virtual void Write(CCorvelStream* stream, CorvelTag tag, int32_t mode);
  virtual uint8_t GetLoopMode() { return loopMode; }
  virtual int64_t GetDataBytes();
  virtual void* GetChannelData(int32_t channel);
  virtual void SetLoop(int32_t start, int32_t last);
  virtual int32_t GetRootKey() { return rootKey; }
  virtual void SetSelectionStart(int32_t frame);
  virtual void SetSelectionEnd(int32_t frame);
  virtual float GetFloatFrame(int32_t channel, int32_t index);
  virtual void SetFloatFrame(int32_t channel, int32_t index, float value);
  virtual int16_t GetShortFrame(int32_t channel, int32_t index);
  virtual void SetShortFrame(int32_t channel, int32_t index, int16_t value);
  virtual void Load() {}
  virtual bool MakeResident(bool /*detach*/) { return true; }
  virtual void DropStreaming() {}
  virtual void ReleaseDataStream();
  virtual void ReleasePoolStream();
  virtual void DeleteBackingFile();
  virtual void Reload() {}
  virtual void PreloadLoops(CCorvelList* /*zones*/) {}
  virtual void WriteInterleaved(CCorvelStream* stream);
  virtual bool IsStreamed() { return false; }
  virtual void ReleaseUse() { useCount.fetch_sub(1, std::memory_order_relaxed); }
  virtual int32_t Fetch(int32_t /*frames*/, double /*position*/, double /*step*/, CCvLoopState* /*loop*/,
                        CCvRTSampleBuffer** /*current*/, CCvSampleSegments* /*record*/, int32_t /*channel*/) {
    return 2;
  }
  virtual int32_t FetchAll(int32_t /*frames*/, double /*position*/, double /*step*/, CCvLoopState* /*loop*/,
                           CCvRTSampleBuffer** /*current*/, CCvSampleSegments* /*record*/) {
    return 2;
  }
  virtual int32_t FindBufferAt(CCvRTSampleBuffer** /*out*/, double /*frame*/, int32_t /*channel*/) { return -1; }
  // Fetch (channel >= 0) or FetchAll (channel < 0), leaving in the voice's
  // cache what lets it serve its next blocks itself (samples/CvStreamFetchCache.h).
  virtual int32_t FetchKept(int32_t frames, double position, double step, CCvLoopState* loop,
                            CCvRTSampleBuffer** current, CCvSampleSegments* record, int32_t channel,
                            CvStreamFetchCache* /*cache*/) {
    return channel < 0 ? FetchAll(frames, position, step, loop, current, record)
                       : Fetch(frames, position, step, loop, current, record, channel);
  }
  virtual void Unregister() {}
  virtual bool ReleaseBuffers() { return true; }
  // ReleaseBuffers for a caller that must not wait on the sample's tables:
  // -1 when another thread holds them, else 1 when no buffer is left, 0 when some are.
  virtual int32_t TryReleaseBuffers() { return ReleaseBuffers() ? 1 : 0; }
  virtual void Touch() {}
  // Before a real-time reader starts on frames first..end - 1 (clipped): frames
  // read in place from a file are locked in memory (within the memory lock
  // limit) or else read once, so that their pages are in memory.
  virtual void FaultInFrames(int32_t /*first*/, int32_t /*end*/) {}
  virtual CCvRTSampleBuffer* GetHeadBuffer(int32_t /*channel*/) { return nullptr; }
  virtual void QueryStreamValue(int32_t /*a*/, int32_t /*b*/, int32_t* value, int32_t kind) {
    if (kind == 0 && value) *value = 0;
  }
  virtual float* GetLeftFloats() { return LeftFloats(); }
  virtual float* LeftFloats();
  virtual float* GetRightFloats() { return RightFloats(); }
  virtual float* RightFloats();
  virtual float* GetFloats(int32_t channel) { return Floats(channel); }
  virtual float* Floats(int32_t channel) { return channel == 0 ? LeftFloats() : RightFloats(); }
  virtual void CopyRawChannel(void* destination, uint32_t bytes, int32_t channel);
  virtual void CopyFramesFrom(CCorvelSample* other);
  virtual void WriteFrameBlocks(CCorvelStream* stream, CorvelTag tag, int64_t* leftPosition, int64_t* rightPosition);
  virtual int32_t WriteFramesAs(CCorvelStream* stream, int32_t width);
  virtual void ReadAudioFrames(CCorvelStream* stream);
  virtual void ReadAudioFramesAt(CCorvelStream* stream, int64_t base, int64_t frame);
  virtual void AttachHere(CCorvelStream* /*stream*/) {}
  virtual int32_t GetBuffer(CCvRTSampleBuffer** /*out*/, double /*frame*/, int32_t /*channel*/) { return -1; }

  // Attributes and frames.
  void InitDefaults();
  void CopyAttributes(const CCorvelSample& other);
  void FreeFrames();
  bool HasFrames();
  void ValidateLoops();
  void ZeroGuardFrames();
  std::u16string GetName() const;
  std::u16string GetCategory() const;
  void SetName(const char16_t* text, uint32_t length);
  void SetCategory(const char16_t* text, uint32_t length);
  bool IsSameSample(const CCorvelSample& other) const;
  // Allocates the channel blocks for the current width, bytes per channel and
  // channel flags; status 8 on the stream (when given) and no blocks on failure.
  bool AllocateFrameBlocks(CCorvelStream* statusStream);

  // Selection helpers of the editor.
  int32_t GetSelectionLength() const;
  // The selection's last frame, or the last frame of the sample without one.
  int32_t GetSelectionEndFrame() const;
  void ClearSelection();
  void SetSelection(const CvSelectionRange& range);

  // Beat grid.
  void RefreshMarkerGrid();
  void ComputeMarkerTempos();
  void SetTempoPoints(int32_t n, int32_t from, int32_t to);
  int32_t GetBeatPhase() const;
  void ShiftBeatPhase(int32_t steps);
  CCvBeatMarkerSnapshot* SnapshotBeatMarkers() const;
  void RestoreBeatMarkers(const CCvBeatMarkerSnapshot* snapshot);
  void ShiftMarkersForDelete(int32_t first, int32_t count);
  int32_t GetFadeLength() const { return fadeLength; }

  // Editing: marker copies, keeping markers on the same audio when frames are
  // inserted or stretched, width and channel changes, and the commit of an
  // edit sample as a plain sample (samples/CorvelSampleEdits.cpp).
  void CopyLoopZones(const CCorvelSample& other);
  void CopyBeatMarkers(const CCorvelSample& other);
  void CopyNoteOnsets(const CCorvelSample& other);
  void CopyAllMarkers(const CCorvelSample& other);
  void ShiftMarkersForInsert(int32_t position, int32_t count);
  void ScaleMarkersInRange(int32_t start, int32_t end, double factor);
  void InsertMarkersFrom(const CCorvelSample& other);
  void RefreshBeatMarkers();
  void TrimLoopZones();
  float* ChannelDataAtSelection(int32_t channel);
  bool MakeStereo();
  bool ConvertToFloat();
  CCorvelSample* CloneAsPlainSample();

  // Sample chunk.
  void ReadHeader(CCorvelStream* stream, CorvelTag tag, int64_t bodyLength);
  void ReadFrameBlock(CCorvelStream* stream, int64_t position, int32_t channel);
  void ReadExtensions(CCorvelStream* stream, int64_t limit);
  void WriteFrameBlock(CCorvelStream* stream, const void* data, int32_t width);
  void CopyFrameData(CCorvelStream* source, CCorvelStream* destination, int32_t width);

  // WAV and AIFF.
  void WriteWav(CCorvelStream* stream, int32_t width);
  void ReadWav(CCorvelStream* stream, int32_t mode);
  void WriteAiff(CCorvelStream* stream, int32_t width);
  void ReadAiff(CCorvelStream* stream, int32_t mode);
  CorvelTag ProbeAudioFile(CCorvelStream* stream);
  // Fills the sample with 16-bit frames of a compressed audio file (mode 2:
  // only its format and length); the frames read.
  int32_t ReadCompressedFile(const std::filesystem::path& path, CCorvelMP3Reader* reader, int32_t mode);
  void ConvertAudioFrames(CCorvelStream* stream, int32_t fileWidth);
  static void WriteExtendedRate(CCorvelStream* stream, uint32_t rate);
  static uint32_t ReadExtendedRate(CCorvelStream* stream);

  bool IsStereo() const { return channelFlags == kCvChannelStereo; }
  int32_t GetFrameCount() const { return frameCount; }
  bool HoldsFrame(int32_t position) const { return position >= 0 && position < frameCount; }
  uint32_t GetRate() const { return rate; }
  int16_t GetWidth() const { return width; }

  // Fields.
  char16_t name[32] = {};
  uint32_t id = 0;
  uint32_t layoutOffsets[8] = {};  // left/right start, end, loop start, loop end
  uint32_t extensionOffset = 0;
  uint32_t rate = 44100;
  uint16_t headerWord = 0;
  uint8_t loopMode = 0;
  uint8_t headerOptionA = 0;
  uint8_t loopInRelease = 0;
  uint8_t headerOptionB = 0;
  uint8_t channelFlags = 0;
  uint32_t legacyWords[2] = {};
  char16_t category[32] = {};
  uint8_t* leftBlock = nullptr;
  uint8_t* rightBlock = nullptr;
  int32_t bytesPerChannel = 0;
  int32_t frameCount = 0;
  int16_t width = 2;
  int32_t rootKey = 60;
  uint8_t floatData = 1;
  uint8_t audioFile = 0;
  // What the WAV and AIFF readers found beside the frames: the frames the
  // file's header states (more than frameCount when the file ends before its
  // data), and a rate no sample may have (the file is then refused).
  int64_t statedFrames = 0;
  uint8_t unsupportedRate = 0;
  bool EndedEarly() const { return statedFrames > frameCount; }
  std::atomic<int32_t> useCount{0};
  int32_t poolNumber = -1;
  CorvelGuid romSetId;
  uint8_t storageFlags = kCvStorageChanged;
  CCorvelStream* dataStream = nullptr;
  uint8_t modeFour = 0;
  CCvSampleLoopZoneList* loopZones = nullptr;
  CCvBeatMarkerList* beatMarkers = nullptr;
  CCvNoteOnsetList* noteOnsets = nullptr;
  CCvBeatMarkerList* halfBeatMarkers = nullptr;
  CCvBeatMarkerList* quarterBeatMarkers = nullptr;
  uint8_t triplet = 0;
  float tempo = 0.0f;
  CCvBeatMarkerList* gridPoints = nullptr;
  float* linearFade = nullptr;
  float* sineFade = nullptr;

 protected:
  bool AllocateBlocks(CCorvelStream* statusStream, bool stereo);
  void FreeLists();
  void FreeFades();
  void ReleaseStreamReference();
  uint8_t* ChannelBlock(int32_t channel) const { return channel == 0 ? leftBlock : rightBlock; }

  int32_t fadeLength = 0;  // entries of each fade table - 1
};

// Destroys a sample embedded by value in another object.
inline void DestroySampleWithSelection(CCorvelSample* sample) { sample->~CCorvelSample(); }

// Manufacturer and product codes this system writes into a WAV sampler chunk.
constexpr uint32_t kCvWavManufacturer = 0x54415257;  // "TARW"
constexpr uint32_t kCvWavProduct = 0x00000001;
