#include "engine/filter/CorvelFilterCodeDesign.h"

#include "engine/filter/CorvelFilterCodeTables.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/filter/CorvelRTFilter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRates[4] = {44100, 48000, 96000, 192000};

// H(z) = g (1 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2)
struct Section {
  double b1 = 0, b2 = 0, a1 = 0, a2 = 0, g = 1;
};

// The unit delays z1 = e^-jw and z2 = z1 * z1 at one frequency.
struct Delays {
  double r1, i1, r2, i2;
};

Delays UnitDelays(double f, double fs) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / fs);
  const std::complex<double> z2 = z1 * z1;
  return {z1.real(), z1.imag(), z2.real(), z2.imag()};
}

// |g N|^2 and |D|^2 of H = g N / D, written out rather than as a complex
// quotient and its modulus: both quadratics stay within a few units of 1
// (their coefficients are at most 2 and 1 in size) and the poles keep the
// denominator well clear of zero, so the squares can neither overflow nor
// underflow, and the codes come out as they did through the library's careful
// forms, at a small part of their cost.
inline void SquaredParts(const Section& s, double r1, double i1, double r2, double i2, double& n2, double& d2) {
  const double nr = 1.0 + s.b1 * r1 + s.b2 * r2, ni = s.b1 * i1 + s.b2 * i2;
  const double dr = 1.0 + s.a1 * r1 + s.a2 * r2, di = s.a1 * i1 + s.a2 * i2;
  n2 = s.g * s.g * (nr * nr + ni * ni);
  d2 = dr * dr + di * di;
}

double Magnitude(const Section& s, const Delays& z) {
  double n2, d2;
  SquaredParts(s, z.r1, z.i1, z.r2, z.i2, n2, d2);
  return std::sqrt(n2 / d2);
}

double Magnitude(const Section& s, double f, double fs) { return Magnitude(s, UnitDelays(f, fs)); }

// A logarithmic sweep of steps + 1 points over 20 Hz .. 20 kHz with the unit
// delays at each point, worked out once per rate: the designs measure every
// section over the same few sweeps. The delays are kept in columns so that a
// section is measured over the whole sweep in one vectorised loop.
struct Sweep {
  int steps;
  double fs;
  std::vector<double> f, r1, i1, r2, i2;

  size_t Size() const { return f.size(); }
  double MagnitudeAt(const Section& s, size_t i) const { return Magnitude(s, Delays{r1[i], i1[i], r2[i], i2[i]}); }
};

// Only CorvelDesignFilterCodes calls this, under its lock.
const Sweep& SweepOf(int steps, double fs) {
  static std::vector<std::unique_ptr<Sweep>> sweeps;
  for (const auto& s : sweeps)
    if (s->steps == steps && s->fs == fs) return *s;
  auto s = std::make_unique<Sweep>();
  s->steps = steps;
  s->fs = fs;
  for (int i = 0; i <= steps; ++i) {
    const double f = 20.0 * std::pow(1000.0, i / static_cast<double>(steps));
    const Delays z = UnitDelays(f, fs);
    s->f.push_back(f);
    s->r1.push_back(z.r1);
    s->i1.push_back(z.i1);
    s->r2.push_back(z.r2);
    s->i2.push_back(z.i2);
  }
  sweeps.push_back(std::move(s));
  return *sweeps.back();
}

bool IsPass(const Section& s) { return s.b1 == 0.0 && s.b2 == 0.0 && s.a1 == 0.0 && s.a2 == 0.0 && s.g == 1.0; }

// Quadratic 1 + p z^-1 + q z^-2 for a conjugate root pair.
void RootPair(double f, double r, double fs, double& p, double& q) {
  const double w = 2.0 * kPi * f / fs;
  p = -2.0 * r * std::cos(w);
  q = r * r;
}

// Poles of an analog second-order section of frequency f and quality Q,
// bilinear-mapped with the frequency prewarped.
void PolesFQ(double f, double Q, double fs, double& a1, double& a2) {
  const double w = 2.0 * kPi * f / fs;
  const double alpha = std::sin(w) / (2.0 * Q);
  a1 = -2.0 * std::cos(w) / (1.0 + alpha);
  a2 = (1.0 - alpha) / (1.0 + alpha);
}

double ClampFrequency(double f, double fs) { return std::clamp(f, 5.0, 0.45 * fs); }

// Radius of a pole or zero pair whose bandwidth in Hz matches radius r at 44.1 kHz.
double RadiusAtRate(double r44, double fs) { return std::pow(r44, 44100.0 / fs); }

Section Pass() { return Section{}; }

// Resonant low-pass with its zeros at Nyquist and unity gain at DC.
Section LowPass(double f, double Q, double fs) {
  Section s;
  PolesFQ(ClampFrequency(f, fs), Q, fs, s.a1, s.a2);
  s.b1 = 2.0;
  s.b2 = 1.0;
  s.g = (1.0 + s.a1 + s.a2) / 4.0;
  return s;
}

// Resonant high-pass with its zeros at DC and unity gain at Nyquist.
Section HighPass(double f, double Q, double fs) {
  Section s;
  PolesFQ(ClampFrequency(f, fs), Q, fs, s.a1, s.a2);
  s.b1 = -2.0;
  s.b2 = 1.0;
  s.g = (1.0 - s.a1 + s.a2) / 4.0;
  return s;
}

// Peaking equaliser: boost or cut of `db` at f, unity far from it.
Section Peak(double f, double Q, double db, double fs) {
  f = ClampFrequency(f, fs);
  const double A = std::pow(10.0, db / 40.0);
  const double w = 2.0 * kPi * f / fs;
  const double alpha = std::sin(w) / (2.0 * Q);
  const double cw = std::cos(w);
  const double b0 = 1.0 + alpha * A, a0 = 1.0 + alpha / A;
  Section s;
  s.b1 = -2.0 * cw / b0;
  s.b2 = (1.0 - alpha * A) / b0;
  s.a1 = -2.0 * cw / a0;
  s.a2 = (1.0 - alpha / A) / a0;
  s.g = b0 / a0;
  return s;
}

// Notch: zeros on the unit circle at f, poles of quality Q at the same angle.
Section Notch(double f, double Q, double fs) {
  f = ClampFrequency(f, fs);
  Section s;
  RootPair(f, 1.0, fs, s.b1, s.b2);
  PolesFQ(f, Q, fs, s.a1, s.a2);
  s.g = (1.0 + s.a1 + s.a2) / (1.0 + s.b1 + s.b2);
  return s;
}

// Band-pass with one zero at DC, normalised to 0 dB at its centre.
Section BandPass(double f, double Q, double fs) {
  f = ClampFrequency(f, fs);
  Section s;
  PolesFQ(f, Q, fs, s.a1, s.a2);
  s.b1 = -1.0;
  s.b2 = 0.0;
  s.g = 1.0;
  s.g = 1.0 / Magnitude(s, f, fs);
  return s;
}

// Lower the level so that the largest gain stays within `capDb`.
Section CapPeak(Section s, double capDb, double fs) {
  const Sweep& sweep = SweepOf(2000, fs);
  double peak = 0.0;
  for (size_t i = 0; i < sweep.Size(); ++i) peak = std::max(peak, sweep.MagnitudeAt(s, i));
  const double cap = std::pow(10.0, capDb / 20.0);
  if (peak > cap) s.g *= cap / peak;
  return s;
}

struct Codes5 {
  uint16_t q[5];
};

Codes5 EncodeSection(const Section& s, double multiplier) {
  Codes5 c;
  c.q[0] = CCorvelFilterCodeTables::Encode((1.0 + s.b1 + s.b2) / 4.0);
  c.q[1] = CCorvelFilterCodeTables::Encode(1.0 - s.b2);
  c.q[2] = CCorvelFilterCodeTables::Encode((1.0 + s.a1 + s.a2) / 4.0);
  c.q[3] = CCorvelFilterCodeTables::Encode(1.0 - s.a2);
  c.q[4] = CCorvelFilterCodeTables::Encode(s.g / multiplier);
  return c;
}

Section DecodeSection(const uint16_t* q, double multiplier) {
  const double q0 = CCorvelRTFilter::DecodeCode(q[0]), q1 = CCorvelRTFilter::DecodeCode(q[1]),
               q2 = CCorvelRTFilter::DecodeCode(q[2]), q3 = CCorvelRTFilter::DecodeCode(q[3]),
               q4 = CCorvelRTFilter::DecodeCode(q[4]);
  Section s;
  s.b1 = 4.0 * q0 + q1 - 2.0;
  s.b2 = 1.0 - q1;
  s.a1 = 4.0 * q2 + q3 - 2.0;
  s.a2 = 1.0 - q3;
  s.g = multiplier * q4;
  return s;
}

// Moves the roots of 1 + p z^-1 + q z^-2 from 44.1 kHz to rate fs so that each
// keeps its frequency and bandwidth in Hz. Roots near the origin lie far
// beyond the audio band and stay where they are.
void MoveRoots(double& p, double& q, double fs) {
  const double ratio = 44100.0 / fs;
  const double disc = p * p - 4.0 * q;
  if (disc < 0.0) {
    const double r = std::sqrt(q);
    if (r < 0.5) return;
    const double theta = std::acos(std::clamp(-p / (2.0 * r), -1.0, 1.0));
    const double r2 = std::pow(r, ratio), t2 = theta * ratio;
    p = -2.0 * r2 * std::cos(t2);
    q = r2 * r2;
    return;
  }
  const double sq = std::sqrt(disc);
  double z[2] = {(-p + sq) / 2.0, (-p - sq) / 2.0};
  for (double& root : z) {
    const double m = std::fabs(root);
    if (m < 0.5) continue;
    root = root > 0 ? std::pow(m, ratio) : -std::pow(m, ratio);
  }
  p = -(z[0] + z[1]);
  q = z[0] * z[1];
}

// A 44.1 kHz section carried to rate fs, its level kept where it is largest.
Section MoveSection(const Section& s, double fs) {
  Section t = s;
  MoveRoots(t.b1, t.b2, fs);
  MoveRoots(t.a1, t.a2, fs);
  const Sweep& sweep = SweepOf(300, 44100.0);
  double fref = 20.0, best = -1.0;
  for (size_t i = 0; i < sweep.Size(); ++i) {
    const double m = sweep.MagnitudeAt(s, i);
    if (m > best) best = m, fref = sweep.f[i];
  }
  t.g = 1.0;
  const double m = Magnitude(t, fref, fs);
  if (m > 0.0) t.g = best / m;
  return t;
}

void PutSet(uint16_t* set, const Section corners[4], double multiplier) {
  for (int k = 0; k < 4; ++k) {
    const Codes5 c = EncodeSection(corners[k], multiplier);
    for (int j = 0; j < 5; ++j) set[5 * k + j] = c.q[j];
  }
}

// Writes a verbatim 44.1 kHz set, or at another rate its carried copy.
void PutVerbatim(uint16_t* row, int r, const uint16_t set44[20], double multiplier) {
  if (r == 0) {
    for (int j = 0; j < 20; ++j) row[j] = set44[j];
    return;
  }
  Section moved[4];
  for (int k = 0; k < 4; ++k) moved[k] = MoveSection(DecodeSection(set44 + 5 * k, multiplier), kRates[r]);
  PutSet(row, moved, multiplier);
}

// One rate's row of a table block: `designs(fs, section, corner)` gives the
// section at a corner.
template <typename F>
void PutBlock(uint16_t* table, int start, int sections, double multiplier, int r, F designs) {
  for (int s = 0; s < sections; ++s) {
    Section corners[4];
    for (int k = 0; k < 4; ++k) corners[k] = designs(static_cast<double>(kRates[r]), s, k);
    PutSet(table + start + r * sections * 20 + s * 20, corners, multiplier);
  }
}

// Corners: A = (frequency 0, resonance 0), B = (1, 0), C = (0, 1), D = (1, 1).
constexpr bool HighFrequency(int corner) { return corner == 1 || corner == 3; }
constexpr bool HighResonance(int corner) { return corner >= 2; }

const uint16_t kLowPassRow44[20] = {0xDFFC, 0xFFFD, 0x11ED, 0xACFC, 0x11EF, 0xEFFC, 0xFFFD,
                                    0xEFFC, 0xFFFD, 0xDFFF, 0xC7FC, 0xFFFD, 0x0BEF, 0x62FC,
                                    0x0BEF, 0xEBFC, 0xFFFD, 0xF77D, 0xE8FC, 0xEBFF};
const uint16_t kAceOfBassFirst44[20] = {0xFCFD, 0xD4FC, 0x61FC, 0xFFFD, 0xBDF6, 0xAFFC, 0xB6FC,
                                        0xFA7D, 0xDFFC, 0xD744, 0xFBFD, 0xD8FC, 0x19ED, 0x78FC,
                                        0xB9DF, 0x9BFC, 0xD0FC, 0xF17D, 0xC6FC, 0xD79F};

// A formant: a peak of `db` whose pole pair has the bandwidth of radius 0.998
// at 44.1 kHz, over a zero pair eight times as wide.
Section Formant(double f, double db, double fs) {
  f = ClampFrequency(f, fs);
  const double rp = RadiusAtRate(0.998, fs);
  const double widen = std::pow(10.0, db / 20.0);
  const double rz = RadiusAtRate(1.0 - (1.0 - 0.998) * widen, fs);
  Section s;
  RootPair(f, rz, fs, s.b1, s.b2);
  RootPair(f, rp, fs, s.a1, s.a2);
  s.g = (1.0 + s.a1 + s.a2) / (1.0 + s.b1 + s.b2);
  return s;
}

// A phaser stage: zeros on the circle at the notch and a pole pair of radius
// r (at 44.1 kHz) just above it, levelled between 20 Hz and 20 kHz; the peak beside the notch that
// the sharper poles raise is held within +12 dB.
Section PhaserStage(double notch, double r44, double fs) {
  notch = ClampFrequency(notch, fs);
  Section s;
  RootPair(notch, 1.0, fs, s.b1, s.b2);
  RootPair(ClampFrequency(notch * 1.02, fs), RadiusAtRate(r44, fs), fs, s.a1, s.a2);
  s.g = 1.0;
  s.g = 1.0 / std::sqrt(Magnitude(s, 20.0, fs) * Magnitude(s, 20000.0, fs));
  return CapPeak(s, 12.0, fs);
}

void BuildShared(uint16_t* t, int r) {
  using C = CCorvelFilterCodeTables;
  PutVerbatim(t + C::kLowPass + r * 20, r, kLowPassRow44, 4.0);
  // High-pass: zeros fixed at 54 Hz near the unit circle.
  PutBlock(t, C::kHighPass, 1, 4.0, r, [](double fs, int, int k) {
    static const double f[4] = {55, 10600, 61, 8500}, q[4] = {1.0, 0.9, 4.0, 2.0};
    Section s;
    PolesFQ(ClampFrequency(f[k], fs), q[k], fs, s.a1, s.a2);
    RootPair(54.0, RadiusAtRate(0.999, fs), fs, s.b1, s.b2);
    s.g = (1.0 - s.a1 + s.a2) / (1.0 - s.b1 + s.b2);
    return s;
  });
  // Swept EQs: a band from 75 Hz to 9.6 kHz, cut at resonance 0, boost at 1.
  const int sweptStarts[3] = {C::kSweptEq1, C::kSweptEq2, C::kSweptEq3};
  const double sweptLowQ[3] = {7.5, 2.4, 0.9};
  for (int e = 0; e < 3; ++e) {
    const double lowQ = sweptLowQ[e];
    PutBlock(t, sweptStarts[e], 1, 5.0, r, [lowQ](double fs, int, int k) {
      const double f = HighFrequency(k) ? 9600.0 : 75.0;
      const double q = HighFrequency(k) ? 10.0 : lowQ;
      return Peak(f, q, HighResonance(k) ? 15.0 : -15.0, fs);
    });
  }
  // Band-pass: one zero at DC, 0 dB at the centre.
  PutBlock(t, C::kBandPass, 1, 4.0, r, [](double fs, int, int k) {
    static const double f[4] = {70, 7400, 82, 6600}, q[4] = {0.8, 0.8, 15.0, 9.0};
    return BandPass(f[k], q[k], fs);
  });
  // Contrary band-pass: low-pass at frequency 0, high-pass at 1; the zeros
  // travel across the band against the poles.
  PutBlock(t, C::kContrary, 1, 4.0, r, [](double fs, int, int k) {
    static const double f[4] = {70, 6900, 82, 6400}, q[4] = {0.8, 3.4, 300.0, 800.0};
    const Section s = HighFrequency(k) ? HighPass(f[k], q[k], fs) : LowPass(f[k], q[k], fs);
    return CapPeak(s, 12.0, fs);
  });
  // Phasers: two notch stages, each with a pole pair beside its notch.
  struct PhaserSpec {
    int start;
    double from[2], to[2], r0, r1;
  };
  const PhaserSpec phasers[3] = {{C::kPhaser1, {1800, 450}, {7600, 1800}, 0.931, 0.996},
                                 {C::kPhaser2, {2200, 226}, {15500, 3700}, 0.931, 0.996},
                                 {C::kBatPhaser, {113, 226}, {5200, 11200}, 0.95, 0.998}};
  for (const PhaserSpec& p : phasers) {
    PutBlock(t, p.start, 2, 4.0, r, [&p](double fs, int s, int k) {
      return PhaserStage(HighFrequency(k) ? p.to[s] : p.from[s], HighResonance(k) ? p.r1 : p.r0, fs);
    });
  }
  // Flanger: two notches an octave apart and a resonance that sharpens.
  PutBlock(t, C::kFlanger, 3, 4.0, r, [](double fs, int s, int k) {
    if (s < 2) {
      const double f = (s == 0 ? 110.0 : 55.0) * (HighFrequency(k) ? 8.0 : 1.0);
      return Notch(f, 2.0, fs);
    }
    const double f = HighFrequency(k) ? 450.0 : 50.0;
    Section r;
    PolesFQ(ClampFrequency(f, fs), HighResonance(k) ? 8.0 : 1.2, fs, r.a1, r.a2);
    PolesFQ(ClampFrequency(f, fs), 1.2, fs, r.b1, r.b2);
    r.g = 1.0;
    return r;
  });
  // Vocal: three formants per corner.
  const double vocal1[4][3] = {{2100, 880, 500}, {3800, 2400, 260}, {4100, 1700, 980}, {7600, 4800, 500}};
  const double vocal2[4][3] = {{2800, 640, 250}, {2300, 1600, 640}, {5600, 1200, 490}, {4500, 3200, 1200}};
  PutBlock(t, C::kVocal1, 3, 4.0, r, [&vocal1](double fs, int s, int k) { return Formant(vocal1[k][s], 14.0, fs); });
  PutBlock(t, C::kVocal2, 3, 4.0, r, [&vocal2](double fs, int s, int k) { return Formant(vocal2[k][s], 14.0, fs); });
}

// ---- The 33 six-section types ----

enum Shape { kPass, kLP, kHP, kPK, kNT, kBP };

// One section of a six-section type: its shape, its frequency at frequency 0
// and 1, its quality and (for peaks) level at resonance 0 and 1.
struct ZSection {
  Shape shape;
  double f0, f1, q0, q1, db0, db1;
};

struct ZRecipe {
  ZSection s[6];
};

constexpr ZSection P = {kPass, 0, 0, 1, 1, 0, 0};

ZSection LPs(double f0, double f1, double q0, double q1) { return {kLP, f0, f1, q0, q1, 0, 0}; }
ZSection HPs(double f0, double f1, double q0, double q1) { return {kHP, f0, f1, q0, q1, 0, 0}; }
ZSection PKs(double f0, double f1, double q0, double q1, double db0, double db1) {
  return {kPK, f0, f1, q0, q1, db0, db1};
}
ZSection NTs(double f0, double f1, double q0, double q1) { return {kNT, f0, f1, q0, q1, 0, 0}; }

// Formant peaks moving from one vowel to another.
ZRecipe Vowels(const double (&from)[4], const double (&to)[4], double q0, double q1, ZSection last,
               ZSection extra = P) {
  ZRecipe r{};
  const double level[4] = {12, 9, 7, 5};
  for (int i = 0; i < 4; ++i) r.s[i] = PKs(from[i], to[i], q0, q1, level[i], level[i] + 6);
  r.s[4] = last;
  r.s[5] = extra;
  return r;
}

// Peaks at fixed ratios of a sweeping base frequency.
ZRecipe Partials(double base0, double base1, const double (&ratio)[6], double q0, double q1, double db0,
                 double db1) {
  ZRecipe r{};
  for (int i = 0; i < 6; ++i)
    r.s[i] = PKs(base0 * ratio[i], base1 * ratio[i], q0, q1, db0 - i, db1 - i);
  return r;
}

const std::vector<ZRecipe>& Recipes() {
  static const std::vector<ZRecipe> recipes = [] {
    const double harmonic[6] = {1, 2, 3, 4, 5, 6};
    const double ooh[4] = {300, 870, 2240, 3300}, eee[4] = {270, 2290, 3010, 3700};
    const double aah[4] = {730, 1090, 2440, 3400}, oh[4] = {570, 840, 2410, 3300};
    std::vector<ZRecipe> v(33);
    // 0 "Ace of Bass": its first section as voiced, then a resonant low-pass
    // and a fixed bass lift.
    v[0] = {{P, LPs(60, 3000, 0.7, 4), PKs(90, 90, 1, 1, 6, 9), LPs(200, 12000, 0.6, 0.6), P, P}};
    v[1] = {{LPs(40, 16000, 0.7, 6), LPs(40, 16000, 0.6, 3), LPs(40, 16000, 0.55, 0.55), P, P, P}};  // "MegaSweepz"
    v[2] = {{HPs(30, 4000, 0.7, 5), LPs(300, 18000, 0.7, 3), PKs(500, 8000, 2, 2, 3, 12), P, P, P}};  // "Early Rizer"
    v[3] = {{LPs(100, 12000, 1, 8), HPs(50, 3000, 0.7, 2), PKs(1000, 6000, 4, 4, 0, 9), NTs(3000, 600, 2, 2), P, P}};  // "Millennium"
    v[4] = {{LPs(80, 6000, 0.8, 7), LPs(80, 6000, 0.7, 2), PKs(150, 150, 1, 1, 8, 10), PKs(2500, 2500, 1.5, 1.5, -6, -6), P, P}};  // "Meaty Gizmo"
    v[5] = {{LPs(100, 10000, 0.7, 10), LPs(100, 10000, 0.7, 3), P, P, P, P}};  // "Klub Klassik"
    v[6] = {{LPs(60, 5000, 1, 14), LPs(60, 5000, 0.8, 4), LPs(60, 5000, 0.5, 0.5), HPs(30, 30, 0.7, 0.7), P, P}};  // "BassBox 303"
    v[7] = {{PKs(200, 800, 0.7, 0.7, 6, 6), PKs(1000, 4000, 1, 1, 9, 15), LPs(3000, 15000, 0.7, 3), NTs(500, 2000, 1, 1), P, P}};  // "Fuzzi Face"
    {
      const double bell[6] = {1, 2.76, 5.40, 8.93, 13.34, 18.64};
      v[8] = Partials(150, 900, bell, 10, 60, 6, 18);  // "Dead Ringer"
    }
    v[9] = {{LPs(80, 4500, 1.5, 16), LPs(80, 4500, 0.9, 3), PKs(150, 150, 1, 1, 4, 4), P, P, P}};  // "TB or Not TB"
    v[10] = Vowels(ooh, eee, 6, 14, LPs(4000, 8000, 0.7, 0.7));  // "Ooh to Eee"
    v[11] = {{LPs(50, 3500, 0.9, 10), LPs(50, 3500, 0.7, 3), PKs(70, 70, 0.8, 0.8, 9, 9), HPs(25, 25, 0.7, 0.7), P, P}};  // "Boland Bass"
    {
      const double a[5] = {500, 1500, 2500, 3500, 4500}, b[5] = {700, 1200, 2600, 3300, 4200};
      ZRecipe r{};
      for (int i = 0; i < 5; ++i) r.s[i] = PKs(a[i], b[i], 4, 20, 9 - i, 15 - i);
      r.s[5] = LPs(6000, 9000, 0.7, 0.7);
      v[12] = r;  // "Multi Q Vox"
    }
    v[13] = Vowels(aah, ooh, 5, 16, LPs(3500, 7000, 0.7, 1.5));  // "Talking Hedz"
    v[14] = Partials(100, 1600, harmonic, 20, 80, 9, 18);       // "Zoom Peaks"
    v[15] = {{LPs(150, 18000, 0.8, 5), LPs(150, 18000, 0.8, 0.8), HPs(20, 600, 0.7, 3), P, P, P}};  // "DJ Alkaline"
    v[16] = {{LPs(40, 2500, 0.8, 12), LPs(40, 2500, 0.7, 2), LPs(40, 2500, 0.6, 0.6), PKs(60, 60, 1, 1, 6, 6), P, P}};  // "Bass Tracer"
    v[17] = {{NTs(200, 4000, 3, 10), PKs(244, 4880, 4, 20, 3, 12), NTs(300, 6000, 3, 10), PKs(366, 7320, 4, 20, 3, 12), NTs(450, 9000, 3, 10), P}};  // "Rogue Hertz"
    v[18] = {{PKs(2000, 8000, 8, 30, 9, 18), PKs(2600, 10400, 8, 30, 8, 16), PKs(3400, 13600, 8, 30, 7, 14), HPs(300, 1500, 0.7, 0.7), P, P}};  // "Razor Blades"
    v[19] = {{HPs(300, 800, 0.7, 2), LPs(2500, 5000, 0.7, 3), PKs(1500, 2500, 2, 2, 6, 12), HPs(200, 200, 0.7, 0.7), LPs(4000, 6000, 0.7, 0.7), P}};  // "Radio Craze"
    v[20] = Vowels(eee, aah, 6, 14, LPs(4500, 8000, 0.7, 0.7));  // "Eeh to Aah"
    {
      double deepOoh[4], deepOh[4];
      for (int i = 0; i < 4; ++i) deepOoh[i] = ooh[i] * 0.85, deepOh[i] = oh[i] * 0.85;
      v[21] = Vowels(deepOoh, deepOh, 6, 16, LPs(3000, 5000, 0.7, 0.7));  // "Ubu Orator"
    }
    {
      const double lo[4] = {250, 600, 2200, 3000}, hi[4] = {450, 800, 2600, 3300};
      v[22] = Vowels(lo, hi, 5, 12, LPs(1500, 5000, 0.7, 1.2), PKs(100, 100, 1, 1, 6, 6));  // "Deep Bouche"
    }
    {
      const double spread[6] = {1, 1.6, 2.5, 4, 6.3, 10};
      ZRecipe r{};
      for (int i = 0; i < 6; ++i)
        r.s[i] = i % 2 == 0 ? NTs(100 * spread[i], 2000 * spread[i], 1, 4)
                            : PKs(100 * spread[i], 2000 * spread[i], 2, 10, 3, 12);
      v[23] = r;  // "Freak Shifta"
    }
    v[24] = {{PKs(80, 400, 2, 2, 6, 12), NTs(400, 2000, 2, 2), PKs(1200, 6000, 3, 3, 6, 12), NTs(2000, 10000, 2, 2), LPs(6000, 18000, 0.7, 2), P}};  // "Cruz Pusher"
    v[25] = {{HPs(500, 3000, 0.7, 2), PKs(6000, 12000, 2, 8, 6, 12), PKs(3000, 8000, 4, 16, 3, 9), LPs(14000, 18000, 0.7, 0.7), P, P}};  // "Angelz Hairz"
    {
      const double dream[6] = {1, 1.5, 2, 3, 4, 6};
      v[26] = Partials(200, 2000, dream, 5, 25, 6, 12);  // "Dream Weava"
    }
    v[27] = {{LPs(100, 8000, 2, 20), LPs(100, 8000, 1, 4), PKs(1500, 3000, 1, 1, 6, 12), HPs(40, 40, 0.7, 0.7), P, P}};  // "Acid Ravage"
    v[28] = {{LPs(30, 1500, 0.9, 8), LPs(30, 1500, 0.7, 2), PKs(55, 200, 1.5, 1.5, 9, 12), P, P, P}};  // "Bass-O-Matic"
    {
      const double devil[6] = {1, 1.414, 2, 2.828, 4, 5.657};
      v[29] = Partials(300, 3000, devil, 30, 120, 12, 24);  // "Lucifer's Q"
    }
    v[30] = Partials(300, 3000, harmonic, 8, 30, 6, 12);  // "Tooth Comb"
    v[31] = {{NTs(200, 4000, 2, 6), NTs(4000, 200, 2, 6), PKs(1000, 3000, 6, 20, 6, 15), NTs(600, 9000, 2, 6), PKs(300, 1200, 3, 10, 3, 9), P}};  // "Ear Bender"
    {
      const double metal[6] = {1, 1.593, 2.136, 2.296, 2.653, 2.918};
      v[32] = Partials(300, 3000, metal, 20, 60, 6, 15);  // "Klang Kling"
    }
    return v;
  }();
  return recipes;
}

Section Realise(const ZSection& z, int corner, double fs) {
  const double f = HighFrequency(corner) ? z.f1 : z.f0;
  const double q = HighResonance(corner) ? z.q1 : z.q0;
  const double db = HighResonance(corner) ? z.db1 : z.db0;
  switch (z.shape) {
    case kLP: return LowPass(f, q, fs);
    case kHP: return HighPass(f, q, fs);
    case kPK: return Peak(f, q, db, fs);
    case kNT: return Notch(f, q, fs);
    case kBP: return BandPass(f, q, fs);
    case kPass: break;
  }
  return Pass();
}

// Every six-section type peaks at 0 dB at resonance 0 and at +6 dB at
// resonance 1, measured over 20 Hz .. 20 kHz; the level is shared out over the
// designed sections.
void Normalise(Section (&cascade)[6], int corner, double fs, bool firstFixed) {
  // A pass section measures exactly 1 everywhere: leaving it out of the
  // product changes nothing.
  const Section* designed[6];
  int count = 0;
  for (const Section& s : cascade)
    if (!IsPass(s)) designed[count++] = &s;
  // The cascade's squared numerators and denominators multiply apart, a
  // section at a time over the whole sweep, so a point costs one division and
  // the peak one root: six sections' squares stay far inside a double's range.
  constexpr int kSteps = 600;
  const Sweep& sweep = SweepOf(kSteps, fs);
  double num[kSteps + 1], den[kSteps + 1];
  std::fill(num, num + kSteps + 1, 1.0);
  std::fill(den, den + kSteps + 1, 1.0);
  for (int s = 0; s < count; ++s) {
    const Section& c = *designed[s];
    for (int i = 0; i <= kSteps; ++i) {
      double n2, d2;
      SquaredParts(c, sweep.r1[i], sweep.i1[i], sweep.r2[i], sweep.i2[i], n2, d2);
      num[i] *= n2;
      den[i] *= d2;
    }
  }
  double peak2 = 0.0;
  for (int i = 0; i <= kSteps; ++i) peak2 = std::max(peak2, num[i] / den[i]);
  if (!(peak2 > 0.0)) return;
  const double peak = std::sqrt(peak2);
  const double target = HighResonance(corner) ? 2.0 : 1.0;
  const int first = firstFixed ? 1 : 0;
  const double each = std::pow(target / peak, 1.0 / (6 - first));
  for (int s = first; s < 6; ++s) cascade[s].g *= each;
}

void BuildZentra(uint16_t* t, int r) {
  const std::vector<ZRecipe>& recipes = Recipes();
  for (int st = 0; st < CCorvelFilterCodeTables::kZentraSubtypes; ++st) {
    {
      const double fs = kRates[r];
      uint16_t* row = t + (4 * st + r) * 120;
      Section cascade[4][6];
      for (int k = 0; k < 4; ++k) {
        for (int s = 0; s < 6; ++s) cascade[k][s] = Realise(recipes[static_cast<size_t>(st)].s[s], k, fs);
        if (st == 0) {
          const Section first = DecodeSection(kAceOfBassFirst44 + 5 * k, 4.0);
          cascade[k][0] = r == 0 ? first : MoveSection(first, fs);
        }
        Normalise(cascade[k], k, fs, st == 0);
      }
      for (int s = 0; s < 6; ++s) {
        const Section corners[4] = {cascade[0][s], cascade[1][s], cascade[2][s], cascade[3][s]};
        PutSet(row + 20 * s, corners, 4.0);
      }
      if (st == 0 && r == 0)
        for (int j = 0; j < 20; ++j) row[j] = kAceOfBassFirst44[j];
    }
  }
}

}  // namespace

uint16_t CCorvelFilterCodeTables::Encode(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 1.0) return 0xFFFF;
  // Decoding is monotonic in the code: find the first code at or above v.
  uint32_t lo = 0, hi = 0xFFFF;
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    if (CCorvelRTFilter::DecodeCode(static_cast<uint16_t>(mid)) < v) lo = mid + 1;
    else hi = mid;
  }
  if (lo > 0) {
    const double above = CCorvelRTFilter::DecodeCode(static_cast<uint16_t>(lo));
    const double below = CCorvelRTFilter::DecodeCode(static_cast<uint16_t>(lo - 1));
    if (v - below < above - v) --lo;
  }
  return static_cast<uint16_t>(lo);
}

void CorvelDesignFilterCodes(int rateIndex, uint16_t* shared, uint16_t* zentra) {
  if (rateIndex < 0 || rateIndex > 3 || !shared || !zentra) return;
  static std::mutex lock;  // the sweeps are kept between calls
  std::lock_guard<std::mutex> guard(lock);
  BuildShared(shared, rateIndex);
  BuildZentra(zentra, rateIndex);
}
