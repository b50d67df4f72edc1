#pragma once
// Beat analysis of a sample: the tempo detector over its frames, then the
// sample's tempo, beat markers with bar starts, the two slice-marker lists and
// note markers from its answer.
#include <cstdint>
#include <filesystem>

class CCorvelSample;

struct BeatAnalysisSettings {
  int32_t tempoLow = 60;    // BPM
  int32_t tempoHigh = 170;  // BPM
  int32_t beatsPerBar = 4;
  int32_t meter = 0;      // 0 auto, 1 duple, 2 triple: the detector's rhythm template
  int32_t variation = 0;  // 0 normal, 1 fast, 2 constant: the detector's tracking mode
  bool createNoteMarkers = false;
  bool createBeatMarkers = true;
};

enum : int { kBeatAnalysisDone = 0, kBeatAnalysisMemoryError = 1 };

// Replaces the beat and slice markers by the grid of `beats` (four entries a
// beat, entry `firstOnBeat` on a beat) and sets the tempo and the bars.
void ApplyBeatGrid(CCorvelSample& sample, const int32_t* beats, int count, int firstOnBeat, float tempo,
                   int beatsPerBar);

// Runs the analysis; the frames reach the detector interleaved through a
// temporary file mapped from `folder`, so that a long sample needs no second
// block of memory. kBeatAnalysisMemoryError (nothing changed) when the file,
// its mapping or the arrays cannot be made.
int AnalyseSampleBeats(CCorvelSample& sample, const BeatAnalysisSettings& settings,
                       const std::filesystem::path& folder);
