/*
 * Builds an onset curve from successive spectra and finds tempo and beats in it. Each block adds
 * one smoothed value to the curve; after the stream has ended, comb filters score tempo and phase
 * pairs over a stretch of it. The constant node scores the whole curve once. The path node scores
 * segment after segment, keeps the strongest pairs as candidates and lets dynamic programming
 * choose one per segment, then fills in the beats between them. The format must be taken, the grid
 * built and the comb prepared before scoring means anything.
 */
#include "dsp/TempoNodes.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// These values are shared by the whole process: the cost function reads the two weights directly,
// and the comb weights are copied from the table.
float g_tempoChangePenalty = 12.0f;
float g_phaseJumpWeight = 6.0f;
float g_templateTable[12] = {};

// Each row spreads one beat over 12 steps, a number that divides into both quarters (steps 0, 3,
// 6, 9) and thirds (steps 0, 4, 8).
constexpr float kTemplates[3][12] = {
    {1.0f, 0.082204f, 0, 0.203402f, 0.232334f, 0.147284f, 0.449652f, 0.359496f, 0, 0, 0.125338f, 0},
    {1.0f, 0, 0, 0.2f, 0, 0, 0.6f, 0, 0, 0.2f, 0, 0},
    {1.0f, 0, 0, 0, 0.6f, 0, 0, 0, 0.6f, 0, 0, 0},
};

constexpr float kNone = -1e20f;

// The first index of the largest value (none below `floor`), which is then
// taken out; -1 when nothing is left.
int TakeLargest(float* v, int n, float floor) {
  int best = -1;
  for (int i = 0; i < n; ++i)
    if (best < 0 || v[i] > v[best]) best = i;
  if (best < 0 || v[best] < floor) return -1;
  v[best] = kNone;
  return best;
}

}  // namespace

float TempoChangePenalty() { return g_tempoChangePenalty; }
void SetTempoChangePenalty(float penalty) { g_tempoChangePenalty = penalty; }
float PhaseJumpWeight() { return g_phaseJumpWeight; }

const float* RhythmTemplate(int index) { return index >= 0 && index < 3 ? kTemplates[index] : nullptr; }

// Approximates the fourth root with straight lines between powers of ten, so loud bins do not
// swamp quiet ones. The lines meet the root at the powers and lie below it between them: 5.5 gives
// 1.389 where the root is 1.531. Below 1e-5 the value passes unchanged, and above 1000 the last
// slope simply continues.
float CompressPower(float x) {
  const double d = x;
  if (d < 1e-5) return x;
  if (d < 1e-4) return (x - 1e-5f) * 486.2874f + 0.056234f;
  if (d < 1e-3) return (x - 1e-4f) * 86.47549f + 0.1f;
  if (d < 0.01) return (x - 0.001f) * 15.377758f + 0.177828f;
  if (d < 0.1) return (x - 0.01f) * 2.734595f + 0.316228f;
  if (x < 1.0f) return (x - 0.1f) * 0.486287f + 0.562341f;
  if (x < 10.0f) return (x - 1.0f) * 0.086475f + 1.0f;
  if (x < 100.0f) return (x - 10.0f) * 0.015378f + 1.778279f;
  if (x < 1000.0f) return (x - 100.0f) * 0.002735f + 3.162278f;
  return (x - 1000.0f) * 0.000486f + 5.623413f;
}

// ---- candidates and the path search ----

float CBaseCandidate::Cost(const CBaseCandidate&) const { return 0.0f; }

bool CBaseCandidate::Write(std::FILE* file) const { return std::fwrite(&localCost, 4, 1, file) == 1; }

bool CBaseCandidate::Read(std::FILE* file) { return std::fread(&localCost, 4, 1, file) == 1; }

// Prices a step from one segment's candidate to the next. Whole periods are taken off the time
// between the beats, and what is left is read as a tempo error with 5 BPM free. With a period of
// 0.5 s and beats 3.05 s apart, 0.05 s remains; a beat of 0.55 s is 10.9 BPM slower, so the drift
// is 5.9 before weighting. Both candidates must be CTempoCandidate objects, since the cast is
// unchecked.
float CTempoCandidate::Cost(const CBaseCandidate& previous) const {
  const auto& q = static_cast<const CTempoCandidate&>(previous);
  const float jump = std::fabs(q.tempo - tempo) > 5.0f ? 1.0f : 0.0f;
  const float p = period;
  float d = beatTime - q.beatTime;
  while (p > 0 && d > p / 2) d -= p;
  const float drift = std::max(std::fabs(60.0f * (p - (d + p)) / (p * (d + p))) - 5.0f, 0.0f);
  return drift * g_phaseJumpWeight + jump * g_tempoChangePenalty;
}

bool CTempoCandidate::Write(std::FILE* file) const {
  // Read expects these five floats in this order. Links and accumulated costs are not stored,
  // because BestPath computes them anew.
  const float values[5] = {localCost, tempo, period, beatTime, segmentTime};
  return std::fwrite(values, 4, 5, file) == 5;
}

bool CTempoCandidate::Read(std::FILE* file) {
  float values[5];
  if (std::fread(values, 4, 5, file) != 5) return false;
  localCost = values[0], tempo = values[1], period = values[2], beatTime = values[3], segmentTime = values[4];
  return true;
}

bool CDynamicFrame::Add(std::unique_ptr<CBaseCandidate> candidate) {
  // A full frame refuses the candidate, which is then destroyed with its unique_ptr.
  if (Count() >= kMaxCandidates) return false;
  candidate->segment = this;
  candidates_.push_back(std::move(candidate));
  return true;
}

CDynamicFrame* CDynamicProgramming::AddSegment(float confidence) {
  if (Count() >= kMaxSegments) return nullptr;
  // Segments are allocated one by one, so the returned pointer and the candidates' back pointers
  // survive growth of the vector.
  segments_.push_back(std::make_unique<CDynamicFrame>());
  segments_.back()->confidence = confidence;
  return segments_.back().get();
}

// Finds the cheapest chain with one candidate per segment, going forward and remembering the best
// predecessor of each. A predecessor at cost 3 with a free step beats one at cost 1 with a step of
// 12. The path holds pointers into the segments, so it is valid only until they are cleared.
void CDynamicProgramming::BestPath(std::vector<const CBaseCandidate*>& path) {
  path.clear();
  if (segments_.empty()) return;
  for (int i = 0; i < segments_[0]->Count(); ++i) {
    CBaseCandidate& p = segments_[0]->At(i);
    p.accumulatedCost = p.localCost;
    p.best = nullptr;
  }
  for (int s = 1; s < Count(); ++s) {
    CDynamicFrame& before = *segments_[s - 1];
    for (int i = 0; i < segments_[s]->Count(); ++i) {
      CBaseCandidate& p = segments_[s]->At(i);
      p.best = nullptr;
      float least = 0;
      for (int j = 0; j < before.Count(); ++j) {
        const CBaseCandidate& q = before.At(j);
        const float total = p.Cost(q) + q.accumulatedCost + p.localCost;
        if (!p.best || total < least) {
          least = total;
          p.best = &q;
        }
      }
      // After an empty segment there is no predecessor: the chain starts again here, and earlier
      // segments drop out of the path.
      p.accumulatedCost = p.best ? least : p.localCost;
    }
  }
  CDynamicFrame& last = *segments_.back();
  const CBaseCandidate* final = nullptr;
  float least = 1e30f;
  for (int i = 0; i < last.Count(); ++i)
    if (last.At(i).accumulatedCost < least) {
      least = last.At(i).accumulatedCost;
      final = &last.At(i);
    }
  bestCost = least;
  for (const CBaseCandidate* c = final; c; c = c->best) path.push_back(c);
  std::reverse(path.begin(), path.end());
}

// ---- the constant-tempo node ----

CCstBPMPlugin::CCstBPMPlugin() : CFDAudioPlugin("Tempo", 0), phaseScores_(kMaxTempi * kPhases) {
  detection_.assign(10000, 0.0f);
}

void CCstBPMPlugin::SetTempoRange(float minimum, float maximum, float step) {
  AnalysisLock lock;
  // A reversed range is taken the right way round; tempi and steps below
  // 1 BPM would make beat periods without end.
  if (minimum > maximum) std::swap(minimum, maximum);
  // Only the limits are stored here; InitTempoGrid turns them into tempi. Raising the maximum to
  // the minimum leaves at least one tempo.
  minBpm_ = std::max(minimum, 1.0f);
  maxBpm_ = std::max(maximum, minBpm_);
  stepBpm_ = step > 0 ? step : 1.0f;
}

// Returns whether the FFT size changed, which the path node uses to decide on a new comb.
bool CCstBPMPlugin::TakeFormat() {
  const AudioFormat& in = GetInputPort(0)->format;
  const bool sizeChanged = in.fftSize != fftSize_;
  const bool gridChanged = in.hop != hop_ || in.sampleRate != rate_;
  fftSize_ = in.fftSize;
  bins_ = fftSize_ / 2;
  hop_ = in.hop;
  channels_ = in.channels;
  rate_ = in.sampleRate;
  rateInverse_ = in.sampleRateInverse;
  frameRate_ = hop_ > 0 ? rate_ / static_cast<float>(hop_) : 0.0f;
  framePeriod_ = frameRate_ > 0 ? 1.0f / frameRate_ : 0.0f;
  if (sizeChanged) previous_.assign(bins_ + 1, 0.0f);
  if (gridChanged) InitTempoGrid();
  if (rate_ > 0) {
    // Limits the curve to about 10 Hz to 12 kHz. A 1024-point spectrum at 44100 Hz uses bins from
    // 0 up to, but not including, 279.
    lowerBin_ = static_cast<int>(std::floor(fftSize_ / rate_ * 10 + 0.5f));
    upperBin_ = std::min(static_cast<int>(std::floor(fftSize_ / rate_ * 12000 + 0.5f)), bins_);
  }
  return sizeChanged;
}

void CCstBPMPlugin::OnInputFormatChanged() { TakeFormat(); }

void CCstBPMPlugin::InitTempoGrid() {
  if (hop_ <= 0 || rate_ <= 0) return;
  // Smooths over about 64 ms: frames 2.27 ms apart give 28 taps.
  smoothingLength_ = std::max(1, static_cast<int>(std::floor(8.0 / (hop_ / rate_ * 124.99999) + 0.5)));
  const int l = smoothingLength_;
  smoothing_.resize(l);
  for (int i = 0; i < l; ++i)
    smoothing_[i] = static_cast<float>(0.5 * (1.0 + std::cos((i + 0.5 - l * 0.5) * 6.283185307179586 / (l + 2))));
  ring_.assign(10 * l, 0.0f);
  // Writing starts after l zeros, so the first smoothed values have a full history to look back
  // on.
  fill_ = l;
  const int count = static_cast<int>(std::floor((maxBpm_ - minBpm_) / stepBpm_)) + 1;
  // From 60 to 170 in steps of 1 there are 111 tempi. A grid longer than kMaxTempi keeps its
  // spacing and loses its fastest tempi.
  tempoCount_ = std::clamp(count, 1, kMaxTempi);
  for (int i = 0; i < tempoCount_; ++i)
    tempi_[i] = (maxBpm_ - minBpm_) * static_cast<float>(i) / static_cast<float>(std::max(count - 1, 1)) + minBpm_;
  std::fill(previous_.begin(), previous_.end(), 0.0f);
}

void CCstBPMPlugin::PrepareComb(int n) {
  // At 12 taps a beat, 34 taps a second just fill the stretch at 170 BPM. Slower tempi run past
  // its end, where ScoreTempi stops.
  combLength_ = std::max(0, static_cast<int>(std::floor(n * static_cast<double>(framePeriod_) * 34)));
  offsets_.resize(tempoCount_);
  for (int t = 0; t < tempoCount_; ++t) {
    const double beat = frameRate_ / tempi_[t] * 60;
    offsets_[t].resize(combLength_);
    for (int j = 0; j < combLength_; ++j) offsets_[t][j] = static_cast<float>(j * beat / 12);
  }
  // An index without a template leaves the table as it was last filled.
  if (const float* chosen = RhythmTemplate(template_)) std::copy(chosen, chosen + 12, g_templateTable);
  weights_.assign(combLength_ + 12, 0.0f);
  for (int j = 0; j < combLength_; ++j) weights_[j] = g_templateTable[j % 12];
}

// Lays a comb over the curve for each tempo and starting phase and sums the weighted values under
// its taps. All scores go to phaseScores_, one row per tempo, and the best of each row to
// tempoMaxima_. Offsets and weights must come from PrepareComb beforehand.
void CCstBPMPlugin::ScoreTempi(int start, int n) {
  start = std::max(start, 0);
  n = std::min(n, detectionLength_ - start);
  std::fill(phaseScores_.begin(), phaseScores_.end(), 0.0f);
  if (n <= 0) {
    std::fill(tempoMaxima_, tempoMaxima_ + kMaxTempi, -1e10f);
    return;
  }
  const int end = start + n;
  float* d = detection_.data();
  double sum = 0;
  for (int i = start; i < end; ++i) sum += d[i];
  const float mean = static_cast<float>(sum / n);
  // Without the mean removed, a comb would score for the general level and for its number of taps.
  // The mean is added back at the end because later segments and the onset picker read the same
  // curve.
  for (int i = start; i < end; ++i) d[i] -= mean;
  const int taps = std::min<int>(combLength_, static_cast<int>(offsets_.empty() ? 0 : offsets_[0].size()));
  for (int t = 0; t < tempoCount_ && t < static_cast<int>(offsets_.size()); ++t) {
    const double beat = frameRate_ / tempi_[t] * 60;
    const float* offset = offsets_[t].data();
    float best = -1e10f;
    for (int k = 0; k < kPhases; ++k) {
      const double u = k * beat / kPhases + start + 0.5;
      float score = 0;
      for (int j = 0; j < taps; ++j) {
        const int at = static_cast<int>(std::floor(u + offset[j]));
        // Offsets ascend, so once one tap is past the end the rest are too.
        if (at >= end) break;
        score += d[at] * weights_[j];
      }
      phaseScores_[t * kPhases + k] = score;
      best = std::max(best, score);
    }
    tempoMaxima_[t] = best;
  }
  for (int i = start; i < end; ++i) d[i] += mean;
}

// The payload is a local array of the calling method, so a receiver must read it during the
// broadcast and not keep the pointer.
void CCstBPMPlugin::SendBeat(float time, const float* payload) {
  CAudioMessage message;
  message.time = time;
  message.type = kBeatMessage;
  message.payload = payload;
  if (CMessageCenter* centre = AnalysisMessageCenter()) centre->Broadcast(message, this);
}

float CCstBPMPlugin::DetectConstant() {
  if (detectionLength_ == 0 || frameRate_ <= 0) return 0;
  PrepareComb(detectionLength_);
  ScoreTempi(0, detectionLength_);
  float best = -1e10f;
  int bestTempo = 0, bestPhase = 0;
  for (int t = 0; t < tempoCount_; ++t)
    for (int k = 0; k < kPhases; ++k)
      if (phaseScores_[t * kPhases + k] > best) {
        best = phaseScores_[t * kPhases + k];
        bestTempo = t;
        bestPhase = k;
      }
  const float tempo = tempi_[bestTempo];
  const float period = 60.0f / tempo;
  // A phase step is a thirtieth of a beat, so phase 15 at 120 BPM is 0.25 s. Half the smoothing
  // length is taken off to undo its delay, which can make the first time negative.
  float t = bestPhase * 2.0f / tempo - smoothingLength_ * framePeriod_ / 2;
  do {
    const float payload[2] = {t, tempo};
    SendBeat(t, payload);
    t += period;
  } while (t * frameRate_ < detectionLength_);
  return tempo;
}

// Sums the signed change of the compressed bins since the previous spectrum, so a fall in one bin
// offsets a rise in another: 0.5 up and 0.2 down give 0.3. A total below zero counts as 0, since
// only growing energy marks an onset. The spectrum is overwritten with its compressed values.
void CCstBPMPlugin::AddDetectionValue(float* p) {
  const int upper = std::min(upperBin_, bins_ - 2);
  upperBin_ = upper;
  float flux = 0;
  for (int k = lowerBin_; k < upper; ++k) {
    p[k] = CompressPower(p[k]);
    flux += p[k] - previous_[k];
    previous_[k] = p[k];
  }
  if (flux < 0) flux = 0;
  const int l = smoothingLength_;
  float smoothed = 0;
  if (l > 0 && !ring_.empty()) {
    ring_[fill_] = flux;
    for (int i = 0; i < l; ++i) smoothed += ring_[fill_ - i] * smoothing_[i];
    // When the buffer is full, its last l values move to the front so the smoothing can keep
    // reading one contiguous stretch. With l = 28, entries 252 to 279 move to 0 to 27 and writing
    // goes on at 28.
    if (++fill_ >= 10 * l) {
      std::copy(ring_.end() - l, ring_.end(), ring_.begin());
      fill_ = l;
    }
  }
  if (detectionLength_ >= static_cast<int>(detection_.size())) detection_.resize(detection_.size() + 10000, 0.0f);
  detection_[detectionLength_++] = smoothed;
  detectionMaximum_ = std::max(detectionMaximum_, smoothed);
}

int CCstBPMPlugin::ProcessBlock() {
  CDataFrame* frame = GetInputPort(0)->SourceFrame();
  // TakeFormat sizes previous_; without it the flux loop would index past the end.
  if (!frame || fftSize_ < 4 || previous_.size() < static_cast<size_t>(bins_ + 1)) return kBlockMissing;
  SelectSpectrum(frame, fftSize_, channels_);
  ComputePowerSpectrum();
  AddDetectionValue(power_.data());
  return kBlockDone;
}

void CCstBPMPlugin::Reset() {
  std::fill(ring_.begin(), ring_.end(), 0.0f);
  std::fill(previous_.begin(), previous_.end(), 0.0f);
  // Starting again at the smoothing length keeps the look-back inside the buffer.
  fill_ = smoothingLength_;
  detectionLength_ = 0;
  detectionMaximum_ = 0;
}

// ---- the tempo path node ----

void CTVarBPMPlugin::OnInputFormatChanged() {
  if (TakeFormat()) PrepareComb(static_cast<int>(segmentLength_ * frameRate_));
  centre_ = 0;
}

int CTVarBPMPlugin::ProcessBlock() {
  CDataFrame* frame = GetInputPort(0)->SourceFrame();
  if (!frame || fftSize_ < 4 || previous_.size() < static_cast<size_t>(bins_ + 1)) return kBlockDone;
  SelectSpectrum(frame, fftSize_, channels_);
  ComputePowerSpectrum();
  AddDetectionValue(power_.data());
  return kBlockDone;
}

void CTVarBPMPlugin::Reset() {
  CCstBPMPlugin::Reset();
  centre_ = 0;
}

// Slides a window over the finished curve, starting at its beginning. The loop body runs at least
// once, so a curve shorter than a segment is still scored, with ScoreTempi cutting the window to
// what exists.
void CTVarBPMPlugin::TrackTempo() {
  const float s = segmentLength_;
  centre_ = s / 2;
  search_.Clear();
  path_.clear();
  resultTempo_ = 0;
  if (frameRate_ <= 0) return;
  do {
    ScoreTempi(static_cast<int>(std::floor((centre_ - s / 2) * frameRate_)), static_cast<int>(std::floor(frameRate_ * s)));
    ScoreSegment();
    centre_ += segmentStep_;
  } while ((centre_ + s / 2) * frameRate_ < detectionLength_);
  FinishPath();
  EmitBeats();
}

// Turns the current scores into a segment of candidates: up to 15 tempi that are local maxima with
// at least an eighth of the best score, strongest first, each with its 10 best phases.
void CTVarBPMPlugin::ScoreSegment() {
  const int n = tempoCount_;
  const float* m = tempoMaxima_;
  float best = m[0];
  for (int i = 1; i < n; ++i) best = std::max(best, m[i]);
  segmentBest_ = best;

  int peaks[15];
  int peakCount = 0;
  if (n < 3) {
    for (; peakCount < std::min(15, n); ++peakCount) peaks[peakCount] = peakCount;
  } else {
    float v[kMaxTempi];
    for (int k = 0; k < n; ++k) v[k] = kNone;
    if (m[0] > m[1] && m[0] >= best / 8) v[0] = m[0];
    if (m[n - 1] > m[n - 2] && m[n - 1] >= best / 8) v[n - 1] = m[n - 1];
    for (int k = 1; k < n - 1; ++k)
      if (m[k] >= best / 8 && m[k] >= m[k - 1] && m[k] >= m[k + 1]) v[k] = m[k];
    while (peakCount < 15) {
      const int k = TakeLargest(v, n, -100.0f);
      if (k < 0) break;
      peaks[peakCount++] = k;
    }
  }
  // Counting from 3 caps the confidence at 33.3; one clear ridge gives 25, five give 12.5.
  int ridges = 3;
  for (int k = 1; k < n - 1; ++k)
    if (m[k] >= m[k - 1] && m[k] >= m[k + 1] && m[k] > best / 2) ++ridges;
  confidence_ = 100.0f / static_cast<float>(std::max(ridges, 1));
  // A stretch without peaks adds no segment, so the path then steps straight from the segment
  // before it to the one after.
  if (peakCount == 0) return;
  CDynamicFrame* segment = search_.AddSegment(confidence_);
  if (!segment) return;
  const float s = segmentLength_;
  for (int p = 0; p < peakCount; ++p) {
    const int t = peaks[p];
    float phases[kPhases];
    std::copy(phaseScores_.begin() + t * kPhases, phaseScores_.begin() + (t + 1) * kPhases, phases);
    for (int taken = 0; taken < 10; ++taken) {
      int k = 0;
      for (int i = 1; i < kPhases; ++i)
        if (phases[i] > phases[k]) k = i;
      const float score = phases[k];
      phases[k] = kNone;
      auto c = std::make_unique<CTempoCandidate>();
      c->tempo = tempi_[t];
      c->period = 60.0f / c->tempo;
      // The first beat in the window is moved on by whole periods to the first one no earlier than
      // half a period before the centre. With a centre of 3 s, a period of 0.5 s and a first beat
      // at 0.1 s, that is 3.1 s.
      c->beatTime = centre_ - s / 2 + k * c->period / kPhases;
      while (c->beatTime < centre_ - c->period / 2) c->beatTime += c->period;
      // The best pair costs 1 and one with half its score 2. The floor of 0.01 keeps zero and
      // negative scores from producing a division by zero or a negative divisor.
      c->localCost = best / std::max(score, 0.01f);
      c->segmentTime = centre_;
      // Tempi come strongest first, so a full segment loses its weaker ones.
      if (!segment->Add(std::move(c))) return;
    }
  }
}

void CTVarBPMPlugin::FinishPath() {
  search_.BestPath(path_);
  if (path_.empty()) return;
  double sum = 0;
  for (const CBaseCandidate* c : path_) sum += static_cast<const CTempoCandidate*>(c)->tempo;
  resultTempo_ = static_cast<float>(sum / path_.size());

  const auto* last = static_cast<const CTempoCandidate*>(path_.back());
  CDynamicFrame& segment = *last->segment;
  const CBaseCandidate* rival = nullptr;
  for (int i = 0; i < segment.Count(); ++i) {
    const auto& c = static_cast<const CTempoCandidate&>(segment.At(i));
    // A rival has the same tempo but a beat at least a sixth of a period away, 0.083 s at 120 BPM.
    // Exact comparison works because both tempi are copies of the same grid entry.
    if (c.tempo != last->tempo || std::fabs(c.beatTime - last->beatTime) < 10.0f / last->tempo) continue;
    if (!rival || c.localCost < rival->localCost) rival = &c;
  }
  // A ratio near 1 means that another phase did almost as well.
  if (rival && last->accumulatedCost != 0) pathCostRatio_ = rival->accumulatedCost / last->accumulatedCost;
}

void CTVarBPMPlugin::Report(float time, const CTempoCandidate& c) {
  // The payload time has the smoothing delay removed while the message time keeps it; CTempoDetect
  // reads the payload.
  const float half = static_cast<float>(smoothingLength_ / 2) * framePeriod_;
  const float payload[4] = {time - half, c.tempo, c.segment ? c.segment->confidence : 0.0f, pathCostRatio_};
  SendBeat(time, payload);
}

void CTVarBPMPlugin::EmitBeats() {
  if (path_.empty()) return;
  const auto& first = static_cast<const CTempoCandidate&>(*path_.front());
  // Fills the time before the first chosen beat at its tempo. A beat at 3.1 s with a period of 0.5
  // s gives 0.1, 0.6 and so on up to 2.6; stopping 0.1 s short avoids reporting the first beat
  // twice.
  if (edge_ && first.period > 0) {
    float x = first.beatTime;
    while (first.period < x) x -= first.period;
    for (; x <= first.beatTime - 0.1f; x += first.period) Report(x, first);
  }
  for (size_t i = 0; i < path_.size(); ++i) {
    const auto& c = static_cast<const CTempoCandidate&>(*path_[i]);
    if (i > 0) {
      const auto& before = static_cast<const CTempoCandidate&>(*path_[i - 1]);
      const float gap = c.beatTime - before.beatTime;
      // The gap is divided evenly into the nearest whole number of beats, which spreads any drift
      // over them. A gap of 2.1 s at a period of 0.5 s gives r = 4 and beats 0.525 s apart.
      const int r = static_cast<int>(std::floor(gap / before.period + 0.5f));
      if (r > 1) {
        for (int j = 1; j < r; ++j) Report(before.beatTime + gap * static_cast<float>(j) / static_cast<float>(r), c);
      } else if (gap < 0.1f * before.period) {
        continue;
      }
    }
    Report(c.beatTime, c);
  }
  const auto& last = static_cast<const CTempoCandidate&>(*path_.back());
  // Continues at the last tempo for one step beyond the last segment, to cover the tail that was
  // too short for another window. CTempoDetect drops entries that fall past the samples.
  if (edge_ && last.period > 0)
    for (float t = last.beatTime + last.period; t <= segmentLength_ / 2 + last.segmentTime + segmentStep_;
         t += last.period)
      Report(t, last);
}
