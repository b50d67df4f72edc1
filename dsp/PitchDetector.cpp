#include "dsp/PitchDetector.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

CSimplePitchDetectPlugin::CSimplePitchDetectPlugin() : CFDAudioPlugin("Pitch", 1) {}

void CSimplePitchDetectPlugin::OnInputFormatChanged() {
  const AudioFormat& in = GetInputPort(0)->format;
  GetOutputPort(0)->format.CopyFrom(&in);
  fftSize_ = in.fftSize;
  rate_ = in.sampleRate;
  channels_ = in.channels;
}

void CSimplePitchDetectPlugin::Reset() { estimates_.clear(); }

int CSimplePitchDetectPlugin::ProcessBlock() {
  CDataFrame* copy = PassThrough();
  if (!copy || fftSize_ < 2 || rate_ <= 0) return kBlockMissing;
  SelectSpectrum(copy, fftSize_, channels_);
  ComputePowerSpectrum();
  lowest_ = 40;
  highest_ = 4000;
  spectrumLimit_ = 5000;
  step_ = 0.1f;
  estimate_ = EstimatePitch(power_.data(), fftSize_, rate_);
  estimates_.push_back(estimate_);
  DebugPrint("Pitch %f MaxScore %f\n", estimate_, bestScore_);
  return kBlockDone;
}

float CSimplePitchDetectPlugin::EstimatePitch(float* p, int n, float rate) {
  const float b = static_cast<float>(n) / rate;
  binsPerHz_ = b;
  hzPerBin_ = 1.0f / b;
  const int count = static_cast<int>((highest_ - lowest_) / step_ * b + 2);
  if (static_cast<int>(scores_.size()) < count) scores_.resize(count);
  const int top = std::min(static_cast<int>(b * spectrumLimit_), n / 2);
  const int first = static_cast<int>(b * lowestHarmonic_);
  float sum = 0;
  for (int k = first; k < top; ++k) {
    p[k] = std::sqrt(std::sqrt(p[k]));
    sum += p[k];
  }
  if (sum == 0) return 0;
  const float lambda = static_cast<float>(top - first) / sum;
  for (int k = 0; k < top; ++k) p[k] = lambda * p[k] - 1.0f;

  bestScore_ = 0;
  int bestIndex = 0;
  const float limit = b * highest_;
  for (int i = 0; i < count; ++i) {
    const float f = b * lowest_ + static_cast<float>(i) * step_;
    if (!(f < limit)) break;
    float score = 0;
    for (int t = 1;; ++t) {
      const float at = static_cast<float>(t) * f;
      const int bin = static_cast<int>(at + 0.5f);
      if (bin >= top) break;
      if (at < static_cast<float>(first)) continue;
      score += p[bin];
    }
    scores_[i] = score;
    if (score > bestScore_) {
      bestScore_ = score;
      bestIndex = i;
    }
  }
  return lowest_ + static_cast<float>(bestIndex) * step_ / b;
}

PitchDetector::~PitchDetector() {
  delete source_;
  delete analysis_;
  delete pitch_;
}

void PitchDetector::EnsureGraph() {
  if (source_) return;
  source_ = new CTDFloatInputPlugin;
  analysis_ = new CFDAnalysisPlugin;
  pitch_ = new CSimplePitchDetectPlugin;
  AnalysisLock lock;
  source_->GetOutputPort(0)->Connect(analysis_->GetInputPort(0));
  analysis_->GetOutputPort(0)->Connect(pitch_->GetInputPort(0));
}

template <typename Sample>
float PitchDetector::Detect(int frames, int rate, const Sample* samples) {
  EnsureGraph();
  {
    AnalysisLock lock;
    analysis_->SetWindowTime(50, 0);
    analysis_->UpdateSizes();
  }
  {
    AnalysisLock lock;
    analysis_->SetHopTime(50, 0);
    analysis_->UpdateSizes();
  }
  if constexpr (std::is_same_v<Sample, float>)
    source_->SetFloatData(samples, 1, frames, static_cast<float>(rate));
  else
    source_->SetPcm16Data(samples, 1, frames, static_cast<float>(rate));
  source_->SetMixToMono(true);
  {
    AnalysisLock lock;
    source_->RequestReset();
  }
  source_->PumpToEnd();
  std::vector<float> estimates = pitch_->Estimates();
  if (estimates.empty()) return 0;
  std::sort(estimates.begin(), estimates.end());
  return estimates[estimates.size() / 2];
}

float PitchDetector::DetectFromFloat(int frames, int rate, const float* samples, const float*) {
  if (!samples || frames <= 0 || rate <= 0) return 0;
  return Detect(frames, rate, samples);
}

float PitchDetector::DetectFromPcm16(int frames, int rate, const int16_t* samples, const int16_t*) {
  if (!samples || frames <= 0 || rate <= 0) return 0;
  return Detect(frames, rate, samples);
}
