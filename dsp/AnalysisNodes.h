#pragma once
// The general nodes of the analysis graphs: the sample source, the half-band
// split, the windowed FFT, and the base of the nodes that read spectra.
#include <array>
#include <cstdint>
#include <vector>

#include "dsp/AnalysisGraph.h"

struct RingCursor {
  int32_t position = 0;
  int64_t count = 0;  // samples passed since the last reset
  int32_t active = 1;
};

// C channels of L floats with one write cursor and a number of readers.
class SampleRing {
 public:
  explicit SampleRing(int readers = 1) : readers_(readers) {}

  void Resize(int channels, int length);
  void Clear();  // cursors and samples
  int Channels() const { return channels_; }
  int Length() const { return length_; }
  int64_t Unread() const { return write_.count - readers_[reader_].count; }
  int64_t Free() const;

  // Writes `count` samples of channel `c` at the write cursor, reading every
  // `stride`th value of src; `add` mixes into what is there.
  void Write(int c, const float* src, int count, int stride, bool add = false);
  void AdvanceWrite(int count);
  // Reads `count` samples of channel `c` from `offset` past the read cursor.
  void Read(int c, int offset, float* dst, int count, int stride) const;
  float At(int c, int offset) const;
  // Moves the read cursor; negative moves go back over samples read before
  // (or zeros at the start).
  void MoveRead(int delta);

 private:
  int Wrap(int64_t i) const {
    const int64_t m = i % length_;
    return static_cast<int>(m < 0 ? m + length_ : m);
  }

  int channels_ = 0;
  int length_ = 0;
  std::vector<float> data_;
  RingCursor write_;
  std::vector<RingCursor> readers_;
  int16_t reader_ = 0;
  int16_t channel_ = 0;
};

// Cuts interleaved frames in memory (float or 16-bit) into time-domain blocks.
class CTDFloatInputPlugin : public CAudioPlugin {
 public:
  CTDFloatInputPlugin();

  void SetFloatData(const float* data, int channels, int frames, float rate);
  void SetPcm16Data(const int16_t* data, int channels, int frames, float rate);
  // Sums the first two values of each frame into one channel.
  void SetMixToMono(bool on);
  void SetLoop(bool on, int start, int end);
  void Seek(int frame);

  int Position() const { return position_; }
  int Length() const { return length_; }
  // Pumps the graph until the last block has gone out. Stops early, rather
  // than spin, when the graph below stops taking blocks.
  void PumpToEnd();

  int ProcessBlock() override;
  void OnOutputFormatChanged() override;

 private:
  void StoreData(int channels, int frames, float rate);
  int Convert(int from, int frames, float* out) const;

  uint16_t channels_ = 0;
  float rate_ = 0;
  float rateInverse_ = 0;
  int32_t blockLength_ = 512;
  const float* floatData_ = nullptr;
  const int16_t* pcmData_ = nullptr;
  int32_t length_ = 0;
  int32_t position_ = 0;
  int32_t mixToMono_ = 0;
  int32_t pendingSeek_ = -1;
  int32_t loop_ = 0;
  int32_t loopStart_ = 0;
  int32_t loopEnd_ = 0;
  std::vector<float> fade_;
};

// Halves the rate and splits the band with two polyphase all-pass paths:
// output 0 the lower half, output 1 the upper.
class CHalfSplitPlugin : public CAudioPlugin {
 public:
  CHalfSplitPlugin();

  void SetBypass(bool on) { bypass_ = on; }
  int ProcessBlock() override;
  void Reset() override;
  void OnInputFormatChanged() override;

  static constexpr int kMaxChannels = 20;

 private:
  void Split(const float* in, int n, int channel, int stride, float* low, float* high);

  using State = std::array<float, 40>;  // 20 per path, two per section
  std::vector<State> states_;
  bool bypass_ = false;
  int channels_ = 0;
  int32_t blockLength_ = 0;
  SampleRing ring_;
  std::vector<float> scratch_;
};

// Turns a time-domain stream into overlapping windowed packed spectra.
class CFDAnalysisPlugin : public CAudioPlugin {
 public:
  CFDAnalysisPlugin();

  // Window time in ms (0: from the FFT size and mode); hop time in ms (0: from
  // the hop mode). The owner calls UpdateSizes under the lock afterwards.
  void SetWindowTime(float ms, int fftMode);
  void SetHopTime(float ms, int hopMode);
  void SetFftSize(int size) { fftSize_ = size; }
  void SetWindowSetting(int setting) { windowSetting_ = setting; }
  void SetCombineChannels(bool on) { combine_ = on; }
  void SetCuts(float lowHz, float highHz);
  void UpdateSizes();

  int FftSize() const { return fftSize_; }
  int WindowLength() const { return windowLength_; }
  int Hop() const { return hop_; }

  void OnMessage(const CAudioMessage& message, CAudioPlugin* sender) override;
  int ProcessBlock() override;
  void Reset() override;
  void OnInputFormatChanged() override;
  void OnOutputFormatChanged() override;

 private:
  int WriteInput(const float* block, int blockLength);
  void ComputeCutBins();

  float windowTime_ = 0;
  int fftMode_ = 4;
  float oversampling_ = 1.0f;
  float hopTime_ = 0;
  int hopMode_ = 1;
  int windowSetting_ = 0;
  bool combine_ = false;
  float lowCut_ = 0;
  float highCut_ = 1e10f;
  int lowCutBin_ = 0;
  int highCutBin_ = 100000;
  int32_t fftSize_ = 0;
  uint16_t fftOrder_ = 0;
  int32_t windowLength_ = 0;
  int32_t hop_ = 0;
  int windowIndex_ = -1;
  const CCosineSineTable* tables_ = nullptr;
  int inputChannels_ = 0;
  float rate_ = 0;
  float rateInverse_ = 0;
  SampleRing ring_;
  bool firstFrame_ = true;
  int32_t blockOffset_ = 0;
  double hopAccumulator_ = 0;
  int32_t currentHop_ = 0;
  double hopRatio_ = 1.0;
  int64_t analysedTotal_ = 0;
  int64_t nominalTotal_ = 0;
};

// Base of the nodes that read spectra: choosing the channel and the power.
class CFDAudioPlugin : public CAudioPlugin {
 public:
  CFDAudioPlugin(const char* name, int outputCount);

  void SetChannelMode(int mode) { channelMode_ = mode; }

 protected:
  // Copies the input frame to this node's output; the output frame, or none.
  CDataFrame* PassThrough();
  // spectra: a frequency-domain frame, one packed spectrum per buffer.
  void SelectSpectrum(CDataFrame* spectra, int n, int channels);
  void ComputePowerSpectrum();

  int32_t channelMode_ = 2;
  std::vector<float> power_;
  std::vector<float> mean_;
  const float* selected_ = nullptr;
  int32_t analysedLength_ = 0;
  float totalPower_ = 0;
};
