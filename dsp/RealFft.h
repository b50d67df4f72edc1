#pragma once
// Real-valued split-radix FFT (Sorensen, Jones, Heideman and Burrus, 1987) and
// its inverse, in place, in 32-bit floats. n = 2^m, m >= 1; the caller
// guarantees both. The twiddles come from the caller's tables, cosTable[j] =
// cos(2*pi*j/n) and sinTable[j] = sin(2*pi*j/n), read only at j < 3n/8.
//
// Packed spectrum: element 0 holds Re X(0), elements 1 .. n/2 the real parts
// Re X(k), element n - k the imaginary part Im X(k) for 0 < k < n/2, with
// X(k) = sum x(t) exp(-2 pi i t k / n). No scaling either way: the inverse of
// the forward transform gives n times the input.
void RealFft(float* data, int n, int m, const float* cosTable, const float* sinTable);
void RealFftInverse(float* data, int n, int m, const float* cosTable, const float* sinTable);
