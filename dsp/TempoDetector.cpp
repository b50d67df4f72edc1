/*
 * Runs samples through the analysis graph, then turns the resulting onset curve into beats and
 * onsets in the caller's arrays. The graph is pumped to the end first; only then does the tempo
 * node search the curve and broadcast beats, which come back through OnMessage and are written as
 * quarter-beat entries. Onset peaks are picked from the same curve, moved to quiet frames, and
 * finally used to shift the beats. The sample pointers are kept because that refinement reads the
 * samples again after the analysis.
 */
#include "dsp/TempoDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <type_traits>
#include <vector>

void TempoDetector::Detect16(int frames, int rate, const int16_t* samples, int channels) const {
  CTempoDetect detect;
  detect.Detect16(*this, frames, rate, samples, channels);
}

void TempoDetector::Detect32(int frames, int rate, const float* samples, int channels) const {
  CTempoDetect detect;
  detect.Detect32(*this, frames, rate, samples, channels);
}

// Follows a valley down, keeping its minimum in a, until a value rises more than h above it; then
// follows the climb, keeping the maximum, until a value falls more than h below. With h = 2 the
// values 0, 1, 5, 4, 1, 0, 0, 0 give one peak, index 2.
int PickPeaks(float* d, int n, float h, int capacity, int* peaks) {
  if (n < 3 || capacity <= 0) return 0;
  const float keep[2] = {d[n - 2], d[n - 1]};
  // The huge value ends the last valley search and the 0 after it ends the climb. Both originals
  // go back before the return, so the caller can read true heights at the peaks.
  d[n - 2] = 10000000.0f;
  d[n - 1] = 0.0f;
  int count = 0;
  float a = d[0];
  int i = 1;
  while (i < n - 2 && count < capacity) {
    while (i < n && d[i] <= a + h) a = std::min(a, d[i++]);
    if (i >= n) break;
    int recorded = i;
    a = d[i++];
    while (i < n && d[i] >= a - h) {
      if (d[i] > a) {
        a = d[i];
        recorded = i;
      }
      ++i;
    }
    if (recorded >= n - 3) break;  // the sentinel, or a peak running into it
    peaks[count++] = recorded;
    if (i >= n) break;
    a = d[i];
  }
  d[n - 2] = keep[0];
  d[n - 1] = keep[1];
  return count;
}

CTempoDetect::CTempoDetect() {
  source_ = new CTDFloatInputPlugin;
  analysis_ = new CFDAnalysisPlugin;
  tempo_ = new CTVarBPMPlugin;
  split_ = new CHalfSplitPlugin;
  {
    AnalysisLock lock;
    source_->GetOutputPort(0)->Connect(split_->GetInputPort(0));
  }
  {
    AnalysisLock lock;
    split_->GetOutputPort(0)->Connect(analysis_->GetInputPort(0));
  }
  {
    AnalysisLock lock;
    analysis_->GetOutputPort(0)->Connect(tempo_->GetInputPort(0));
  }
  AnalysisMessageCenter()->Register(this);
  tempo_->SetEdgeFlag(true);
}

CTempoDetect::~CTempoDetect() {
  // Unregistering comes first so that no beat is delivered while the nodes are being deleted.
  if (CMessageCenter* centre = AnalysisMessageCenter()) centre->Unregister(this);
  delete source_;
  delete analysis_;
  delete tempo_;
  delete split_;
}

void CTempoDetect::Detect16(const TempoDetector& record, int frames, int rate, const int16_t* samples,
                            int channels) {
  // Unusable input still goes through Run, with rate 0, so the output counts are written as 0 and
  // do not keep the capacities passed in.
  if (!samples || frames <= 0 || rate <= 0) return Run(record, 0);
  source_->SetPcm16Data(samples, channels, frames, static_cast<float>(rate));
  source_->SetMixToMono(true);
  frames_ = frames;
  pcmSamples_ = samples;
  channels_ = channels;
  Run(record, rate);
}

void CTempoDetect::Detect32(const TempoDetector& record, int frames, int rate, const float* samples,
                            int channels) {
  if (!samples || frames <= 0 || rate <= 0) return Run(record, 0);
  source_->SetFloatData(samples, channels, frames, static_cast<float>(rate));
  source_->SetMixToMono(true);
  frames_ = frames;
  floatSamples_ = samples;
  channels_ = channels;
  Run(record, rate);
}

void CTempoDetect::Run(const TempoDetector& record, int rate) {
  {
    AnalysisLock lock;
    analysis_->SetWindowTime(30, 0);
    analysis_->UpdateSizes();
  }
  {
    AnalysisLock lock;
    analysis_->SetHopTime(2.27f, 0);
    analysis_->UpdateSizes();
  }
  {
    AnalysisLock lock;
    // A range wider than 500 BPM is ignored and the node keeps its own. SetTempoRange only stores
    // the limits, so the grid has to be rebuilt after it.
    if (!(record.maximumBpm - record.minimumBpm > 500)) {
      tempo_->SetTempoRange(record.minimumBpm, record.maximumBpm, 1.0f);
      tempo_->InitTempoGrid();
    }
  }
  {
    AnalysisLock lock;
    tempo_->SetTemplate(record.rhythmTemplate);
    if (tempo_->DetectionLength() > 0) tempo_->PrepareComb(tempo_->DetectionLength());
  }
  {
    AnalysisLock lock;
    source_->RequestReset();
  }
  if (rate > 0) source_->PumpToEnd();

  // OnMessage writes through these members, so they must be set before the tracking below sends
  // beats. A missing array or count gives capacity 0, which drops each beat.
  beatCount_ = 0;
  rate_ = rate;
  beats_ = record.beats;
  capacity_ = record.beats && record.beatCount ? *record.beatCount : 0;
  if (rate > 0) {
    if (record.trackingMode == kTrackSixSecondSegments || record.trackingMode == kTrackShortSegments) {
      if (record.trackingMode == kTrackShortSegments) {
        tempo_->SetSegmentLength(2.5f);
        SetTempoChangePenalty(8.0f);
      }
      tempo_->TrackTempo();
    } else {
      tempo_->SetResultTempo(tempo_->DetectConstant());
    }
  }
  // OnMessage fills in the quarters that lead up to a beat, so the stretch after the last real
  // beat needs one more message, a beat later. The tempo of 1 only has to be positive once there
  // are beats.
  const float closing[2] = {nextBeat_, 1.0f};
  CAudioMessage last;
  last.time = nextBeat_;
  last.type = kBeatMessage;
  last.payload = closing;
  OnMessage(last, nullptr);
  if (record.beatCount) *record.beatCount = beatCount_;
  if (record.tempo) *record.tempo = tempo_->ResultTempo();

  // Without an onset array the beats stay as tracked: nothing is snapped and firstOnBeat is not
  // written.
  if (!record.onsets || !record.onsetCount) {
    if (record.onsetCount) *record.onsetCount = 0;
    return;
  }
  const int capacity = std::max(*record.onsetCount, 0);
  const float maximum = tempo_->DetectionMaximum();
  // Six percent of the maximum serves both as the hysteresis and as the least height of a peak.
  // With a maximum of 50, h is 3 and a peak of 20 gets strength 0.4.
  const float h = 0.06f * maximum;
  const float scale = maximum > 0 ? 1.0f / maximum : 0.0f;
  const int n = tempo_->DetectionLength();
  std::vector<float> d(tempo_->Detection(), tempo_->Detection() + n);
  std::vector<int> peaks(capacity);
  const int found = PickPeaks(d.data(), n, h, capacity, peaks.data());
  const int halfSmoothing = tempo_->SmoothingLength() / 2;
  int count = 0;
  for (int p = 0; p < found; ++p) {
    const int i = peaks[p];
    if (d[i] < h) continue;
    // Smoothing delays a peak by about half its length. With 2 ms frames, 32 smoothing taps and
    // 44100 Hz, index 516 counts as 500, which is 1 s or frame 44100.
    const double frame = std::floor((i - halfSmoothing) * static_cast<double>(tempo_->FramePeriod()) * rate + 0.5);
    // A peak within the smoothing delay of the start lands before frame 0;
    // the refinement puts it at 0.
    record.onsets[count++] = TempoOnset{static_cast<int32_t>(frame), d[i] * scale};
  }
  *record.onsetCount = count;
  if (record.firstOnBeat) *record.firstOnBeat = firstOnBeat_;
  // The order matters: beats snap to the refined positions, not to the coarse ones.
  RefineOnsets(record.onsets, count);
  if (beatCount_ > 0) SnapBeats(record.onsets, count);
}

void CTempoDetect::Append(int32_t frame) {
  // Never past the caller's array, whatever the reports ask for.
  if (beatCount_ < capacity_) beats_[beatCount_++] = frame;
}

void CTempoDetect::OnMessage(const CAudioMessage& message, CAudioPlugin*) {
  if (message.type != kBeatMessage || !message.payload) return;
  const float t = message.payload[0];
  const float tempo = message.payload[1];
  // Requires room for a whole group of four with a slot to spare, so a nearly full array gets no
  // partial beat.
  if (beatCount_ + 4 >= capacity_ || rate_ <= 0 || !(tempo > 0)) return;
  const double c = std::floor(t * static_cast<double>(rate_) + 0.5);
  if (c < 0) return;
  if (beatCount_ > 0) {
    const double last = beats_[beatCount_ - 1];
    for (int i = 1; i <= 4; ++i) {
      // From an entry at 22050 to a beat at 44100 this writes 27563, 33075, 38588 and 44100.
      const double v = std::floor(last + (c - last) * 0.25 * i + 0.5);
      if (v >= frames_) break;
      Append(static_cast<int32_t>(v));
    }
  } else {
    // The first beat is extended back to the start in quarter beats of q frames. At 120 BPM, 44100
    // Hz and t = 0.5, q is 5513 and c / q gives 3; the 30 ms tolerance raises k to 4, and the
    // entries are 0, 5511, 11024, 16537 and 22050.
    const int64_t q = std::max<int64_t>(1, static_cast<int64_t>(std::floor(rate_ * 15.0 / tempo + 0.5)));
    int64_t k = static_cast<int64_t>(c) / q;
    if (t - (k + 1) * 15.0 / tempo > -0.03) ++k;
    int appended = 0;
    for (int64_t m = k; m >= 0; --m) {
      double v = c - static_cast<double>(m) * q;
      if (v < 1) v = 0;
      if (v >= frames_ || beatCount_ >= capacity_) break;
      Append(static_cast<int32_t>(v));
      ++appended;
    }
    // The beat itself is the last entry appended, so its index modulo 4 is the first entry on a
    // beat: five entries give 0, four give 3.
    firstOnBeat_ = appended > 0 ? (appended - 1) % 4 : -1;
  }
  nextBeat_ = t + 60.0f / tempo;
}

namespace {

// The first frame of [from, to) with the least (|x0| + 1 + |x1|) weighted by
// its distance from b: the quiet point just before a note starts. 16-bit
// frames are weighed in integers, float frames in float.
template <typename Sample>
int QuietestFrame(const Sample* x, int channels, int from, int to, int b) {
  using Weight = std::conditional_t<std::is_same_v<Sample, int16_t>, int64_t, float>;
  // The added 1 keeps distance relevant in silence, and the added 20 keeps loudness relevant at b
  // itself. A 16-bit mono level of 100 at b weighs 101 * 20 = 2020, a silent frame 50 away only
  // 70. Float samples within 1 of zero give mono levels of 1 to 2, so distance counts for more
  // there.
  auto weight = [&](int t) {
    const size_t at = static_cast<size_t>(t) * channels;
    Weight level = static_cast<Weight>(std::abs(x[at])) + 1;
    if (channels > 1) level += static_cast<Weight>(std::abs(x[at + 1]));
    return level * static_cast<Weight>(std::abs(t - b) + 20);
  };
  int best = from;
  Weight least = weight(from);
  for (int t = from + 1; t < to; ++t) {
    const Weight w = weight(t);
    if (w < least) least = w, best = t;
  }
  return best;
}

}  // namespace

void CTempoDetect::RefineOnsets(TempoOnset* onsets, int count) {
  // Searches 6 ms to either side, 264 frames at 44100 Hz, cut to the samples that exist.
  const int half = static_cast<int>(std::floor(rate_ * 0.006));
  for (int o = 0; o < count; ++o) {
    const int b = onsets[o].position;
    const int from = std::max(b - half, 0);
    const int to = std::min(b + half, frames_);
    if (from >= to)
      onsets[o].position = 0;
    else if (pcmSamples_)
      onsets[o].position = QuietestFrame(pcmSamples_, channels_, from, to, b);
    else if (floatSamples_)
      onsets[o].position = QuietestFrame(floatSamples_, channels_, from, to, b);
  }
}

// Walks both lists together and relies on both ascending. At 44100 Hz the tolerance is 1323
// frames, so a beat at 22050 moves to an onset at 22500, while one with no onset that near keeps
// its place.
void CTempoDetect::SnapBeats(const TempoOnset* onsets, int count) {
  const int tolerance = static_cast<int>(std::floor(rate_ * 0.03));
  int w = 0;
  for (int k = 0; k < beatCount_ && w < count; ++k) {
    while (w < count) {
      const int f = onsets[w].position;
      const int d = beats_[k];
      if (std::abs(f - d) < tolerance) {
        beats_[k] = f;
        ++w;
        break;
      }
      if (f > d) {
        w = std::max(w - 1, 0);
        break;
      }
      ++w;
    }
  }
}
