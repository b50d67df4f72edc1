#include "engine/osc/CorvelRTAuditionOscillator.h"

#include "engine/base/CorvelBuffer.h"
#include "engine/base/CorvelRateTables.h"
#include "engine/base/CorvelTables.h"

namespace {

// Frame reads of one data kind through the sample's accessors.
struct CvShortReader {
  CCorvelSample *s;
  int32_t Get(int c, int f) const { return s->GetShortFrame(c, f); }
  void Copy(int c, int from, int to) const { s->SetShortFrame(c, to, s->GetShortFrame(c, from)); }
  void Zero(int c, int f) const { s->SetShortFrame(c, f, 0); }
};
// Float frames go through the sample's accessors as 16-bit ones do: an
// audition copy of a streamed sample keeps its guard and tail frames in
// arrays of its own beside a read-only mapping of the file. A sample's own
// accessors read and write each frame whole, since a float sample may be
// written while it is auditioned (the Centrisol preview's kernel rewrites its
// looping copy on a thread of its own).
struct CvFloatReader {
  CCorvelSample *s;
  float Get(int c, int f) const { return s->GetFloatFrame(c, f); }
  void Copy(int c, int from, int to) const { s->SetFloatFrame(c, to, s->GetFloatFrame(c, from)); }
  void Zero(int c, int f) const { s->SetFloatFrame(c, f, 0.0f); }
};

// Reads outside the guard frames are held at their edge, so a phase that runs
// past them in a single block never leaves the channel block.
inline int Hold(int f, int n) { return f < -4 ? -4 : (f > n + 3 ? n + 3 : f); }

// The forward loop both kernels share: frame(c, i, f) is one side's value at
// phase i + f; the wrap step is the in-memory oscillator's own.
template <typename Frame>
void ForwardLoop(CCorvelRTAuditionOscillator &o, CCorvelBuffer *out, const Frame &frame) {
  float *w = out->writeCursor;
  const int rc = o.RightChannel();
  double E = o.loopEnd;
  for (int j = 0; j < o.framesPerRender; ++j) {
    const int i = static_cast<int>(o.phase);
    const float f = CvFraction(o.phase, i);
    w[0] = frame(0, i, f) * o.scale;
    w[1] = frame(rc, i, f) * o.scale;
    w += 2;
    o.phase += o.ratio;
    if (o.phase >= E) o.WrapForwardStep(o.phase, E);
  }
  out->writeCursor = w;
}

template <typename R>
void LinearLoop(CCorvelRTAuditionOscillator &o, CCorvelBuffer *out, const R &rd) {
  const int n = o.frameCount;
  ForwardLoop(o, out, [&](int c, int i, float f) {
    // The 16-bit difference stays an integer, so a whole frame comes back unchanged.
    const auto x0 = rd.Get(c, Hold(i, n)), x1 = rd.Get(c, Hold(i + 1, n));
    return static_cast<float>(x1 - x0) * f + static_cast<float>(x0);
  });
}

template <typename R>
void SincLoop(CCorvelRTAuditionOscillator &o, CCorvelBuffer *out, const R &rd) {
  const float *h = o.bandLimitedTable->tables[CorvelKernelBand(o.bandLimitedTable, o.ratio)];
  const int n = o.frameCount;
  ForwardLoop(o, out, [&](int c, int i, float f) {
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    const int p = 4 * static_cast<int>(4096.0f * f);
    const float *H = h + p;
    const float *G = h + 16384 - p;
    float v[4];
    for (int k = 0; k < 4; ++k)
      v[k] = G[k] * static_cast<float>(rd.Get(c, Hold(i + 1 + k, n))) +
             H[k] * static_cast<float>(rd.Get(c, Hold(i - k, n)));
    return (v[3] + v[2] + v[1] + v[0]);
  });
}

template <typename R>
void RefreshGuards(CCorvelRTAuditionOscillator &o, const R &rd, double s, double e) {
  const int n = o.frameCount;
  const int end = static_cast<int>(e);
  const int channels = o.RightChannel() == 1 ? 2 : 1;
  for (int c = 0; c < channels; ++c) {
    if (s <= 3)
      for (int k = -4; k <= -1; ++k) rd.Copy(c, Hold(end + k, n), k);
    if (e >= n - 4)
      for (int k = 0; k <= 3; ++k) rd.Copy(c, k, n + k);
  }
}

template <typename R>
void ClearGuards(CCorvelRTAuditionOscillator &o, const R &rd) {
  const int channels = o.RightChannel() == 1 ? 2 : 1;
  for (int c = 0; c < channels; ++c)
    for (int k = 0; k <= 3; ++k) rd.Zero(c, o.frameCount + k);
}

}  // namespace

int CCorvelRTAuditionOscillator::RightChannel() const { return sample && sample->IsStereo() ? 1 : 0; }

// A mono sample renders stereo as well: its right side reads the first channel.
void CCorvelRTAuditionOscillator::AsStereo(CCorvelBuffer *out,
                                           void (CCorvelRTAuditionOscillator::*loop)(CCorvelBuffer *)) {
  out->SetStereo(true);
  (this->*loop)(out);
}
void CCorvelRTAuditionOscillator::LinearMono16(CCorvelBuffer *out) {
  AsStereo(out, &CCorvelRTAuditionOscillator::LinearStereo16);
}
void CCorvelRTAuditionOscillator::LinearMonoFloat(CCorvelBuffer *out) {
  AsStereo(out, &CCorvelRTAuditionOscillator::LinearStereoFloat);
}
void CCorvelRTAuditionOscillator::SincMono16(CCorvelBuffer *out) {
  AsStereo(out, &CCorvelRTAuditionOscillator::SincStereo16);
}
void CCorvelRTAuditionOscillator::SincMonoFloat(CCorvelBuffer *out) {
  AsStereo(out, &CCorvelRTAuditionOscillator::SincStereoFloat);
}
void CCorvelRTAuditionOscillator::LinearStereo16(CCorvelBuffer *out) { LinearLoop(*this, out, CvShortReader{sample}); }
void CCorvelRTAuditionOscillator::LinearStereoFloat(CCorvelBuffer *out) {
  LinearLoop(*this, out, CvFloatReader{sample});
}
void CCorvelRTAuditionOscillator::SincStereo16(CCorvelBuffer *out) { SincLoop(*this, out, CvShortReader{sample}); }
void CCorvelRTAuditionOscillator::SincStereoFloat(CCorvelBuffer *out) { SincLoop(*this, out, CvFloatReader{sample}); }

void CCorvelRTAuditionOscillator::RefreshGuardFrames(double s, double e) {
  if (streamed || !sample || frameCount <= 0) return;
  if (format == 2)
    RefreshGuards(*this, CvShortReader{sample}, s, e);
  else
    RefreshGuards(*this, CvFloatReader{sample}, s, e);
}

void CCorvelRTAuditionOscillator::ClearEndGuardFrames() {
  if (streamed || !sample || frameCount <= 0) return;
  if (format == 2)
    ClearGuards(*this, CvShortReader{sample});
  else
    ClearGuards(*this, CvFloatReader{sample});
}
