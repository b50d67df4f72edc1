#include "dsp/Centrisol.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>

#include "dsp/CorvelDspBuffers.h"
#include "dsp/BlockConvolution.h"
#include "samples/CorvelSample.h"

namespace {
// The result of a preview is auditioned while the kernel writes it: each value
// is written whole, as the audition reads it.
inline std::atomic_ref<float> Shared(float& value) { return std::atomic_ref<float>(value); }

constexpr int kSize = 16384;
constexpr int kWindow = 8192;
constexpr int kHop = 2048;
constexpr float kUpperClip = 0.9999999f;

// A spectral frame with the analysis window over its first half.
struct WindowedFrame {
  SpectralFrame frame{kSize};
  std::unique_ptr<float[]> window{new (std::nothrow) float[kSize]};

  WindowedFrame() {
    if (!window) return;
    const float step = 6.2831855f / kWindow;
    float phase = 0;
    for (int i = 0; i < kWindow; ++i, phase += step) window[i] = 0.5f - 0.5f * std::cos(phase);
    std::fill(window.get() + kWindow, window.get() + kSize, 0.0f);
  }
  bool Usable() const { return frame.Usable() && window; }
  void Window() {
    float* x = frame.Buffer();
    for (int i = 0; i < kSize; ++i) x[i] *= window[i];
  }
};

float Clip(float v) { return std::clamp(v, -1.0f, kUpperClip); }

struct Working {
  int lowBin, highBin;
  float gain, width, pitchRatio;
};

Working Derive(const CentrisolSettings& s, float rate) {
  auto bin = [&](int hz) { return std::clamp(static_cast<int>(hz * (1.0f / rate) * kSize), 1, 8191); };
  return Working{bin(s.lowHz), bin(s.highHz), std::pow(10.0f, 0.05f * s.gainDb), s.width * 0.01f,
                 static_cast<float>(std::pow(2.0, s.pitch * 0.0008333333333333334))};
}

}  // namespace

bool CentrisolProcess(CCorvelSample& source, CCorvelSample& result, const CentrisolSettings& settings,
                      CentrisolPreviewHop* preview) {
  if (!result.IsStereo() || !source.IsStereo()) return false;
  float* out[2] = {result.Floats(0), result.Floats(1)};
  const float* in[2] = {source.Floats(0), source.Floats(1)};
  if (!out[0] || !out[1] || !in[0] || !in[1]) return false;
  const int total = source.GetFrameCount();
  const int first = std::max(source.selectionStart, 0);
  const int last = std::min(source.GetSelectionEndFrame(), total - 1);
  const int count = last - first + 1;
  if (count <= 0) return true;
  // The result's frames of the selection start at its own selection start:
  // the command's result is the sample itself, the preview's a copy of the
  // selection alone.
  const int resultFirst = std::max(result.selectionStart, 0);
  if (resultFirst + count > result.GetFrameCount()) return false;
  const int shift = resultFirst - first;

  CentrisolSettings live = settings;
  // A preview may be given a pitch at any hop, so it always has the frames
  // of the moved bins.
  bool moving = live.pitch != 0;
  const bool canMove = moving || preview;
  std::unique_ptr<WindowedFrame> frames[2], moved[2];
  for (int c = 0; c < 2; ++c) {
    frames[c].reset(new (std::nothrow) WindowedFrame);
    if (!frames[c] || !frames[c]->Usable()) return false;
    if (canMove) {
      moved[c].reset(new (std::nothrow) WindowedFrame);
      if (!moved[c] || !moved[c]->Usable()) return false;
    }
  }
  const float g0 = std::pow(10.0f, -0.175f);
  const int passEnd = last - 1;  // the last two selected frames are never written
  const bool preRoll = !preview && first >= kWindow && resultFirst >= kWindow;
  const float rate = static_cast<float>(result.GetRate() ? result.GetRate() : 44100);

  do {
    Working w = Derive(live, rate);
    // The selection is zeroed just ahead of the first hop that adds to each
    // frame rather than all at once, so that a preview pass restarting over
    // the selection does not silence what is still being played of the last.
    int zeroed = resultFirst;
    auto zeroUpTo = [&](int end) {
      end = std::min(end, resultFirst + count);
      for (int c = 0; c < 2; ++c)
        for (int i = zeroed; i < end; ++i) Shared(out[c][i]).store(0.0f, std::memory_order_relaxed);
      zeroed = std::max(zeroed, end);
    };
    int hops = 0;
    for (int pos = preRoll ? first - kWindow : first; pos < passEnd; pos += kHop, ++hops) {
      const int offset = pos - first;
      if (preview) {
        if (!preview->OnHop(offset, live)) return true;
        moving = live.pitch != 0;
        w = Derive(live, rate);
      }
      const float pan =
          std::clamp(live.pan + live.sweep * 0.01f * (static_cast<float>(offset) / count), 0.0f, 1.0f);
      const int g = passEnd - pos;
      float* x[2];
      for (int c = 0; c < 2; ++c) {
        frames[c]->frame.Load(in[c] + pos, std::min(g, kWindow));
        frames[c]->Window();
        frames[c]->frame.Forward();
        x[c] = frames[c]->frame.Buffer();
        if (moving) std::fill(moved[c]->frame.Buffer(), moved[c]->frame.Buffer() + kSize, 0.0f);
      }
      for (int k = w.lowBin; k < w.highBin; ++k) {
        const float r = std::hypot(x[1][k], x[1][kSize - k]);
        const float t = r + std::hypot(x[0][k], x[0][kSize - k]);
        if (!(t > 0) || !(std::fabs(r / t - pan) < w.width)) continue;
        const int j = static_cast<int>(k * w.pitchRatio);
        for (int c = 0; c < 2; ++c) {
          x[c][k] *= w.gain;
          x[c][kSize - k] *= w.gain;
          if (!moving) continue;
          if (j >= 1 && j <= 8191) {
            moved[c]->frame.Buffer()[j] = x[c][k];
            moved[c]->frame.Buffer()[kSize - j] = x[c][kSize - k];
          }
          x[c][k] = x[c][kSize - k] = 0;
        }
      }
      for (int c = 0; c < 2; ++c) {
        if (moving) {
          const float* m = moved[c]->frame.Buffer();
          for (int i = 1; i < kSize / 2; ++i) x[c][i] += m[i];
          for (int i = kSize / 2 + 1; i < kSize; ++i) x[c][i] += m[i];
        }
        frames[c]->frame.Inverse();
        for (int i = 0; i < kSize; ++i) x[c][i] *= 1.0f / kSize;
        frames[c]->Window();
      }
      if (preview) {
        float peak = 0;
        for (int c = 0; c < 2; ++c)
          for (int i = 0; i < kWindow; ++i) peak = std::max(peak, std::fabs(x[c][i]));
        const float scale = live.normalize ? (peak > 0 ? 0.33f / peak : 1.0f) : g0;
        for (int c = 0; c < 2; ++c)
          for (int i = 0; i < kWindow; ++i) x[c][i] = Clip(x[c][i] * scale);
      }
      const int add = std::min(g, kSize);
      zeroUpTo(pos + shift + add);
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < add; ++i) {
          std::atomic_ref<float> at = Shared(out[c][pos + shift + i]);
          at.store(at.load(std::memory_order_relaxed) + x[c][i], std::memory_order_relaxed);
        }
    }
    zeroUpTo(resultFirst + count);
    if (hops == 0) break;  // nothing to hop over: a preview would spin
  } while (preview);
  if (preview) return true;

  const int resultLast = resultFirst + count - 1;
  for (int c = 0; c < 2; ++c) {
    if (preRoll) std::copy(in[c] + first - kWindow, in[c] + first, out[c] + resultFirst - kWindow);
    if (!live.normalize)
      for (int i = resultFirst; i <= resultLast; ++i) out[c][i] = Clip(out[c][i] * g0);
  }
  if (live.normalize) NormalizeStereoTogether(out[0] + resultFirst, out[1] + resultFirst, count, 0.98f);

  if (live.crossfade) {
    // Equal-power fades: a quarter turn over 4096 frames in, 2048 frames out.
    for (int c = 0; c < 2; ++c) {
      if (first > 0 && count > 4096)
        CrossfadeBlocks(out[c] + resultFirst, in[c] + first, out[c] + resultFirst, 4096, true);
      if (last < total - 1 && count > 2048)
        CrossfadeBlocks(in[c] + last - 2047, out[c] + resultLast - 2047, out[c] + resultLast - 2047, 2048, true);
    }
  }
  return true;
}
