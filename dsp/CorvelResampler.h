#pragma once
// Band-limited sample-rate conversion of 32-bit float blocks by any ratio: a
// Hann-windowed sinc read from a precomputed table with integer phase
// arithmetic, so no trigonometry runs per frame.

constexpr int kResampleTableSize = 2049;

// One half of the symmetric filter, 256 entries per input frame (zero
// crossings on whole input frames), spanning 8 input frames on each side.
void MakeResampleTable(float* table);

struct Resampler {
  int phase = 0;       // next output time after the current input frame, in table units
  int inputStep = 0;   // table units per input frame
  int outputStep = 0;  // table units between output frames
  const float* input = nullptr;
  const float* inputBegin = nullptr;
  const float* inputEnd = nullptr;
  float* output = nullptr;
  float* outputBegin = nullptr;
  float* outputEnd = nullptr;
  float table[kResampleTableSize];

  // Converts [inputBegin, inputEnd) by `ratio` (output frames per input frame)
  // into [outputBegin, outputEnd), on a state whose table is filled; returns
  // the output position reached. Surplus output frames overwrite the last one,
  // so the output block is never exceeded.
  float* Run(double ratio, const float* inBegin, const float* inEnd, float* outBegin, float* outEnd);

  // Produces the output frames between the current input frame and the next.
  void Step();
};

// Converts `count` input frames into (int)(count * ratio) output frames and
// returns that count; without an output block it only returns the count. 0
// when the state cannot be allocated.
int ResampleBlock(const float* input, float* output, int count, double ratio);
int ResampleBlockInverse(const float* input, float* output, int count, double divisor);

class CCorvelSample;

// Converts every channel of `source` (float frames, F of them) into
// `destination`, which holds (int)(F * ratio) frames already (a channel whose
// conversion cannot run keeps them), and carries the rate, the selection and
// the markers over, scaled by the ratio. False when the source holds no float
// frames or the destination is too short.
bool ConvertSampleRate(CCorvelSample& source, CCorvelSample& destination, double ratio);
