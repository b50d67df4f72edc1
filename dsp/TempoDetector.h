#pragma once
// Tempo, beat grid and note onsets of a block of interleaved samples (one or
// two channels): a four-node graph (source mixed to mono, the lower half band,
// 30 ms spectra every 2.27 ms, the tempo node), then beats four entries per
// beat, onsets moved to the quietest nearby sample and beats snapped to onsets.
#include <cstdint>

#include "dsp/TempoNodes.h"
#include "samples/CorvelMarkers.h"

// An onset: its frame (position) and its strength, 0 .. 1.
using TempoOnset = CvOnsetPair;

enum : int32_t { kTrackSixSecondSegments = 0, kTrackShortSegments = 1, kTrackConstant = 2 };

// The parameter record of one call, filled by the caller.
struct TempoDetector {
  int32_t* beats = nullptr;         // out: every beat and the three quarter points before it
  int32_t* beatCount = nullptr;     // in: capacity of beats; out: entries written
  int32_t* firstOnBeat = nullptr;   // out (with onsets): first entry on a beat, -1 none
  TempoOnset* onsets = nullptr;     // out, or none
  int32_t* onsetCount = nullptr;    // in: capacity; out: onsets written
  float minimumBpm = 60;
  float maximumBpm = 170;
  float* tempo = nullptr;           // out: BPM
  int32_t rhythmTemplate = 0;       // 0 mixed, 1 straight, 2 triplet
  int32_t trackingMode = kTrackSixSecondSegments;

  void Detect16(int frames, int rate, const int16_t* samples, int channels) const;
  void Detect32(int frames, int rate, const float* samples, int channels) const;
};
static_assert(sizeof(TempoDetector) == 64, "eight 64-bit words");

// Hysteresis peak picker over D[0 .. n-1]: indices into `peaks` (at most
// `capacity`), the count returned.
int PickPeaks(float* values, int n, float threshold, int capacity, int* peaks);

class CTempoDetect : public CAudioMessageSink {
 public:
  CTempoDetect();
  ~CTempoDetect() override;
  CTempoDetect(const CTempoDetect&) = delete;
  CTempoDetect& operator=(const CTempoDetect&) = delete;

  void Detect16(const TempoDetector& record, int frames, int rate, const int16_t* samples, int channels);
  void Detect32(const TempoDetector& record, int frames, int rate, const float* samples, int channels);
  void OnMessage(const CAudioMessage& message, CAudioPlugin* sender) override;

 private:
  void Run(const TempoDetector& record, int rate);
  void Append(int32_t frame);
  void RefineOnsets(TempoOnset* onsets, int count);
  void SnapBeats(const TempoOnset* onsets, int count);

  CTDFloatInputPlugin* source_ = nullptr;
  CFDAnalysisPlugin* analysis_ = nullptr;
  CTVarBPMPlugin* tempo_ = nullptr;
  CHalfSplitPlugin* split_ = nullptr;
  int32_t frames_ = 0;
  int32_t rate_ = 0;
  int32_t* beats_ = nullptr;
  int32_t beatCount_ = 0;
  int32_t capacity_ = 0;
  int32_t firstOnBeat_ = -1;
  float nextBeat_ = 0;
  const float* floatSamples_ = nullptr;
  const int16_t* pcmSamples_ = nullptr;
  int channels_ = 0;
};
