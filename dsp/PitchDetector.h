#pragma once
// Fundamental frequency of one channel of sample data, in Hz: 50 ms windowed
// spectra scored by harmonic summation, the median of the per-frame estimates.
#include <cstdint>
#include <vector>

#include "dsp/AnalysisNodes.h"

class CSimplePitchDetectPlugin : public CFDAudioPlugin {
 public:
  CSimplePitchDetectPlugin();

  int ProcessBlock() override;
  void Reset() override;
  void OnInputFormatChanged() override;

  // Scores the candidates of one power spectrum P[0 .. n/2] (compressed and
  // normalised in place) and returns the winner in Hz, 0 for silence.
  float EstimatePitch(float* power, int n, float rate);

  const std::vector<float>& Estimates() const { return estimates_; }
  float BestScore() const { return bestScore_; }

 private:
  float lowest_ = 100;
  float highest_ = 1200;
  float step_ = 0.1f;
  float lowestHarmonic_ = 250;
  float spectrumLimit_ = 2000;
  float binsPerHz_ = 0;
  float hzPerBin_ = 0;
  std::vector<float> scores_;
  float estimate_ = 0;
  float bestScore_ = 0;
  std::vector<float> estimates_;
  int32_t fftSize_ = 0;
  float rate_ = 0;
  int channels_ = 0;
};

class PitchDetector {
 public:
  PitchDetector() = default;
  ~PitchDetector();
  PitchDetector(const PitchDetector&) = delete;
  PitchDetector& operator=(const PitchDetector&) = delete;

  void EnsureGraph();
  // The pitch in Hz, 0 when no frame was analysed. The samples stay the
  // caller's and must live through the call; a second channel is not used.
  float DetectFromFloat(int frames, int rate, const float* samples, const float* second = nullptr);
  float DetectFromPcm16(int frames, int rate, const int16_t* samples, const int16_t* second = nullptr);

 private:
  template <typename Sample>
  float Detect(int frames, int rate, const Sample* samples);
  // The estimate made exact by the period the samples repeat at near it;
  // `binHz` is the spread of the spectra's bins.
  template <typename Sample>
  static float RefineByPeriod(const Sample* samples, int frames, int rate, float estimate, double binHz);

  CTDFloatInputPlugin* source_ = nullptr;
  CFDAnalysisPlugin* analysis_ = nullptr;
  CSimplePitchDetectPlugin* pitch_ = nullptr;
};
