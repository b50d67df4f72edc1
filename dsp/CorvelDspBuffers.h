#pragma once
// Small routines on blocks of 32-bit float frames shared by the sample
// operations. They work in place or into a given output, allocate nothing and
// report nothing.

// output[i] = a * x[i] + (1 - a) * y[i].
void MixWeighted(const float* x, const float* y, float* output, int count, float a);

// Scales the block so that its peak becomes 0.98; a silent or empty block is
// left as it is.
void NormalizeMono(float* block, int count);

// Scales both channels by one factor so that the louder peak becomes `level`,
// keeping the balance between them.
void NormalizeStereoTogether(float* left, float* right, int count, float level);

// Fades from `outgoing` (exactly at i = 0) towards `incoming`, either along a
// quarter sine/cosine (equal power) or linearly.
void CrossfadeBlocks(const float* incoming, const float* outgoing, float* output, int count,
                     bool equalPower);
