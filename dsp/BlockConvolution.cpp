/*
 * Filters a selection with an impulse by multiplying spectra. PrepareImpulse supplies the impulse
 * as floats at the source's rate, and ConvolutionSize picks one FFT size for both frames.
 * ConvolveSelection transforms the impulse once per channel, then runs the source through in
 * half-size blocks and sums the overlapping results into the destination. Normalising and blending
 * come last, and the blend reads the source again, so source and destination must not share frame
 * memory.
 */
#include "dsp/BlockConvolution.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "dsp/CorvelDspBuffers.h"
#include "dsp/CorvelResampler.h"
#include "dsp/RealFft.h"
#include "samples/CorvelEditSample.h"
#include "samples/CorvelSample.h"

// The size must be a power of two for order_ to match it: 2048 gives 11. A failed allocation
// leaves a null pointer instead of throwing, so callers must test Usable() before loading.
SpectralFrame::SpectralFrame(int size) : size_(size) {
  while ((1 << order_) < size_) ++order_;
  sine_.reset(new (std::nothrow) float[size_]);
  cosine_.reset(new (std::nothrow) float[size_]);
  buffer_.reset(new (std::nothrow) float[size_]);
  if (!Usable()) return;
  const float step = 6.2831855f / static_cast<float>(size_);
  float angle = 0;
  for (int i = 0; i < size_; ++i, angle += step) {
    sine_[i] = std::sin(angle);
    cosine_[i] = std::cos(angle);
  }
}

// Filling at most half the buffer leaves room for the tail: two blocks of N/2 values convolve to N
// - 1 values, which fit without wrapping round to the start.
void SpectralFrame::Load(const float* block, int count) {
  const int half = size_ / 2;
  if (count < 0 || count > half) count = half;
  std::copy(block, block + count, buffer_.get());
  std::fill(buffer_.get() + count, buffer_.get() + size_, 0.0f);
}

void SpectralFrame::Forward() { RealFft(buffer_.get(), size_, order_, cosine_.get(), sine_.get()); }
void SpectralFrame::Inverse() { RealFftInverse(buffer_.get(), size_, order_, cosine_.get(), sine_.get()); }

// For 1000 frames the size halves from 131072 down to 2048, where 1000 is no longer below 512; the
// impulse then fits the 1024 values Load accepts. Above 65535 frames the size stays at 262144, so
// Load takes at most 131072 impulse frames.
int ConvolutionSize(int frames) {
  if (frames > 65535) return 262144;
  int n = 131072;
  while (n > 64 && frames < n / 4) n /= 2;
  return n;
}

namespace {

// Points `use` at the impulse as float frames at `rate`, keeping any copy
// made in `owned`; false when memory ran out.
bool PrepareImpulse(CCorvelSample& impulse, uint32_t rate, std::unique_ptr<CCorvelSample>& owned,
                    CCorvelSample*& use) {
  use = &impulse;
  if (!impulse.LeftFloats()) {
    owned = std::make_unique<CCorvelEditSample>(impulse, -1);
    if (!owned->LeftFloats() || (owned->IsStereo() && !owned->RightFloats())) return false;
    use = owned.get();
  }
  CCorvelSample& from = *use;
  if (from.GetRate() == rate || from.GetRate() == 0) return true;
  const double ratio = static_cast<double>(rate) / from.GetRate();
  // Rounds down: 1000 frames from 44100 to 48000 become 1088. A very short impulse can reach 0
  // here and fails.
  const int frames = static_cast<int>(from.GetFrameCount() * ratio);
  if (frames <= 0) return false;
  bool ok = false;
  auto resampled = std::make_unique<CCorvelEditSample>(frames, from.IsStereo(), &ok);
  if (!ok) return false;
  resampled->rate = rate;
  for (int c = 0; c < (from.IsStereo() ? 2 : 1); ++c)
    if (ResampleBlock(from.Floats(c), resampled->Floats(c), from.GetFrameCount(), ratio) <= 0) return false;
  // This may free the float copy that `from` still refers to, so it has to follow the last read of
  // it, and `use` must be pointed at the new sample straight after.
  owned = std::move(resampled);
  use = owned.get();
  return true;
}

}  // namespace

bool ConvolveSelection(CCorvelSample& source, CCorvelSample& destination, CCorvelSample& impulseSample,
                       int channelMode, float intensity) {
  CCorvelSample* impulse = nullptr;
  std::unique_ptr<CCorvelSample> copy;
  if (!PrepareImpulse(impulseSample, source.GetRate(), copy, impulse)) return false;
  const bool widened = impulse->IsStereo() && !source.IsStereo();
  if (widened && !destination.MakeStereo()) return false;
  if (!source.LeftFloats() || !destination.LeftFloats()) return false;

  const int n = ConvolutionSize(impulse->GetFrameCount());
  SpectralFrame h(n), x(n);
  if (!h.Usable() || !x.Usable()) return false;

  const int first = std::max(source.selectionStart, 0);
  const int last = std::min({source.GetSelectionEndFrame(), source.GetFrameCount() - 1, destination.GetFrameCount() - 1});
  const int count = last - first + 1;
  if (count <= 0) return true;
  // A widened result fills both channels whatever the mode. Otherwise a mono source takes part
  // only in modes 0 and 2.
  auto takesPart = [&](int c) {
    if (widened) return true;
    if (c == 1 && !source.IsStereo()) return false;
    return channelMode == 2 || channelMode == c;
  };
  const float* hs = h.Buffer();
  float* xs = x.Buffer();
  for (int c = 0; c < 2; ++c) {
    if (!takesPart(c)) continue;
    const float* in = source.Floats(widened ? 0 : c);
    float* out = destination.Floats(c);
    if (!in || !out) return false;
    h.Load(impulse->Floats(impulse->IsStereo() ? c : 0), impulse->GetFrameCount());
    h.Forward();
    // Blocks are added onto the output, so the old frames must be cleared first.
    std::fill(out + first, out + last + 1, 0.0f);
    // The frame before the selection's end closes the source range, so the
    // last two frames take no part.
    const int length = count - 2;
    // Each block advances N/2 but yields up to N values, so neighbours overlap by half. With n =
    // 64 and length 100, blocks start at 0, 32, 64 and 96 and add 64, 64, 36 and 4 values; the
    // tail beyond the length is cut.
    for (int pos = 0; pos < length; pos += n / 2) {
      const int r = length - pos;
      x.Load(in + first + pos, std::min(r, n / 2));
      x.Forward();
      // The real bins at 0 and N/2 are filtered too: left as they are, each
      // block's mean would pass unfiltered as a step the length of a block.
      xs[0] *= hs[0];
      xs[n / 2] *= hs[n / 2];
      for (int j = 1; j < n / 2; ++j) {
        // Bin j keeps its real part at j and its imaginary part at n - j, so this is one complex
        // product: (2 + 3i)(4 + 5i) gives -7 and 22. Both parts are computed before either is
        // stored, as each needs the old values.
        const float re = hs[j] * xs[j] - hs[n - j] * xs[n - j];
        const float im = hs[n - j] * xs[j] + hs[j] * xs[n - j];
        xs[j] = re;
        xs[n - j] = im;
      }
      x.Inverse();
      const float scale = 1.0f / static_cast<float>(n);
      const int add = std::min(r, n);
      for (int k = 0; k < add; ++k) out[first + pos + k] += xs[k] * scale;
    }
    // With both channels of a stereo source selected, levelling waits until the loop has finished
    // both, since one call then handles the pair.
    if (!(source.IsStereo() && channelMode == 2) || widened) NormalizeMono(out + first, count);
  }
  if (source.IsStereo() && channelMode == 2 && !widened)
    NormalizeStereoTogether(destination.Floats(0) + first, destination.Floats(1) + first, count, 0.98f);
  if (intensity != 1.0f) {
    for (int c = 0; c < 2; ++c) {
      if (!takesPart(c)) continue;
      float* out = destination.Floats(c) + first;
      MixWeighted(out, source.Floats(widened ? 0 : c) + first, out, count, intensity);
    }
  }
  return true;
}
