#include "engine/base/CorvelRateTables.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

#include "platform/CorvelPlatform.h"

const CorvelTuningEntry kCorvelTableTunings[CCorvelRateTables::kTableTunings][11] = {
    // Just C
    {{true, 25.0 / 24}, {true, 9.0 / 8}, {true, 6.0 / 5}, {true, 5.0 / 4}, {true, 4.0 / 3},
     {true, 25.0 / 18}, {true, 3.0 / 2}, {true, 25.0 / 16}, {true, 5.0 / 3}, {true, 9.0 / 5},
     {true, 15.0 / 8}},
    // Just C 2
    {{true, 25.0 / 24}, {true, 9.0 / 8}, {true, 75.0 / 64}, {true, 5.0 / 4}, {true, 4.0 / 3},
     {true, 45.0 / 32}, {true, 3.0 / 2}, {true, 25.0 / 16}, {true, 5.0 / 3}, {true, 225.0 / 128},
     {true, 15.0 / 8}},
    // Just C minor
    {{true, 16.0 / 15}, {true, 9.0 / 8}, {true, 6.0 / 5}, {true, 5.0 / 4}, {true, 4.0 / 3},
     {true, 45.0 / 32}, {true, 3.0 / 2}, {true, 8.0 / 5}, {true, 27.0 / 16}, {true, 9.0 / 5},
     {true, 15.0 / 8}},
    // Just C 3
    {{true, 25.0 / 24}, {true, 10.0 / 9}, {true, 75.0 / 64}, {true, 5.0 / 4}, {true, 4.0 / 3},
     {true, 25.0 / 18}, {true, 3.0 / 2}, {true, 25.0 / 16}, {true, 5.0 / 3}, {true, 16.0 / 9},
     {true, 15.0 / 8}},
    // Vallotti and Young
    {{false, -0.058650017}, {false, -0.039100051}, {false, -0.019550085}, {false, -0.078200102},
     {false, 0.019549847}, {false, -0.078199863}, {false, -0.019549847}, {false, -0.03910017},
     {false, -0.058650017}, {false, 0}, {false, -0.09774971}},
    // Werkmeister
    {{true, 256.0 / 243}, {false, -0.078199983}, {true, 32.0 / 27}, {false, -0.097749949},
     {true, 4.0 / 3}, {true, 1024.0 / 729}, {false, -0.03910017}, {true, 25.0 / 16}, {true, 5.0 / 3},
     {true, 16.0 / 9}, {true, 15.0 / 8}},
    // Kirnberger
    {{true, 256.0 / 243}, {false, -0.061509967}, {true, 32.0 / 27}, {false, -0.13685989},
     {true, 4.0 / 3}, {true, 45.0 / 32}, {false, -0.033370018}, {true, 128.0 / 81},
     {false, -0.10350037}, {true, 16.0 / 9}, {true, 15.0 / 8}},
    // Scarlatti
    {{false, -0.14399999}, {false, -0.065999985}, {false, -0.085999966}, {true, 5.0 / 4},
     {true, 4.0 / 3}, {false, -0.15299988}, {false, -0.032999992}, {false, -0.125},
     {false, -0.11299992}, {false, -0.050999641}, {true, 1.8728852309099222}},
    // Al Farabi 12
    {{true, 18.0 / 17}, {true, 54.0 / 49}, {true, 9.0 / 8}, {true, 32.0 / 27}, {true, 81.0 / 68},
     {true, 27.0 / 22}, {true, 81.0 / 64}, {true, 4.0 / 3}, {true, 3.0 / 2}, {true, 18.0 / 11},
     {true, 16.0 / 9}},
};

namespace {

// The tuning number of each table tuning, in the order of the arrays.
constexpr int kTableTuningNumbers[CCorvelRateTables::kTableTunings] = {1, 2, 3, 4, 5, 8, 9, 10, 12};

std::mutex gTablesMutex;
std::map<std::pair<int, int>, std::weak_ptr<const CCorvelRateTables>> gTableSets;

}  // namespace

std::shared_ptr<const CCorvelRateTables> CCorvelRateTables::Acquire(int sampleRate, int blockSize) {
  if (sampleRate <= 0 || blockSize <= 0) return nullptr;
  std::lock_guard<std::mutex> lock(gTablesMutex);
  auto& slot = gTableSets[{sampleRate, blockSize}];
  if (auto existing = slot.lock()) return existing;
  std::shared_ptr<CCorvelRateTables> set(new CCorvelRateTables(sampleRate, blockSize));
  set->Build();
  if (!set->Valid()) return nullptr;
  slot = set;
  return set;
}

CCorvelRateTables::CCorvelRateTables(int rate, int block)
    : sampleRate(rate), blockSize(block), blockDuration(static_cast<double>(block) / rate) {}

void CCorvelRateTables::Build() {
  const double d = blockDuration;
  envelope = new CCorvelEnvelopeTable(d);
  trapWin = new CCorvelTrapWinTable;
  lfo = new CCorvelLFOTable(d);
  tesselAmp = new CCorvelTesselAmpTable;
  dbToGain = new CCorvelDbToGainTable;
  sine = new CCorvelSineTable;
  glide = new CCorvelGlideTable(d);
  modDelay = new CCorvelModDelayTable(d);
  pan = new CCorvelPanTable;
  classicMonoPan = new CCorvelClassicMonoPanTable;
  gmPan = new CCorvelGMPanTable;
  bandLimited = new CCorvelBandLimitedTable;
  coarse = new CCorvelCoarseTable;
  fine = new CCorvelFineTable;
  cc7Log = new CCorvelCC7LogTable;
  lag = new CCorvelLagTable(d);
  envelopeTempo = new CCvEnvelopeTempoTable(d);
  BuildTuningTables();

  if (lag->data) {
    const int n = lag->last;
    const float p = n * 0.01f;
    const int i = static_cast<int>(p);
    float v;
    if (i < 0) v = lag->data[0];
    else if (i >= n) v = lag->data[n];
    else v = lag->data[i] + (lag->data[i + 1] - lag->data[i]) * (p - i);
    filterSmoothDivisor = v;
    filterSmoothK = 1.0 / v;
  }
  const double ratio = 0.25 * gCorvelPlatform->GetIoBlockSize() / blockSize;
  maxStreamedRatio = ratio < 32 ? ratio : 32;
}

void CCorvelRateTables::BuildTuningTables() {
  gamelan = new CCorvelGamelanTable;
  for (int t = 0; t < kTableTunings; ++t) {
    float* a = static_cast<float*>(gCorvelPlatform->Alloc(12 * sizeof(float)));
    tunings[t] = a;
    if (!a) continue;
    a[0] = 0;
    for (int k = 1; k < 12; ++k) {
      const CorvelTuningEntry& e = kCorvelTableTunings[t][k - 1];
      if (e.ratio) {
        const float c = static_cast<float>(1200 * gCorvelPlatform->Log10(e.value) / gCorvelPlatform->Log10(2.0));
        a[k] = c * 0.01f - static_cast<float>(k);
      } else {
        a[k] = static_cast<float>(e.value);
      }
    }
  }
}

CCorvelRateTables::~CCorvelRateTables() {
  delete envelope;
  delete trapWin;
  delete lfo;
  delete tesselAmp;
  delete dbToGain;
  delete sine;
  delete glide;
  delete modDelay;
  delete pan;
  delete classicMonoPan;
  delete gmPan;
  delete bandLimited;
  delete coarse;
  delete fine;
  delete cc7Log;
  delete lag;
  delete envelopeTempo;
  delete gamelan;
  for (float*& a : tunings) {
    gCorvelPlatform->Free(a);
    a = nullptr;
  }
}

bool CCorvelRateTables::Valid() const {
  const CCorvelDoubleTable* doubles[] = {envelope, trapWin, lfo, tesselAmp, dbToGain, glide, modDelay, envelopeTempo};
  const CCorvelFloatTable* floats[] = {sine, pan, classicMonoPan, gmPan, coarse, fine, cc7Log, lag, gamelan};
  for (auto* t : doubles)
    if (!t || !t->data) return false;
  for (auto* t : floats)
    if (!t || !t->data) return false;
  for (float* a : tunings)
    if (!a) return false;
  return bandLimited && bandLimited->Valid();
}

double CCorvelRateTables::WindowGain(int value, const int8_t window[4]) const {
  const int low = window[0], lowFade = window[1], highFade = window[2], high = window[3];
  value = std::clamp(value, 0, 127);
  if (value < low + lowFade) {
    if (value < low) return 0.0;
    return trapWin->At((128 / lowFade) * (value - low));
  }
  if (value <= high - highFade) return 1.0;
  if (value > high) return 0.0;
  return trapWin->At((128 / highFade) * (high - value));
}

float CCorvelRateTables::SineLookup(float x) const {
  const int L = sine->last, H = sine->half, U = sine->halfMinus1;
  const float* data = sine->data;
  const float t = H * x;
  if (!(t == t)) return data[0];  // a NaN position reads the first entry
  const int c = t < -2.0f * H ? -2 * H : (t > 2.0f * H ? 2 * H : static_cast<int>(t));
  const float f = t - c;
  if (c < -H) return data[0];
  if (c < U) return data[c + H] + (data[c + H + 1] - data[c + H]) * f;
  if (c < H) return sine->wrap ? data[L] + (data[0] - data[L]) * f : data[L];
  return sine->wrap ? data[0] : data[L];
}

namespace {
float PanRead(const CCorvelFloatTable* t, float p) {
  const int n = t->last;
  if (!(p == p)) p = 0;
  if (p < 0) return t->data[0];
  const int i = p >= n ? n : static_cast<int>(p);
  if (i >= n) return t->data[n];
  return t->data[i] + (t->data[i + 1] - t->data[i]) * (p - i);
}
}  // namespace

void CCorvelRateTables::ClassicMonoPanGains(float position, float* first, float* second) const {
  const int n = classicMonoPan->last;
  *second = PanRead(classicMonoPan, position * n);
  *first = PanRead(classicMonoPan, (1 - position) * n);
}

void CCorvelRateTables::GMPanGains(float position, float* first, float* second) const {
  const int n = gmPan->last;
  *second = PanRead(gmPan, position * n);
  *first = PanRead(gmPan, (1 - position) * n);
}

float CCorvelRateTables::KeyToPitch(int key, int tuning) const {
  key = std::clamp(key, 0, 127);
  for (int t = 0; t < kTableTunings; ++t)
    if (kTableTuningNumbers[t] == tuning) return static_cast<float>(key) + tunings[t][key % 12];
  switch (tuning) {
    case 6: return static_cast<float>(key * 0.631578947368421 + 20.71875);
    case 7: return gamelan->At(key);
    case 11: return static_cast<float>(key % 12 + 60);
    case 13: return static_cast<float>(key * 0.5454545454545454 + 27.27272727);
    case 14: return static_cast<float>(key * 0.5 + 30);
    case 15: return static_cast<float>(key * 0.3333333333333333 + 40);
    default: return static_cast<float>(key);
  }
}

double CCorvelRateTables::EnvelopeRate(double c) const {
  const double p = envelope->count * c;
  const int i = static_cast<int>(p);
  if (p < 0) return envelope->data[0];
  if (i >= envelope->last) return envelope->data[envelope->last];
  return envelope->data[i] + (envelope->data[i + 1] - envelope->data[i]) * (p - i);
}
