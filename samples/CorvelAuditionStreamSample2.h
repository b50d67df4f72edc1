#pragma once
#include "platform/CorvelPlatform.h"
#include "samples/CorvelAuditionSampleSelection.h"
#include "samples/CorvelSample.h"

// The audition copy of a disk-streamed bank sample: its attributes and a
// selection of its own, with the frames read in place from a read-only
// mapping of the sample's file. Frame block pointers point at each channel's
// first frame inside the mapping (a mono sample uses one for both); the guard
// frames before and the spare frames after are the copy's own, starting at 0.
// Writes to mapped frames are ignored. A copy that cannot map the file, or
// whose file does not hold the frames it promises, has no frames.
// The bank sample and its file must outlive the copy.
class CCorvelAuditionStreamSample2 : public CCorvelSample, public CCorvelAuditionSampleSelection {
 public:
  explicit CCorvelAuditionStreamSample2(CCorvelSample& bankSample);
  ~CCorvelAuditionStreamSample2() override;
  CCorvelAuditionStreamSample2(const CCorvelAuditionStreamSample2&) = delete;
  CCorvelAuditionStreamSample2& operator=(const CCorvelAuditionStreamSample2&) = delete;

  void GetLoopRange(int32_t* start, int32_t* end) override { CCorvelAuditionSampleSelection::GetLoopRange(start, end); }
  int32_t GetPlayStart() override { return CCorvelAuditionSampleSelection::GetPlayStart(); }
  int32_t GetPlayEnd() override { return CCorvelAuditionSampleSelection::GetPlayEnd(); }

  void* GetChannelData(int32_t channel) override;
  // Copies the channel's frames to the destination after its guard frames;
  // the byte count is not used (the copy knows its frames).
  void CopyRawChannel(void* destination, uint32_t bytes, int32_t channel) override;
  float GetFloatFrame(int32_t channel, int32_t index) override;
  void SetFloatFrame(int32_t channel, int32_t index, float value) override;
  int16_t GetShortFrame(int32_t channel, int32_t index) override;
  void FaultInFrames(int32_t first, int32_t end) override;
  void SetShortFrame(int32_t channel, int32_t index, int16_t value) override;

  static constexpr int32_t kTailFrames = 72;

 private:
  template <typename T>
  T GetFrame(int32_t channel, int32_t index, const T (&guard)[2][4], const T (&tail)[2][kTailFrames]);
  template <typename T>
  void SetFrame(int32_t channel, int32_t index, T value, T (&guard)[2][4], T (&tail)[2][kTailFrames]);

  void* view_ = nullptr;
  CorvelMappedFile mapping_{};
  float floatGuard_[2][4] = {};
  float floatTail_[2][kTailFrames] = {};
  int16_t shortGuard_[2][4] = {};
  int16_t shortTail_[2][kTailFrames] = {};
  volatile uint8_t touched_ = 0;  // keeps the reads of FaultInFrames
  // Each channel's mapped frames locked in memory by FaultInFrames (bytes of
  // whole pages; 0: not locked), let go when the copy goes.
  size_t locked_[2] = {};
};
