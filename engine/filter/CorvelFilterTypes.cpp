#include "engine/filter/CorvelFilterTypes.h"

#include <cmath>

#include "engine/filter/CorvelFilterCodeTables.h"

namespace {

// 16-bit two's-complement helpers: every step of the morph formulas wraps.
inline int16_t W(int v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned>(v))); }
inline uint16_t U(int v) { return static_cast<uint16_t>(static_cast<unsigned>(v)); }
// x * 256 keeping the low 16 bits.
inline uint16_t Hi(int v) { return U(v << 8); }
inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A stored parameter byte outside the editor's 0..127 would drive the
// frequency codes outside their range; it is clamped here, where it is used.
inline int Param(const CorvelVoiceFilterBlock& b, int k) { return Clamp(b.params[k - 1], 0, 127); }
inline int StageByte(int v) { return Clamp(v, 0, 127); }

constexpr int kFreqScale[4] = {442, 440, 405, 350};
constexpr int kFreqOffset[4] = {4896, 4500, 900, 220};
constexpr int kCentreScale[4] = {220, 220, 200, 177};
constexpr int kCentreOffset[4] = {18, 18, 4, 1};

void PutFrames(CCorvelRTFilter& f, int section, const uint16_t a[5], const uint16_t b[5]) {
  f.SetCornerCodes(section, CCorvelRTFilter::kCornerA, a);
  f.SetCornerCodes(section, CCorvelRTFilter::kCornerB, b);
  f.SetCornerCodes(section, CCorvelRTFilter::kCornerC, a);
  f.SetCornerCodes(section, CCorvelRTFilter::kCornerD, b);
}

const uint16_t kMorphLowPass[16][6] = {
    {0x11ED, 0x94FC, 0x11ED, 0xDFFC, 0xFFFD, 0xDFFC}, {0x11EE, 0x90FC, 0x11ED, 0xE2FC, 0xFDFD, 0xE2FC},
    {0x11ED, 0x8DFC, 0x11ED, 0xE5FC, 0xFC7D, 0xE5FC}, {0x11EE, 0x8AFC, 0x11ED, 0xE8FC, 0xFAFD, 0xE8FC},
    {0x11ED, 0x87FC, 0x11ED, 0xEBFC, 0xF97D, 0xEBFC}, {0x11ED, 0x83FC, 0x11ED, 0xEDFC, 0xF87D, 0xEDFC},
    {0x11EE, 0x80FC, 0x11ED, 0xF07D, 0xF77D, 0xF07D}, {0x0FEE, 0x7DFC, 0x0FEF, 0xF17D, 0xF67D, 0xF17D},
    {0x0FEF, 0x7AFC, 0x0FEF, 0xF27D, 0xF47D, 0xF27D}, {0x0FEE, 0x77FC, 0x0FEF, 0xF3FD, 0xF27D, 0xF3FD},
    {0x0FEE, 0x73FC, 0x0FEF, 0xF47D, 0xF17D, 0xF47D}, {0x0DEE, 0x70FC, 0x0DEF, 0xF4FD, 0xF07D, 0xF4FD},
    {0x0DED, 0x6DFC, 0x0DEF, 0xF5FD, 0xEFFC, 0xF5FD}, {0x0BEF, 0x6AFC, 0x0BEF, 0xF67D, 0xEEFC, 0xF67D},
    {0x0BEF, 0x62FC, 0x0BEF, 0xF6FD, 0xECFC, 0xF6FD}, {0x0BEF, 0x62FC, 0x0BEF, 0xF6FD, 0xECFC, 0xF6FD},
};
const uint16_t kMorphFixedLowPass[16][3] = {
    {0x11ED, 0x94FC, 0x11ED}, {0x24F5, 0x9BFC, 0x24F5}, {0x30F9, 0xA3FC, 0x30F9}, {0x3EF9, 0xACFC, 0x3EF9},
    {0x4BFB, 0xB3FC, 0x4BFB}, {0x59FC, 0xBCFC, 0x59FC}, {0x65FC, 0xC4FC, 0x65FC}, {0x73FC, 0xCCFC, 0x73FC},
    {0x80FC, 0xD4FC, 0x80FC}, {0x8EFC, 0xDDFC, 0x8EFC}, {0x9AFC, 0xE4FC, 0x9AFC}, {0xA8FC, 0xEDFC, 0xA8FC},
    {0xB5FC, 0xF2FD, 0xB5FC}, {0xC3FC, 0xF6FD, 0xC3FC}, {0xCFFC, 0xFAFD, 0xCFFC}, {0xDDFC, 0xFF7D, 0xDDFC},
};

}  // namespace

int16_t CorvelMorphPosition(float r) {
  // Unset or absurd modulation must not overflow the conversion; inside
  // +-512 the 16-bit formulas wrap exactly as they would for any other value.
  if (!(r == r)) r = 0.0f;
  if (r > 512.0f) r = 512.0f;
  if (r < -512.0f) r = -512.0f;
  return W(-32 - static_cast<int>(r * -63.0f));
}

int CorvelMorphLowPassRow(float r) {
  if (!(r == r)) return 0;
  const float scaled = r * 16.0f;
  if (scaled >= 16.0f) return 15;
  if (scaled <= 0.0f) return 0;
  return Clamp(static_cast<int>(scaled), 0, 15);
}

void CCorvelTableFilterType::Design(const CorvelVoiceFilterBlock&, CCorvelRTFilter& filter) const {
  CopyRow(filter, CCorvelFilterCodeTables::SharedRow(mBlockStart, mRowSections, mRateIndex), mSections,
          mRowSections == 1 && mSections > 1);
  filter.SetSectionCount(static_cast<unsigned>(mSections));
  if (mMultiplier != 4.0f) filter.SetGainMultiplier(mMultiplier);
}

CCorvelFilterZentra::CCorvelFilterZentra(int rate, uint16_t subtype)
    : CCorvelFilterPlugin(rate, subtype == 14 ? 64 : 0, subtype == 14 ? 128 : 0, subtype == 14 ? 256 : 0),
      mSubtype(subtype < CCorvelFilterCodeTables::kZentraSubtypes ? subtype : 0) {}

void CCorvelFilterZentra::Design(const CorvelVoiceFilterBlock&, CCorvelRTFilter& filter) const {
  CopyRow(filter, CCorvelFilterCodeTables::ZentraRow(mSubtype, mRateIndex), 6, false);
  filter.SetSectionCount(6);
}

void CCorvelMorph1Basic::BuildDualEq(const CorvelVoiceFilterBlock& b, CCorvelRTFilter& filter,
                                     int16_t a, const uint16_t t[6]) const {
  const int r = mRateIndex;
  auto F = [r](int p) { return U(kFreqScale[r] * p + kFreqOffset[r]); };
  auto h = [](uint16_t f) { return U((f >> 1) + 0x6400); };
  const int m1 = Clamp(W(W((Param(b, 5) - 64) * 128) + static_cast<int16_t>(Hi(a))), -8192, 8191);
  const int m2 = Clamp(W(W((Param(b, 8) - 64) * 128) + static_cast<int16_t>(Hi(a))), -8192, 8191);
  const uint16_t f1 = F(Param(b, 3)), f2 = F(Param(b, 4)), f3 = F(Param(b, 6)), f4 = F(Param(b, 7));
  const uint16_t s1a[5] = {f1, U(m1 + h(f1)), t[0], t[1], t[2]};
  const uint16_t s1b[5] = {f2, U(m1 + h(f2)), t[3], t[4], t[5]};
  const uint16_t s2a[5] = {f3, U(m2 + h(f3)), f1, U(h(f1) - m1), 0xDFFF};
  const uint16_t s2b[5] = {f4, U(m2 + h(f4)), f2, U(h(f2) - m1), 0xDFFF};
  const uint16_t s3a[5] = {0xDFFF, 0xFFFF, f3, U(h(f3) - m2), 0xDFFF};
  const uint16_t s3b[5] = {0xDFFF, 0xFFFF, f4, U(h(f4) - m2), 0xDFFF};
  PutFrames(filter, 0, s1a, s1b);
  PutFrames(filter, 1, s2a, s2b);
  PutFrames(filter, 2, s3a, s3b);
  filter.SetSectionCount(3);
}

void CCorvelMorph1::Design(const CorvelVoiceFilterBlock& b, CCorvelRTFilter& filter) const {
  static const uint16_t kTemplate[6] = {0xDFFF, 0xFFFF, 0xDFFF, 0xDFFF, 0xFFFF, 0xDFFF};
  BuildDualEq(b, filter, CorvelMorphPosition(filter.ResonanceSum()), kTemplate);
}

void CCorvelMorphLP::Design(const CorvelVoiceFilterBlock& b, CCorvelRTFilter& filter) const {
  BuildDualEq(b, filter, 0, kMorphLowPass[CorvelMorphLowPassRow(filter.ResonanceSum())]);
}

void CCorvelMorphLPX::Design(const CorvelVoiceFilterBlock& b, CCorvelRTFilter& filter) const {
  const uint16_t* u = kMorphFixedLowPass[CorvelMorphLowPassRow(filter.ResonanceSum())];
  const uint16_t templ[6] = {u[0], u[1], u[2], u[0], u[1], u[2]};
  BuildDualEq(b, filter, 0, templ);
}

void CCorvelMorph2::Design(const CorvelVoiceFilterBlock& b, CCorvelRTFilter& filter) const {
  const int r = mRateIndex;
  const int a = CorvelMorphPosition(filter.ResonanceSum());
  uint16_t s1[2][5], s2[2][5], s3[2][5];
  for (int band = 0; band < 2; ++band) {
    const int centre = Param(b, 3 + 3 * band), width = Param(b, 4 + 3 * band), gain = Param(b, 5 + 3 * band);
    const int d = Clamp(W(((gain - 64) >> 1) + a), -32, 31);
    int w = W((width >> 1) - 32);
    w = W(w - (w >> 2));
    const int fc = W(((kCentreScale[r] * centre) >> 7) + kCentreOffset[r]);
    const int aw = w < 0 ? -w : w;
    int lo, hi;
    if (fc - aw < 1) {
      if (w > 0) lo = 1, hi = W(2 * w + 1);
      else lo = W(1 - 2 * w), hi = 1;
    } else if (fc + aw > 237) {
      if (w < 0) lo = 237, hi = W(2 * w + 237);
      else hi = 237, lo = W(237 - 2 * w);
    } else {
      lo = W(fc - w);
      hi = W(fc + w);
    }
    const int zc = Clamp(W(((lo * 124) >> 8) + d + 137), 0, 255);
    const int pc = Clamp(W(((hi * 124) >> 8) - d + 137), 0, 255);
    int level = (w * centre) >> 6;
    if (level > 32) level = 32;
    const int g = W(level + 207);
    const uint16_t a1[5] = {Hi(g), 0xDFFF, Hi(g), 0xDFFF, 0xA000};
    const uint16_t a2[5] = {Hi(lo), Hi(zc), 0xDFFF, 0xFFFF, 0xFFFF};
    const uint16_t a3[5] = {0xDFFF, 0xFFFF, Hi(hi), Hi(pc), 0xFFFF};
    for (int j = 0; j < 5; ++j) s1[band][j] = a1[j], s2[band][j] = a2[j], s3[band][j] = a3[j];
  }
  PutFrames(filter, 0, s1[0], s1[1]);
  PutFrames(filter, 1, s2[0], s2[1]);
  PutFrames(filter, 2, s3[0], s3[1]);
  filter.SetSectionCount(3);
}

void CCorvelMorphDesigner::Design(const CorvelVoiceFilterBlock& b, CCorvelRTFilter& filter) const {
  const int r = mRateIndex;
  const int a = CorvelMorphPosition(filter.ResonanceSum());
  const int o = kCentreOffset[r];
  const int m0 = ((o * 124) >> 8) + 150;
  int n = 0;
  for (const CorvelVoiceFilterBlock::Stage& st : b.stages) {
    if (st.shape < 1 || st.shape > 3) continue;
    uint16_t frame[2][5];
    for (int end = 0; end < 2; ++end) {
      const int gain = StageByte(end == 0 ? st.gainA : st.gainB);
      const int freq = StageByte(end == 0 ? st.frequencyA : st.frequencyB);
      const int d = Clamp(W(((gain - 64) >> 1) + a), -32, 31);
      const int f = W(((kCentreScale[r] * freq) >> 7) + kCentreOffset[r]);
      const int mid = W(((f * 124) >> 8) + 118);
      const int lo = Clamp(W(mid - d), 0, 255), hi = Clamp(W(mid + d), 0, 255);
      uint16_t* x = frame[end];
      if (st.shape == 1) {
        const uint16_t v[5] = {Hi(f), Hi(hi), Hi(f), Hi(lo), 0xE000};
        for (int j = 0; j < 5; ++j) x[j] = v[j];
      } else if (st.shape == 2) {
        const uint16_t v01[5] = {0xEC00, 0xFF00, Hi(f), Hi(lo), Hi(f + 245)};
        const uint16_t v23[5] = {0xE100, 0xF000, Hi(f), Hi(lo), Hi(f)};
        for (int j = 0; j < 5; ++j) x[j] = r < 2 ? v01[j] : v23[j];
      } else {
        int fp = f;
        if (f >= 220 && d < 0) fp = W((((f - 220) * (d + 32)) >> 5) + 220);
        const uint16_t v01[5] = {Hi(o), Hi(m0), Hi(fp), Hi(lo), U(0xE000 - 12 * (f - 18))};
        const uint16_t v23[5] = {Hi(o), Hi(m0), Hi(f), Hi(lo), 0xE000};
        for (int j = 0; j < 5; ++j) x[j] = r < 2 ? v01[j] : v23[j];
      }
    }
    PutFrames(filter, n, frame[0], frame[1]);
    ++n;
  }
  if (n <= 3) {
    filter.SetSectionCount(static_cast<unsigned>(n));
  } else {
    static const uint16_t kThrough[5] = {0xDFFF, 0xFFFF, 0xDFFF, 0xFFFF, 0xE000};
    for (int s = n; s < 6; ++s) PutFrames(filter, s, kThrough, kThrough);
    filter.SetSectionCount(6);
  }
  filter.EnableOutputGuard();
}
