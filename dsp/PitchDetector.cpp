#include "dsp/PitchDetector.h"

#include <algorithm>
#include <cmath>
#include <optional>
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
  const int fftSize = analysis_->FftSize();
  return RefineByPeriod(samples, frames, rate, estimates[estimates.size() / 2],
                        fftSize > 0 ? static_cast<double>(rate) / fftSize : 0.0);
}

namespace {

// The spectra place a tone's frequency to within about this many bins (the
// harmonic sum of a low tone leans on few, coarse bins): a period further
// from theirs belongs to something else, as a partial's does.
constexpr double kSpectralReachBins = 4;
// A component this far below the strongest of a candidate's first harmonics
// still counts as part of the tone.
constexpr double kAudibleBelowDb = 30;

// A stretch of samples under a four-term Blackman-Harris window (side lobes
// below -92 dB, so that a strong partial does not leak into its
// neighbours), to read the amplitude of any frequency in it.
class WindowedSpan {
 public:
  template <typename Sample>
  WindowedSpan(const Sample* x, int length) : w_(static_cast<size_t>(length)) {
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < length; ++i) {
      const double p = 2 * pi * i / std::max(1, length - 1);
      const double win = 0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p);
      w_[static_cast<size_t>(i)] = win * static_cast<double>(x[i]);
    }
  }
  // In the span's own units, comparable between frequencies (Goertzel's
  // recurrence, one frequency at a time).
  double Amplitude(double cyclesPerSample) const {
    const double coefficient = 2 * std::cos(2 * 3.14159265358979323846 * cyclesPerSample);
    double s1 = 0, s2 = 0;
    for (double v : w_) {
      const double s0 = v + coefficient * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2));
  }

 private:
  std::vector<double> w_;
};

}  // namespace

template <typename Sample>
float PitchDetector::RefineByPeriod(const Sample* samples, int frames, int rate, float estimate, double binHz) {
  // The spectra place a low tone within a bin (about 11 Hz), more than a
  // semitone at the bottom of the keyboard: the period is measured in the
  // samples themselves, by the normalised autocorrelation around the lag the
  // estimate gives, as far as the spectra's own precision reaches (and never
  // beyond half or 1.4 times that lag).
  if (!(estimate > 0) || !samples || rate <= 0) return estimate;
  const double period = rate / static_cast<double>(estimate);
  const double reachHz = kSpectralReachBins * std::max(binHz, 0.0);
  const int shortest = std::max(2, static_cast<int>(std::floor(rate / std::min(2.2 * estimate, estimate + reachHz))));
  const int longest = static_cast<int>(std::ceil(rate / std::max(estimate / 1.4, estimate - reachHz))) + 1;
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
  // whose partials a lower candidate's harmonics also meet): the tone then
  // repeats at a whole fraction of that period. A strong high partial, or
  // an inharmonic one, correlates well at its own period too, so a fraction
  // is only taken where the samples show it to be the tone's period.
  {
    struct Peak {
      double lag = 0, value = 0;
    };
    // The highest peak of the correlation within `reach` of a lag (between
    // the lags, by a parabola through three); none where the correlation
    // only falls or rises there.
    auto peakNear = [&](double centre, double reach) {
      const int from = std::max(2, static_cast<int>(std::floor(centre - reach)));
      const int to = std::min(longest, static_cast<int>(std::ceil(centre + reach)));
      Peak peak;
      double before = correlation(from - 1), here = correlation(from);
      for (int lag = from; lag <= to; ++lag) {
        const double after = correlation(lag + 1);
        if (here >= before && here >= after) {
          const double d = before - 2 * here + after;
          const double offset = d < 0 ? std::clamp(0.5 * (before - after) / d, -0.5, 0.5) : 0.0;
          const double value = here - 0.25 * (before - after) * offset;
          if (value > peak.value) peak = {lag + offset, value};
        }
        before = here;
        here = after;
      }
      return peak;
    };
    // Within the spectra's precision, at most 15 %.
    const double spread = std::min(0.15, reachHz / estimate);
    double strongest = 0;
    std::vector<Peak> atFraction(17);
    std::optional<WindowedSpan> spectrum;  // made when first needed
    for (int m = 1; m <= 16 && period / m >= 4; ++m) {
      atFraction[static_cast<size_t>(m)] = peakNear(period / m, spread * period / m);
      strongest = std::max(strongest, atFraction[static_cast<size_t>(m)].value);
    }
    // A peak shows the tone's period where a whole number of it spans the
    // whole period and every multiple of it up to there correlates too.
    auto isPeriod = [&](const Peak& p) {
      if (!(p.value > 0.5 && p.value >= 0.95 * strongest)) return false;
      const int whole = static_cast<int>(std::lround(period / p.lag));
      if (whole < 2) return false;
      for (int j = 2; j <= whole; ++j) {
        const double multiple = peakNear(j * p.lag, std::max(1.0, 0.03 * j * p.lag)).value;
        if (!(multiple > 0.5 && multiple >= 0.8 * p.value)) return false;
      }
      // A strong partial also repeats at every multiple of its period; what
      // tells it from the fundamental is that the tone has no series of
      // components below it. Below the peak's frequency lie whole - 1 places
      // of the lower candidate's harmonics; fewer than half of them may hold
      // more than a faint component (aliasing or noise).
      if (!spectrum) spectrum.emplace(samples + start, span);
      const double f = 1 / p.lag;
      double reference = 0;
      for (int j = 1; j <= 4 && j * f < 0.5; ++j) reference = std::max(reference, spectrum->Amplitude(j * f));
      const double faint = reference * std::pow(10.0, -kAudibleBelowDb / 20);
      const double resolution = 1.0 / span;  // a drifting component's spread
      int heard = 0;
      for (int k = 1; k < whole; ++k) {
        double a = 0;
        for (double offset : {-resolution, 0.0, resolution})
          a = std::max(a, spectrum->Amplitude(k * f / whole + offset));
        if (a > faint) ++heard;
      }
      return 2 * heard < whole - 1;
    };
    for (int m = 16; m > 1; --m)
      if (isPeriod(atFraction[static_cast<size_t>(m)]))
        return RefineByPeriod(samples, frames, rate, static_cast<float>(rate / atFraction[static_cast<size_t>(m)].lag),
                              binHz);
  }
  std::vector<double> r(static_cast<size_t>(longest + 2), 0.0);
  double best = 0;
  for (int lag = shortest - 1; lag <= longest + 1; ++lag) {
    const double v = correlation(lag);
    r[static_cast<size_t>(lag)] = v;
    if (lag >= shortest && lag <= longest) best = std::max(best, v);
  }
  if (best < 0.5) return estimate;  // no clear period: the spectra's answer stands
  // The peaks near the best, at lags between the lags. Of them the first
  // whose whole multiple is the highest one wins, so that twice the period
  // does not; a first peak that is no whole fraction of the highest is a
  // partial's period, or its multiple, that happens to lie near.
  std::vector<double> peaks;
  double top = 0, topLag = 0;
  for (int lag = shortest; lag <= longest; ++lag) {
    const double a = r[static_cast<size_t>(lag - 1)], b = r[static_cast<size_t>(lag)], c = r[static_cast<size_t>(lag + 1)];
    if (b < 0.9 * best || b < a || b < c) continue;
    const double d = a - 2 * b + c;
    const double offset = d < 0 ? std::clamp(0.5 * (a - c) / d, -0.5, 0.5) : 0.0;
    peaks.push_back(lag + offset);
    if (b > top) top = b, topLag = lag + offset;
  }
  for (double lag : peaks) {
    const double whole = std::round(topLag / lag);
    if (std::fabs(topLag - whole * lag) <= std::max(1.0, 0.02 * topLag)) return static_cast<float>(rate / lag);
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
