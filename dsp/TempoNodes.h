#pragma once
// The last node of the tempo graph: a detection function from the spectra
// (smoothed spectral flux), then one constant tempo for the whole function or
// a tempo path over overlapping segments chosen by dynamic programming.
// Beats go out as beat messages through the message centre.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "dsp/AnalysisNodes.h"

// Process-wide weights of the candidate cost.
float TempoChangePenalty();
void SetTempoChangePenalty(float penalty);
float PhaseJumpWeight();

// A piecewise-linear fourth root through (10^k, 10^(k/4)).
float CompressPower(float x);

// The rhythm template weights of one beat (12 taps); none for an unknown number.
const float* RhythmTemplate(int index);

class CDynamicFrame;

class CBaseCandidate {
 public:
  virtual ~CBaseCandidate() = default;
  virtual float Cost(const CBaseCandidate& previous) const;
  virtual bool Write(std::FILE* file) const;
  virtual bool Read(std::FILE* file);

  float localCost = 0;
  float accumulatedCost = 0;
  const CBaseCandidate* best = nullptr;
  CDynamicFrame* segment = nullptr;
};

class CTempoCandidate : public CBaseCandidate {
 public:
  float Cost(const CBaseCandidate& previous) const override;
  bool Write(std::FILE* file) const override;
  bool Read(std::FILE* file) override;

  float tempo = 0;
  float period = 0;
  float beatTime = 0;
  float segmentTime = 0;
};

class CDynamicFrame {
 public:
  static constexpr int kMaxCandidates = 999;
  bool Add(std::unique_ptr<CBaseCandidate> candidate);
  int Count() const { return static_cast<int>(candidates_.size()); }
  CBaseCandidate& At(int i) { return *candidates_[i]; }
  float confidence = 0;

 private:
  std::vector<std::unique_ptr<CBaseCandidate>> candidates_;
};

class CDynamicProgramming {
 public:
  static constexpr int kMaxSegments = 8191;
  void Clear() { segments_.clear(); }
  // A new segment, or none when the search is full.
  CDynamicFrame* AddSegment(float confidence);
  int Count() const { return static_cast<int>(segments_.size()); }
  CDynamicFrame& At(int i) { return *segments_[i]; }
  // Fills `path` with one candidate per segment; empty when there is none.
  void BestPath(std::vector<const CBaseCandidate*>& path);
  float bestCost = 0;

 private:
  std::vector<std::unique_ptr<CDynamicFrame>> segments_;
};

class CCstBPMPlugin : public CFDAudioPlugin {
 public:
  static constexpr int kMaxTempi = 500;
  static constexpr int kPhases = 30;

  CCstBPMPlugin();

  int ProcessBlock() override;
  void Reset() override;
  void OnInputFormatChanged() override;

  void SetTempoRange(float minimum, float maximum, float step);
  void SetTemplate(int index) { template_ = index; }
  void InitTempoGrid();
  void PrepareComb(int n);
  void ScoreTempi(int start, int n);
  // One tempo and its beats for the whole detection function; 0 when empty.
  float DetectConstant();
  void AddDetectionValue(float* power);

  int DetectionLength() const { return detectionLength_; }
  const float* Detection() const { return detection_.data(); }
  float DetectionMaximum() const { return detectionMaximum_; }
  int SmoothingLength() const { return smoothingLength_; }
  float FrameRate() const { return frameRate_; }
  float FramePeriod() const { return framePeriod_; }
  int TempoCount() const { return tempoCount_; }
  float Tempo(int i) const { return tempi_[i]; }

 protected:
  bool TakeFormat();
  void SendBeat(float time, const float* payload);

  int fftSize_ = 0;
  int bins_ = 0;
  int hop_ = 0;
  int channels_ = 0;
  float rate_ = 0;
  float rateInverse_ = 0;
  float frameRate_ = 0;
  float framePeriod_ = 0;
  float minBpm_ = 60;
  float maxBpm_ = 170;
  float stepBpm_ = 1;
  int tempoCount_ = 111;
  float tempi_[kMaxTempi] = {};
  int template_ = 0;
  int lowerBin_ = 0;
  int upperBin_ = 0;
  std::vector<float> previous_;
  int smoothingLength_ = 0;
  std::vector<float> smoothing_;
  std::vector<float> ring_;
  int fill_ = 0;
  std::vector<float> detection_;
  int detectionLength_ = 0;
  float detectionMaximum_ = 0;
  std::vector<std::vector<float>> offsets_;
  std::vector<float> weights_;
  int combLength_ = 0;
  std::vector<float> phaseScores_;  // kMaxTempi x kPhases
  float tempoMaxima_[kMaxTempi] = {};
};

class CTVarBPMPlugin : public CCstBPMPlugin {
 public:
  int ProcessBlock() override;
  void Reset() override;
  void OnInputFormatChanged() override;

  void SetSegmentLength(float seconds) { segmentLength_ = seconds; }
  void SetEdgeFlag(bool on) { edge_ = on; }
  // The tempo path and its beats; the mean tempo of the path in ResultTempo.
  void TrackTempo();
  float ResultTempo() const { return resultTempo_; }
  void SetResultTempo(float tempo) { resultTempo_ = tempo; }
  float PathCostRatio() const { return pathCostRatio_; }

 private:
  void ScoreSegment();
  void FinishPath();
  void EmitBeats();
  void Report(float time, const CTempoCandidate& c);

  float segmentLength_ = 6.0f;
  float segmentStep_ = 1.0f;
  float centre_ = 0;
  CDynamicProgramming search_;
  std::vector<const CBaseCandidate*> path_;
  float resultTempo_ = 0;
  float segmentBest_ = 0;
  float confidence_ = 0;
  float pathCostRatio_ = 0;
  bool edge_ = false;
};
