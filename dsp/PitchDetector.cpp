#include "dsp/PitchDetector.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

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
  // From below the piano's lowest B (31 Hz); the fundamental's own bin and
  // every harmonic above it count, so that a pure tone under 250 Hz is found
  // at its own frequency, not at a harmonic's neighbour.
  lowest_ = 25;
  lowestHarmonic_ = lowest_;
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
  return RefineByPeriod(samples, frames, rate, estimates[estimates.size() / 2]);
}

template <typename Sample>
float PitchDetector::RefineByPeriod(const Sample* samples, int frames, int rate, float estimate) {
  // The spectra place a low tone within a bin (about 11 Hz), more than a
  // semitone at the bottom of the keyboard: the period is measured in the
  // samples themselves, by the normalised autocorrelation around the lag the
  // estimate gives, and around half of it: the bins of a low pure tone also
  // score its octave below, whose period is twice the tone's.
  if (!(estimate > 0) || !samples || rate <= 0) return estimate;
  const double period = rate / static_cast<double>(estimate);
  const int shortest = std::max(2, static_cast<int>(std::floor(period / 2.2)));
  const int longest = static_cast<int>(std::ceil(period * 1.4)) + 1;
  // Half a second from the middle of the material, at least four periods.
  const int span = std::min(frames - longest - 1, std::max(static_cast<int>(4 * period), rate / 2));
  if (span < static_cast<int>(2 * period)) return estimate;
  const int start = std::max(0, (frames - longest - span) / 2);
  auto at = [&](int i) { return static_cast<double>(samples[i]); };
  auto correlation = [&](int lag) {
    double xy = 0, xx = 0, yy = 0;
    for (int i = start; i < start + span; ++i) {
      const double x = at(i), y = at(i + lag);
      xy += x * y;
      xx += x * x;
      yy += y * y;
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
  };
  // The spectra may name a subharmonic of the tone (a bright or aliased tone
  // whose partials a lower candidate's harmonics also meet): the tone
  // repeats at a whole fraction of that period, which the samples show.
  {
    // The highest peak of the correlation within 15 % of a lag; 0 where the
    // correlation only falls or rises there.
    auto peakNear = [&](double centre) {
      const int from = std::max(2, static_cast<int>(std::floor(centre * 0.85)));
      const int to = std::min(longest, static_cast<int>(std::ceil(centre * 1.15)));
      double before = correlation(from - 1), here = correlation(from), peak = 0;
      for (int lag = from; lag <= to; ++lag) {
        const double after = correlation(lag + 1);
        if (here >= before && here >= after) peak = std::max(peak, here);
        before = here;
        here = after;
      }
      return peak;
    };
    double strongest = 0;
    std::vector<double> atFraction(17, 0.0);
    for (int m = 1; m <= 16 && period / m >= 4; ++m) {
      atFraction[static_cast<size_t>(m)] = peakNear(period / m);
      strongest = std::max(strongest, atFraction[static_cast<size_t>(m)]);
    }
    for (int m = 16; m > 1; --m)
      if (atFraction[static_cast<size_t>(m)] > 0.5 && atFraction[static_cast<size_t>(m)] >= 0.95 * strongest)
        return RefineByPeriod(samples, frames, rate, estimate * static_cast<float>(m));
  }
  std::vector<double> r(static_cast<size_t>(longest + 2), 0.0);
  double best = 0;
  for (int lag = shortest - 1; lag <= longest + 1; ++lag) {
    const double v = correlation(lag);
    r[static_cast<size_t>(lag)] = v;
    if (lag >= shortest && lag <= longest) best = std::max(best, v);
  }
  if (best < 0.5) return estimate;  // no clear period: the spectra's answer stands
  // The first peak near the best, so that twice the period does not win.
  for (int lag = shortest; lag <= longest; ++lag) {
    const double a = r[static_cast<size_t>(lag - 1)], b = r[static_cast<size_t>(lag)], c = r[static_cast<size_t>(lag + 1)];
    if (b < 0.9 * best || b < a || b < c) continue;
    const double d = a - 2 * b + c;
    const double offset = d < 0 ? 0.5 * (a - c) / d : 0.0;
    return static_cast<float>(rate / (lag + std::clamp(offset, -0.5, 0.5)));
  }
  return estimate;
}

float PitchDetector::DetectFromFloat(int frames, int rate, const float* samples, const float*) {
  if (!samples || frames <= 0 || rate <= 0) return 0;
  return Detect(frames, rate, samples);
}

float PitchDetector::DetectFromPcm16(int frames, int rate, const int16_t* samples, const int16_t*) {
  if (!samples || frames <= 0 || rate <= 0) return 0;
  return Detect(frames, rate, samples);
}
