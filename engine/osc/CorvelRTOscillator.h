#pragma once
// The sample-playback oscillator of a zone player: play range, loop window with
// a loop change that may be pending, pitch ratio, phase, frames in memory or
// streamed. The render loops are chosen once per block by data kind, channels
// and interpolation, so the per-frame loops carry no such tests.
#include <atomic>
#include <cstdint>

#include "engine/osc/CorvelRTSliceGrains.h"
#include "engine/osc/CorvelRTStreamCursor.h"
#include "samples/CorvelSample.h"
#include "samples/CvStreamFetchCache.h"

class CCorvelBuffer;
class CCorvelCoarseTable;
class CCorvelFineTable;
class CCorvelBandLimitedTable;
class CCorvelRateTables;
class CCorvelOscillator;
class CCorvelSampleZone;
class CCvBeatMarkerList;
class CCvRTSampleBuffer;

// A streamed block whose reads have not landed may have them served and wait
// for them, where no device paces the render (an offline render runs faster
// than real time and would outrun the streamer). On a device-paced render
// there is none: the audio thread never waits for the disk.
class CCvStreamReadWait {
 public:
  virtual ~CCvStreamReadWait() = default;
  // Serves the reads queued now on the calling thread; false when none was.
  virtual bool AwaitReads() = 0;
};

// Settings shared by every oscillator of one engine. It also names the table set
// the oscillators read; that set is replaced only while no engine renders, and
// the oscillators take its tables again at every set-up and every block.
class UCvRTOscillatorCreator {
 public:
  explicit UCvRTOscillatorCreator(const CCorvelRateTables* tables = nullptr) : tables_(tables) {}
  virtual ~UCvRTOscillatorCreator() = default;
  UCvRTOscillatorCreator(const UCvRTOscillatorCreator&) = delete;
  UCvRTOscillatorCreator& operator=(const UCvRTOscillatorCreator&) = delete;

  // No caller uses these three; they answer nothing here.
  virtual void* ReservedOperation0() { return nullptr; }
  virtual void* ReservedOperation1() { return nullptr; }
  virtual int ReservedOperation2() { return 0; }
  virtual bool GetHighQuality() const { return highQuality_; }
  virtual void SetHighQuality(bool on) { highQuality_ = on; }

  const CCorvelRateTables* Tables() const { return tables_; }
  void SetTables(const CCorvelRateTables* tables) { tables_ = tables; }
  // Set by the render before each block: the wait of an offline render,
  // null on a device-paced one. Read by the oscillators that render it.
  void SetReadWait(CCvStreamReadWait* wait) { readWait_.store(wait, std::memory_order_relaxed); }
  CCvStreamReadWait* ReadWait() const { return readWait_.load(std::memory_order_relaxed); }

 protected:
  bool highQuality_ = true;
  const CCorvelRateTables* tables_;
  std::atomic<CCvStreamReadWait*> readWait_{nullptr};
};

// A loop change as the render applies it at a wrap. index 0xFFFF: no loop zone.
struct CvRTLoopChange {
  double currentStart = 0;
  double newStart = 0;
  double currentEnd = 0;
  double newEnd = 0;
  int32_t index = 0xFFFF;
  bool pending = false;
  bool jump = false;
};

class CCorvelRTOscillator {
 public:
  static constexpr int32_t kNoLoop = 0xFFFF;
  static constexpr int32_t kGuard = 4;
  // Samples shorter than this keep all their frames in the edge copy.
  static constexpr int32_t kSmallSample = 24;
  static constexpr int32_t kEdgeFrames = 40;

  CCorvelRTOscillator(UCvRTOscillatorCreator* creator, int engineRate, int framesPerRender);
  virtual ~CCorvelRTOscillator() = default;
  CCorvelRTOscillator(const CCorvelRTOscillator&) = delete;
  CCorvelRTOscillator& operator=(const CCorvelRTOscillator&) = delete;

  // Dispatchers and loops. Loops write through the buffer's write cursor.
  virtual void RenderMono16(CCorvelBuffer* out);
  virtual void RenderMonoFloat(CCorvelBuffer* out);
  virtual bool RenderMonoStream(CCorvelBuffer* out);
  virtual void LinearMono16(CCorvelBuffer* out);
  virtual void LinearMonoFloat(CCorvelBuffer* out);
  virtual void SincMono16(CCorvelBuffer* out);
  virtual void SincMonoFloat(CCorvelBuffer* out);
  virtual void ReverseLinearMono16(CCorvelBuffer* out);
  virtual void ReverseLinearStereo16(CCorvelBuffer* out);
  virtual void ReverseLinearMonoFloat(CCorvelBuffer* out);
  virtual void ReverseLinearStereoFloat(CCorvelBuffer* out);
  virtual void ReverseSincMono16(CCorvelBuffer* out);
  virtual void ReverseSincMonoFloat(CCorvelBuffer* out);
  virtual void ReverseSincStereo16(CCorvelBuffer* out);
  virtual void ReverseSincStereoFloat(CCorvelBuffer* out);
  virtual void RenderStereo16(CCorvelBuffer* out);
  virtual void RenderStereoFloat(CCorvelBuffer* out);
  virtual bool RenderStereoStream(CCorvelBuffer* out);
  virtual void LinearStereo16(CCorvelBuffer* out);
  virtual void LinearStereoFloat(CCorvelBuffer* out);
  virtual void SincStereo16(CCorvelBuffer* out);
  virtual void SincStereoFloat(CCorvelBuffer* out);
  virtual void SkipMono(CCorvelBuffer* out);
  virtual void SkipStereo(CCorvelBuffer* out);
  virtual void SkipFrames(CCorvelBuffer* out, int n);
  virtual bool StreamLinearMono16(CCorvelBuffer* out);
  virtual bool StreamLinearMonoFloat(CCorvelBuffer* out);
  virtual bool StreamLinearStereo16(CCorvelBuffer* out);
  virtual bool StreamLinearStereoFloat(CCorvelBuffer* out);
  virtual bool StreamSincMono16(CCorvelBuffer* out);
  virtual bool StreamSincMonoFloat(CCorvelBuffer* out);
  virtual bool StreamSincStereo16(CCorvelBuffer* out);
  virtual bool StreamSincStereoFloat(CCorvelBuffer* out);
  virtual void LaneLinear16(CCorvelBuffer* out, const int16_t*& data, int n, float ratio, double& phase);
  virtual void LaneLinearFloat(CCorvelBuffer* out, const float*& data, int n, float ratio, double& phase);
  virtual bool StreamLaneLinear16(CCorvelBuffer* out, int channel, int n, float ratio, double& phase);
  virtual bool StreamLaneLinearFloat(CCorvelBuffer* out, int channel, int n, float ratio, double& phase);
  virtual void LaneSinc16(CCorvelBuffer* out, const int16_t*& data, int n, float ratio, double& phase);
  virtual void LaneSincFloat(CCorvelBuffer* out, const float*& data, int n, float ratio, double& phase);
  virtual bool StreamLaneSinc16(CCorvelBuffer* out, int channel, int n, float ratio, double& phase);
  virtual bool StreamLaneSincFloat(CCorvelBuffer* out, int channel, int n, float ratio, double& phase);
  virtual int ConsumeLaneDelay(CCorvelBuffer* out);
  virtual int ConsumeLaneAdvance(CCorvelBuffer* out);
  virtual void RefreshGuardFrames(double loopStart, double loopEnd);
  virtual void ClearEndGuardFrames();
  virtual void SpeedLinearMono16(CCorvelBuffer* out);
  virtual void SpeedLinearStereo16(CCorvelBuffer* out);
  virtual void SpeedSincMono16(CCorvelBuffer* out);
  virtual void SpeedSincStereo16(CCorvelBuffer* out);
  virtual void SpeedLinearMonoFloat(CCorvelBuffer* out);
  virtual void SpeedLinearStereoFloat(CCorvelBuffer* out);
  virtual void SpeedSincMonoFloat(CCorvelBuffer* out);
  virtual void SpeedSincStereoFloat(CCorvelBuffer* out);
  virtual bool StreamSpeedLinearMono16(CCorvelBuffer* out);
  virtual bool StreamSpeedSincMono16(CCorvelBuffer* out);
  virtual bool StreamSpeedSincMonoFloat(CCorvelBuffer* out);
  virtual bool StreamSpeedLinearStereo16(CCorvelBuffer* out);
  virtual bool StreamSpeedLinearMonoFloat(CCorvelBuffer* out);
  virtual bool StreamSpeedLinearStereoFloat(CCorvelBuffer* out);
  virtual bool StreamSpeedSincStereo16(CCorvelBuffer* out);
  virtual bool StreamSpeedSincStereoFloat(CCorvelBuffer* out);

  // Model and lifecycle.
  void Setup(const CCorvelSampleZone* zone, const CCorvelOscillator* block, CCorvelSample* sample, float key,
             bool tempoSync);
  void BindSampleData();
  void InitLoopWindow();
  float InitialPitchRatio();
  void SetStartOffset(float offset);
  void SetPitch(float semitones, float chorusWidth);
  void SetSpeedTranspose(float value);
  void UpdateSpeedRatio();
  void SelectLoop(float selection, bool jump, bool force);
  void CommitPendingLoop();
  void SetLooping(bool on);
  void ShiftLoopWindow();
  void Release();
  // A kept playback takes a new key: current tables, base ratio for the key.
  void Repitch(float key);
  // Speed mode: restarts the grains at the start position (every voice start or
  // restart), and follows a new tempo when the timeline is synced to it.
  void StartSpeedMode();
  void SetSpeedTempo(double bpm);
  // The last slice whose marker lies at or before a position (0 when none).
  int32_t SliceAt(double position) const;

  // One block into out; returns whether the playback still sounds. miss is set
  // when the streamer did not deliver all the frames the block needed.
  bool Render(CCorvelBuffer* out, bool* miss);
  bool Sounding() const;
  void AdvanceStreamBuffers(double loopEndNow, CvRTStreamCursor& left, CvRTStreamCursor& right, bool* leftWrapped,
                            bool* rightWrapped);
  // The segment table is the oscillator's own unless a grain passes its own.
  bool NextStreamBuffer(CvRTStreamCursor& cursor, int channel, double loopEndNow, double* newLoopEnd,
                        const CCvSampleSegments* table = nullptr);

  // The value a kernel reads at frame k of channel c, guard frames included, as
  // this oscillator sees them (for checks and the reference interpolators).
  float EdgeValue(int channel, int frame) const;

  // Tables in force; taken again at Setup and at every Render.
  const CCorvelCoarseTable* coarseTable = nullptr;
  const CCorvelFineTable* fineTable = nullptr;
  const CCorvelBandLimitedTable* bandLimitedTable = nullptr;
  UCvRTOscillatorCreator* creator;
  double engineRate;
  double engineRateReciprocal;
  int32_t framesPerRender;
  const CCorvelOscillator* block = nullptr;
  const CCorvelSampleZone* zone = nullptr;
  CCorvelSample* sample = nullptr;
  const CCvBeatMarkerList* sliceList = nullptr;
  double startPosition = 0;
  float key = 0;
  bool stereo = false;
  bool endStop = false;
  bool gate = false;
  bool looping = false;
  int32_t wrapCount = 0;
  int32_t soundingLimit = 1;
  bool wholeRangeLoop = false;
  bool sampleLoopOn = false;
  bool reverse = false;
  bool hasRange = false;
  int32_t frameCount = 0;
  double loopEnd = 0;
  double loopLength = 0;
  double loopStart = 0;
  double loopShift = 0;
  double rangeLimit = 0;
  double rangeLength = 0;
  double playStart = 0;
  double playEnd = 0;
  bool speed = false;
  bool chorus = false;
  bool rightLane = false;
  int32_t laneDelay = 0;
  bool highQuality = false;
  const int16_t* left16 = nullptr;
  const int16_t* right16 = nullptr;
  const float* leftFloat = nullptr;
  const float* rightFloat = nullptr;
  int16_t format = 2;
  float baseRatio = 0;
  float ratio = 1;
  float rightRatio = 1;
  float rateFactor = 1;
  double phase = 0;
  double rightPhase = 0;
  float scale = 1.0f / 32768.0f;
  double currentTempo = 0;
  double lastMarkerTempo = 0;
  bool tempoSync = false;
  int32_t tailLength = 64;
  double maxStreamedRatio = 32;
  CCvSampleSegments segments;
  CCvRTSampleBuffer* streamReaders[2] = {};
  CvStreamFetchCache streamCache;  // what the last fetch found, for the blocks after
  bool streamed = false;
  const float* fadeTable = nullptr;
  double speedTransposeRatio = 1;
  double tempoRatio = 1;
  double timelineRate = 1;
  CvRTLoopChange loopChange;
  CvRTLoopChange speedLoopChange;
  double timelineLoopLength = 0;
  double timelineLoopEnd = 0;
  int32_t loopSliceIndex = 0;
  int32_t loopFirstSlice = 0;
  int32_t timelineLoopCount = 0;
  CCvRTSliceGrains grains;
  int32_t fadeEntries = 0;  // of the sample's fade tables, minus one

  // Per-channel copy of the frames around the sample's two edges, guard frames
  // included. The kernels read it instead of the sample's own guard frames, so
  // the values kept in step with this oscillator's loop stay its own and never
  // reach another voice playing the same sample.
  alignas(16) unsigned char edge[2][kEdgeFrames * sizeof(float)] = {};

 protected:
  float CoarseFine(float semitones) const;
  float LimitRatio(float r) const;
  void KeepInLoop(double& p);
  void PlaceTailWindow();
  void RefreshTables();
  void FillEdges();
  void ClearBlock(CCorvelBuffer* out);
  // A chorus lane of a streamed sample from channel c. Out of line, so that
  // the dispatchers need no frame of their own.
  __attribute__((noinline)) bool RenderStreamLane(CCorvelBuffer* out, int c);

 public:
  // Steps the shared loop skeletons use.
  // The end of a forward loop: count, silence at the play end, apply a pending
  // change and keep the guard frames in step. E is the loop end in force.
  void WrapForwardStep(double& p, double& E);
  // Fills the segment table (channel -1: all channels); returns the fetch flags,
  // after waiting for the missing reads where the render may (offline).
  // Inline, as the render loops call both for every block of a streamed voice.
  // served, where given, is set when the kept fetch answered: the cache's
  // channels then cover the position in every channel fetched.
  int32_t FetchSegments(int n, double position, float r, int channel, CCvSampleSegments* table = nullptr,
                        bool* served = nullptr) {
    // The oscillator's own table is kept: only the cache and the sample's
    // fetches write it. A grain's table may be copied over with its grain.
    const bool kept = !table || table == &segments;
    if (!table) table = &segments;
    // Most blocks stay inside the disk block the last fetch found.
    if (streamCache.Serve(n, position, r, loopChange.currentEnd, channel, streamReaders, table, kept)) {
      if (served) *served = true;
      return 0;
    }
    const int32_t flags = FetchFromSample(n, position, r, channel, table);
    return flags ? WaitForReads(flags, n, position, r, channel, table) : 0;
  }
  // False (and no data) when the table does not cover the position.
  bool LoadCursor(CvRTStreamCursor& c, int channel, int segment, double position, double loopEndNow,
                  const CCvSampleSegments* table = nullptr) {
    const CCvSampleSegments& t = table ? *table : segments;
    if (segment < 0) segment = 0;
    if (segment > 3) segment = 3;
    PlaceCursor(c, segment, t.start[channel][segment], t.end[channel][segment], t.data[channel][segment], position,
                loopEndNow);
    // A table that does not cover the position would send the kernel outside the
    // segment's data; such a block is treated as one the streamer missed.
    if (!c.data || !(c.position >= 0) || !(position < c.end + 1)) {
      c.data = nullptr;
      return false;
    }
    return true;
  }
  // The cursor of a served block: what LoadCursor makes of the table the
  // cache fills, read from the cache itself, whose checks cover the position.
  void PlaceServedCursor(CvRTStreamCursor& c, int channel, double position, double loopEndNow) const {
    const CvStreamFetchCache::Channel& k = streamCache.channel[channel];
    PlaceCursor(c, 0, k.start, k.end, k.data, position, loopEndNow);
  }
  // n frames of silence (width zeros every stride floats) while the phase moves on.
  void SkipFramesAt(CCorvelBuffer* out, int n, int stride, int width);

 private:
  // A cursor on segment `segment` (start .. end, its frames at data) at position.
  static void PlaceCursor(CvRTStreamCursor& c, int segment, double start, double end, const void* data,
                          double position, double loopEndNow) {
    c.segment = segment;
    c.start = start;
    c.integerStart = static_cast<int32_t>(start);
    c.end = end;
    c.data = data;
    c.position = position - start;
    c.relativeEnd = (end < loopEndNow ? end : loopEndNow) - start;
  }
  // The fetch from the sample when the kept one does not serve.
  int32_t FetchFromSample(int n, double position, float r, int channel, CCvSampleSegments* table);
  // A fetch that found reads missing, where the render may wait for them:
  // has the reads served and fetches again, a few times at most (a dropped
  // read is asked for again by the fetch after it). Otherwise flags as they
  // were.
  static constexpr int kStreamReadWaits = 4;
  int32_t WaitForReads(int32_t flags, int n, double position, float r, int channel, CCvSampleSegments* table);
};

// The interpolation fraction of position p past frame i, in single
// precision: the difference is taken in double first, so that it keeps its
// 24 bits however far into a long sample p lies (rounding p itself to float
// would leave a fraction of 1/128 frame at frame 65536, 1/8 at 2^20).
inline float CvFraction(double p, int64_t i) { return static_cast<float>(p - static_cast<double>(i)); }

// The band of the interpolation kernel for a pitch ratio: the first threshold the
// ratio does not exceed, 6 past them all.
int CorvelKernelBand(const CCorvelBandLimitedTable* table, float ratio);

// Builds the vectorised class for flag 1, the plain one otherwise.
CCorvelRTOscillator* CorvelCreateRTOscillator(int flag, UCvRTOscillatorCreator* creator, int engineRate,
                                              int framesPerRender);
UCvRTOscillatorCreator* CorvelCreateRTOscillatorCreator(int flag, const CCorvelRateTables* tables);
