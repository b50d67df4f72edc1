/*
 * Turns real samples into a packed spectrum and back, in place. The forward transform reorders the
 * samples by bit reversal, combines pairs, then doubles the block length from 4 up to n; the
 * inverse runs the same steps in the opposite order. Both directions pick their blocks through the
 * same two visitor templates, so a change to either visitor affects both. Nothing is kept between
 * calls.
 */
#include "dsp/RealFft.h"

#include <utility>

namespace {

constexpr float kSqrtHalf = 0.70710677f;

void BitReverse(float* x, int n) {
  int j = 0;
  // The counter j holds i with its bits reversed, so for n = 8 the swaps are 1 with 4 and 3 with
  // 6. The last index maps to itself; stopping before it also matters because k would reach 0
  // there and the inner loop would not end.
  for (int i = 0; i < n - 1; ++i) {
    if (i < j) std::swap(x[i], x[j]);
    int k = n / 2;
    while (k <= j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
}

// Visits the group starts of one butterfly pass in its L-shaped pattern.
template <typename Body>
void ForEachGroup(int n, int firstOffset, int firstStride, Body body) {
  int start = 0;
  int stride = firstStride;
  do {
    for (int i = start; i < n; i += stride) body(i);
    // With n = 16, offset 2 and stride 4 the starts are 0, 4, 8, 12 and then 6; the next start,
    // 30, ends the loop.
    start = 2 * stride - firstOffset;
    stride *= 4;
  } while (start < n - 1);
}

void LengthTwoButterflies(float* x, int n) {
  ForEachGroup(n, 2, 4, [x](int i) {
    const float a = x[i];
    x[i] = a + x[i + 1];
    x[i + 1] = a - x[i + 1];
  });
}

struct Twiddle {
  float cc1, ss1, cc3, ss3;
};

// The eight positions one twiddled butterfly of a stage of length `len` reads.
struct Octet {
  int i1, i2, i3, i4, i5, i6, i7, i8;
};

// Runs the twiddled butterflies of one stage: j = 2 .. len / 8 over every group.
template <typename Body>
void ForEachTwiddledGroup(int n, int len, const float* c, const float* s, Body body) {
  const int q = len / 4;
  const int f = n / len;
  for (int j = 2; j <= len / 8; ++j) {
    const int a = j - 1;
    // The step f lets one table serve each stage: the largest index, 3 * (len / 8 - 1) * f, stays
    // below 3n / 8.
    const Twiddle w{c[a * f], s[a * f], c[3 * a * f], s[3 * a * f]};
    ForEachGroup(n, len, 2 * len, [&](int i) {
      const int i1 = i + j - 1, i5 = i + q - j + 1;
      body(Octet{i1, i1 + q, i1 + 2 * q, i1 + 3 * q, i5, i5 + q, i5 + 2 * q, i5 + 3 * q}, w);
    });
  }
}

}  // namespace

void RealFft(float* x, int n, int m, const float* c, const float* s) {
  BitReverse(x, n);
  LengthTwoButterflies(x, n);
  int len = 2;
  for (int k = 2; k <= m; ++k) {
    len *= 2;
    const int q = len / 4;
    const int e = len / 8;
    ForEachGroup(n, len, 2 * len, [&](int i) {
      int i1 = i, i2 = i1 + q, i3 = i2 + q, i4 = i3 + q;
      float t1 = x[i4] + x[i3];
      x[i4] = x[i4] - x[i3];
      x[i3] = x[i1] - t1;
      x[i1] = x[i1] + t1;
      // At length 4 the offset e is 0, so this second butterfly exists only from length 8 on. Its
      // angle is 45 degrees, where sine and cosine are equal and one constant does for both.
      if (q != 1) {
        i1 += e, i2 += e, i3 += e, i4 += e;
        t1 = (x[i3] + x[i4]) * kSqrtHalf;
        const float t2 = (x[i3] - x[i4]) * kSqrtHalf;
        x[i4] = x[i2] - t1;
        x[i3] = -x[i2] - t1;
        x[i2] = x[i1] - t2;
        x[i1] = x[i1] + t2;
      }
    });
    ForEachTwiddledGroup(n, len, c, s, [x](const Octet& o, const Twiddle& w) {
      const float t1 = x[o.i3] * w.cc1 + x[o.i7] * w.ss1;
      const float t2 = x[o.i7] * w.cc1 - x[o.i3] * w.ss1;
      float t3 = x[o.i4] * w.cc3 + x[o.i8] * w.ss3;
      float t4 = x[o.i8] * w.cc3 - x[o.i4] * w.ss3;
      const float t5 = t1 + t3;
      const float t6 = t2 + t4;
      t3 = t1 - t3;
      t4 = t2 - t4;
      const float x1 = x[o.i1], x2 = x[o.i2], x5 = x[o.i5], x6 = x[o.i6];
      x[o.i8] = x6 + t6;
      x[o.i3] = t6 - x6;
      x[o.i4] = x2 - t3;
      x[o.i7] = -x2 - t3;
      x[o.i6] = x1 - t5;
      x[o.i1] = x1 + t5;
      x[o.i2] = x5 + t4;
      x[o.i5] = x5 - t4;
    });
  }
}

void RealFftInverse(float* x, int n, int m, const float* c, const float* s) {
  // For n = 4 the spectrum 1, 1, 1, 0 becomes 2, 2, 0, 0 in this loop and 4, 0, 0, 0 after the
  // pair step, four times the impulse it came from.
  int len = n;
  for (int k = m; k >= 2; --k, len /= 2) {
    const int q = len / 4;
    const int e = len / 8;
    ForEachGroup(n, len, 2 * len, [&](int i) {
      int i1 = i, i2 = i1 + q, i3 = i2 + q, i4 = i3 + q;
      float t1 = x[i1] - x[i3];
      x[i1] = x[i1] + x[i3];
      x[i2] = 2.0f * x[i2];
      x[i3] = t1 - 2.0f * x[i4];
      x[i4] = t1 + 2.0f * x[i4];
      if (q != 1) {
        i1 += e, i2 += e, i3 += e, i4 += e;
        t1 = (x[i2] - x[i1]) * kSqrtHalf;
        const float t2 = (x[i4] + x[i3]) * kSqrtHalf;
        x[i1] = x[i1] + x[i2];
        x[i2] = x[i4] - x[i3];
        x[i3] = 2.0f * (-t2 - t1);
        x[i4] = 2.0f * (t1 - t2);
      }
    });
    ForEachTwiddledGroup(n, len, c, s, [x](const Octet& o, const Twiddle& w) {
      float t1 = x[o.i1] - x[o.i6];
      x[o.i1] = x[o.i1] + x[o.i6];
      float t2 = x[o.i5] - x[o.i2];
      x[o.i5] = x[o.i5] + x[o.i2];
      const float t3 = x[o.i8] + x[o.i3];
      x[o.i6] = x[o.i8] - x[o.i3];
      float t4 = x[o.i4] + x[o.i7];
      x[o.i2] = x[o.i4] - x[o.i7];
      const float t5 = t1 - t4;
      t1 = t1 + t4;
      t4 = t2 - t3;
      t2 = t2 + t3;
      x[o.i3] = t5 * w.cc1 + t4 * w.ss1;
      x[o.i7] = t5 * w.ss1 - t4 * w.cc1;
      x[o.i4] = t1 * w.cc3 - t2 * w.ss3;
      x[o.i8] = t2 * w.cc3 + t1 * w.ss3;
    });
  }
  LengthTwoButterflies(x, n);
  BitReverse(x, n);
}
