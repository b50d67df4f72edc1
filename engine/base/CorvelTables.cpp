#include "engine/base/CorvelTables.h"

#include <cmath>
#include <cstring>

#include "platform/CorvelPlatform.h"

namespace CorvelTableData {

const double kEnvelopeTimes[128] = {
    0, 0.012, 0.024, 0.036, 0.048, 0.054, 0.06, 0.066, 0.072, 0.078, 0.084, 0.09, 0.108, 0.114, 0.126,
    0.132, 0.138, 0.15, 0.168, 0.174, 0.192, 0.198, 0.216, 0.228, 0.246, 0.258, 0.282, 0.294, 0.318,
    0.336, 0.36, 0.384, 0.408, 0.432, 0.456, 0.486, 0.516, 0.552, 0.582, 0.618, 0.654, 0.696, 0.738,
    0.786, 0.834, 0.876, 0.93, 0.984, 1.044, 1.104, 1.17, 1.236, 1.314, 1.392, 1.47, 1.56, 1.65, 1.74,
    1.842, 1.95, 2.064, 2.184, 2.31, 2.442, 2.586, 2.73, 2.892, 3.06, 3.234, 3.42, 3.618, 3.822, 4.044,
    4.278, 4.518, 4.776, 5.052, 5.34, 5.646, 5.97, 6.318, 6.672, 7.056, 7.464, 7.896, 8.346, 8.826,
    9.336, 9.87, 10.446, 11.058, 11.7, 12.384, 13.11, 13.878, 14.694, 15.564, 16.494, 17.484, 18.534,
    19.656, 20.856, 22.134, 23.508, 24.972, 26.544, 28.242, 30.06, 32.022, 34.146, 36.438, 38.934,
    41.646, 44.604, 47.844, 51.408, 55.344, 59.7, 64.566, 70.032, 76.224, 83.28, 91.404, 100.872,
    112.092, 125.652, 142.362, 163.6};

double EnvelopeTime(int position) {
  if (position < 0) position = 0;
  if (position < 128) return kEnvelopeTimes[position];
  return 163.6 * std::exp2((position - 127) / 12.0);
}

const double kLfoRates[128] = {
    0.081, 0.113, 0.146, 0.179, 0.212, 0.247, 0.282, 0.318, 0.354, 0.391, 0.429, 0.468, 0.508, 0.548,
    0.589, 0.631, 0.674, 0.718, 0.762, 0.807, 0.854, 0.901, 0.949, 0.998, 1.048, 1.1, 1.152, 1.205,
    1.259, 1.315, 1.371, 1.429, 1.487, 1.547, 1.608, 1.671, 1.734, 1.799, 1.865, 1.933, 2.002, 2.072,
    2.143, 2.216, 2.291, 2.367, 2.444, 2.523, 2.604, 2.686, 2.77, 2.856, 2.943, 3.032, 3.123, 3.215,
    3.31, 3.406, 3.504, 3.605, 3.707, 3.811, 3.918, 4.026, 4.137, 4.25, 4.365, 4.482, 4.602, 4.724,
    4.849, 4.976, 5.106, 5.238, 5.373, 5.511, 5.651, 5.794, 5.94, 6.089, 6.241, 6.396, 6.554, 6.716,
    6.88, 7.048, 7.219, 7.393, 7.571, 7.753, 7.938, 8.127, 8.32, 8.516, 8.717, 8.921, 9.13, 9.343,
    9.56, 9.781, 10.007, 10.237, 10.472, 10.712, 10.956, 11.205, 11.46, 11.719, 11.984, 12.253,
    12.529, 12.809, 13.096, 13.388, 13.686, 13.99, 14.3, 14.616, 14.938, 15.267, 15.603, 15.945,
    16.294, 16.65, 17.013, 17.384, 17.761, 18.147};

const double kGlideTimes[128] = {
    0, 0.002, 0.004, 0.006, 0.008, 0.01, 0.012, 0.014, 0.016, 0.018, 0.02, 0.022, 0.024, 0.026, 0.028,
    0.03, 0.032, 0.034, 0.036, 0.038, 0.04, 0.042, 0.044, 0.046, 0.05, 0.052, 0.056, 0.058, 0.064,
    0.068, 0.072, 0.076, 0.082, 0.086, 0.092, 0.098, 0.104, 0.11, 0.116, 0.124, 0.13, 0.14, 0.148,
    0.158, 0.166, 0.176, 0.186, 0.196, 0.208, 0.22, 0.234, 0.248, 0.262, 0.278, 0.294, 0.312, 0.33,
    0.348, 0.368, 0.39, 0.412, 0.436, 0.462, 0.488, 0.518, 0.546, 0.578, 0.612, 0.646, 0.684, 0.724,
    0.764, 0.808, 0.856, 0.904, 0.956, 1.01, 1.068, 1.128, 1.194, 1.264, 1.334, 1.412, 1.492, 1.58,
    1.67, 1.766, 1.868, 1.974, 2.09, 2.212, 2.34, 2.476, 2.622, 2.776, 2.94, 3.112, 3.298, 3.496,
    3.706, 3.93, 4.17, 4.426, 4.7, 4.994, 5.503, 5.648, 6.012, 6.404, 6.83, 7.288, 7.786, 8.328,
    8.92, 9.568, 10.282, 11.068, 11.94, 12.912, 14.006, 15.244, 16.656, 18.28, 20.174, 22.418,
    25.13, 28.472, 32.738};

const double kDelayTimes[128] = {
    0, 0.006, 0.012, 0.019, 0.025, 0.032, 0.04, 0.047, 0.055, 0.063, 0.072, 0.081, 0.09, 0.1, 0.11,
    0.12, 0.131, 0.142, 0.154, 0.166, 0.179, 0.192, 0.205, 0.22, 0.234, 0.25, 0.266, 0.283, 0.3,
    0.318, 0.337, 0.356, 0.376, 0.397, 0.419, 0.442, 0.466, 0.49, 0.516, 0.542, 0.57, 0.599, 0.629,
    0.66, 0.692, 0.726, 0.761, 0.798, 0.836, 0.875, 0.916, 0.959, 1.003, 1.049, 1.097, 1.147, 1.199,
    1.253, 1.309, 1.367, 1.428, 1.491, 1.557, 1.625, 1.696, 1.77, 1.847, 1.926, 2.01, 2.096, 2.186,
    2.279, 2.376, 2.477, 2.582, 2.692, 2.805, 2.924, 3.047, 3.174, 3.307, 3.446, 3.59, 3.739, 3.895,
    4.057, 4.225, 4.4, 4.582, 4.771, 4.968, 5.173, 5.386, 5.607, 5.837, 6.077, 6.326, 6.585, 6.854,
    7.134, 7.426, 7.729, 8.044, 8.372, 8.713, 9.067, 9.436, 9.819, 10.218, 10.633, 11.064, 11.512,
    11.979, 12.464, 12.969, 13.493, 14.039, 14.607, 15.197, 15.811, 16.449, 17.113, 17.804, 18.522,
    19.269, 20.046, 20.853, 21.694};

const double kTesselCurve[107] = {
    -73.118, -72.264, -71.556, -70.954, -70.322, -69.44, -68.449, -67.536, -66.742, -65.999, -65.31,
    -64.681, -64.094, -63.202, -62.236, -61.357, -60.557, -59.857, -59.192, -58.576, -57.998, -57.108,
    -56.147, -55.279, -54.488, -53.778, -53.115, -52.495, -51.917, -51.019, -50.071, -49.212, -48.428,
    -47.714, -47.052, -46.435, -45.862, -44.955, -44.008, -43.153, -42.374, -41.661, -41.001, -40.387,
    -39.815, -38.898, -37.953, -37.102, -36.326, -35.615, -34.957, -34.335, -33.774, -32.842, -31.902,
    -31.053, -30.28, -29.57, -28.914, -28.304, -27.734, -26.788, -25.851, -25.005, -24.235, -23.527,
    -22.872, -22.264, -21.695, -20.735, -19.802, -18.958, -18.19, -17.484, -16.831, -16.224, -15.656,
    -14.685, -13.754, -12.914, -12.147, -11.443, -10.791, -10.185, -9.619, -8.634, -7.706, -6.868,
    -6.103, -5.401, -4.751, -4.146, -3.581, -3.05, -2.55, -2.077, -1.629, -1.203, -0.796, -0.796,
    -0.796, -0.796, -0.796, -0.796, -0.796, -0.796, -0.796};

const double kPanCurve[64] = {
    -74.78, -59.192, -50.071, -43.569, -39.413, -34.957, -31.467, -28.604, -26.307, -23.873, -21.974,
    -19.802, -18.19, -16.831, -15.656, -13.754, -12.523, -11.443, -10.484, -9.619, -8.634, -7.277,
    -6.477, -5.745, -5.07, -4.444, -3.859, -3.312, -2.797, -2.55, -2.077, -1.85, -1.413, -1.203,
    -0.997, -0.6, -0.408, -0.22, -0.038, 0.105, 0.227, 0.333, 0.333, 0.428, 0.515, 0.594, 0.594,
    0.668, 0.735, 0.735, 0.798, 0.798, 0.798, 0.858, 0.858, 0.858, 0.913, 0.913, 0.913, 0.913, 0.913,
    0.913, 0.965, 0.965};

double ClassicMonoPanCurve(int point) {
  if (point < 32) return -135.421;
  if (point >= 94) return 0.965;
  if (point >= 88) return 0.913;
  if (point == 33) return -59.19;
  if (point == 37) return -34.597;
  if (point == 43) return -19.801;
  return kPanCurve[point - 32];
}

const uint8_t kCC7LogCurve[128] = {
    0,   6,   18,  28,  36,  41,  46,  50,  54,  57,  60,  62,  64,  66,  68,  70,  72,  73,  75,
    76,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  91,  92,  93,  94,
    94,  95,  96,  96,  97,  98,  98,  99,  99,  100, 100, 101, 101, 102, 102, 103, 103, 104, 104,
    105, 105, 106, 106, 107, 107, 107, 108, 108, 109, 109, 109, 110, 110, 111, 111, 111, 112, 112,
    112, 113, 113, 113, 114, 114, 114, 115, 115, 115, 116, 116, 116, 116, 117, 117, 117, 118, 118,
    118, 118, 119, 119, 119, 120, 120, 120, 120, 121, 121, 121, 121, 122, 122, 122, 122, 122, 123,
    123, 123, 123, 124, 124, 124, 124, 124, 125, 125, 125, 126, 126, 127};

const double kSyncBeats[25] = {1.0 / 8, 1.0 / 6, 3.0 / 16, 1.0 / 4, 1.0 / 3, 3.0 / 8, 1.0 / 2,
                               2.0 / 3, 3.0 / 4, 1,       4.0 / 3, 3.0 / 2, 2,       8.0 / 3,
                               3,       4,       16.0 / 3, 6,      8,       32.0 / 3, 12,
                               16,      64.0 / 3, 24,     32};

const double kBandPointZero[7] = {0.98627, 0.79862, 0.60826, 0.52985, 0.42774, 0.33115, 0.28378};

}  // namespace CorvelTableData

using namespace CorvelTableData;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A curve of n points read at a fractional point, linear in between, the last
// value at or past the last point.
double ReadCurve(const double* curve, int n, double at) {
  if (at <= 0) return curve[0];
  const int i = static_cast<int>(at);
  if (i >= n - 1) return curve[n - 1];
  return curve[i] + (curve[i + 1] - curve[i]) * (at - i);
}

double DbToGain(double db) { return std::pow(10.0, db / 20.0); }

}  // namespace

// --- bases -------------------------------------------------------------------

template <typename T>
CCorvelValueTable<T>::CCorvelValueTable(int n, bool w)
    : count(n), last(n - 1), half(n / 2), halfMinus1(n / 2 - 1), wrap(w) {
  data = static_cast<T*>(gCorvelPlatform->Alloc(static_cast<uint32_t>(n * sizeof(T))));
  if (data) std::memset(data, 0, n * sizeof(T));
}

template <typename T>
CCorvelValueTable<T>::~CCorvelValueTable() {
  gCorvelPlatform->Free(data);
}

template <typename T>
T CCorvelValueTable<T>::Lookup(double x) const {
  const double p = last * x;
  const int i = static_cast<int>(p);
  if (i < 0) return data[0];
  if (i >= last) return data[last];
  return static_cast<T>(data[i] + (data[i + 1] - data[i]) * (p - i));
}

template class CCorvelValueTable<double>;
template class CCorvelValueTable<float>;

// --- tables ------------------------------------------------------------------

CCorvelEnvelopeTable::CCorvelEnvelopeTable(double d) : CCorvelDoubleTable(256) {
  if (!data) return;
  for (int i = 0; i < count; ++i) {
    const double t = EnvelopeTime(i);
    data[i] = t == 0 ? 1.0 : (d / t < 1.0 ? d / t : 1.0);
  }
}

CCorvelTrapWinTable::CCorvelTrapWinTable() : CCorvelDoubleTable(128) {
  if (!data) return;
  for (int i = 0; i < count; ++i)
    data[i] = std::pow(10.0, std::log10(std::sin((i + 1) / 128.0 * kPi / 2)));
}

CCorvelLFOTable::CCorvelLFOTable(double d) : CCorvelDoubleTable(128) {
  if (!data) return;
  for (int i = 0; i < count; ++i) data[i] = 2 * d * kLfoRates[i];
}

CCorvelTesselAmpTable::CCorvelTesselAmpTable() : CCorvelDoubleTable(512) {
  indexScale = 511.0 * 96 / 107;
  if (!data) return;
  data[0] = 0;
  for (int j = 1; j < count; ++j) data[j] = DbToGain(ReadCurve(kTesselCurve, 107, j * 106.0 / 511));
}

CCorvelDbToGainTable::CCorvelDbToGainTable() : CCorvelDoubleTable(512) {
  indexScale = 511.0 * 8 / 9;
  if (!data) return;
  data[0] = 0;
  for (int j = 1; j < count; ++j) data[j] = DbToGain(j * 108.0 / 511 - 96);
}

CCorvelSineTable::CCorvelSineTable() : CCorvelFloatTable(1024, true) {
  if (!data) return;
  for (int i = 0; i < count; ++i) data[i] = static_cast<float>(std::sin(i * 2 * kPi / 1024));
}

CCorvelGlideTable::CCorvelGlideTable(double d) : CCorvelDoubleTable(128) {
  if (!data) return;
  data[0] = 0;
  for (int i = 1; i < count; ++i) data[i] = 12 * d / kGlideTimes[i];
}

CCorvelModDelayTable::CCorvelModDelayTable(double d) : CCorvelDoubleTable(128) {
  for (int k = 0; k < kSyncCount; ++k) tempoSync[k] = d / (60 * kSyncBeats[k]);
  if (!data) return;
  for (int i = 0; i < count; ++i) {
    const double t = kDelayTimes[i];
    data[i] = (t == 0 || d / t > 1) ? 1.0 : d / t;
  }
}

CCorvelPanTable::CCorvelPanTable() : CCorvelFloatTable(257) {
  if (!data) return;
  data[0] = 0;
  for (int k = 0; k < 256; ++k)
    data[k + 1] = static_cast<float>(DbToGain(ReadCurve(kPanCurve, 64, k / 255.0 * 63)));
}

CCorvelClassicMonoPanTable::CCorvelClassicMonoPanTable() : CCorvelFloatTable(257) {
  if (!data) return;
  double curve[128];
  for (int p = 0; p < 128; ++p) curve[p] = ClassicMonoPanCurve(p);
  for (int k = 0; k < count; ++k) {
    const double c = ReadCurve(curve, 128, k / 255.0 * 127);
    data[k] = c < -96 ? 0.0f : static_cast<float>(DbToGain(c));
  }
}

CCorvelGMPanTable::CCorvelGMPanTable() : CCorvelFloatTable(257) {
  if (!data) return;
  for (int i = 0; i < count; ++i) data[i] = static_cast<float>(std::sin(i / 256.0 * kPi / 2));
}

CCorvelCoarseTable::CCorvelCoarseTable() : CCorvelFloatTable(128) {
  if (!data) return;
  for (int i = 0; i < count; ++i) data[i] = static_cast<float>(std::exp2((i - 64) / 12.0));
}

CCorvelFineTable::CCorvelFineTable() : CCorvelFloatTable(401) {
  if (!data) return;
  for (int i = 0; i < count; ++i) data[i] = static_cast<float>(std::exp2((i - 200) * 0.005 / 12));
}

CCorvelCC7LogTable::CCorvelCC7LogTable() : CCorvelFloatTable(128) {
  if (!data) return;
  for (int i = 0; i < count; ++i) data[i] = kCC7LogCurve[i] * 0.007874016f;
}

CCorvelLagTable::CCorvelLagTable(double d) : CCorvelFloatTable(21) {
  if (!data) return;
  data[0] = 1;
  for (int i = 1; i < count; ++i) data[i] = static_cast<float>(std::exp2(i / 2.0) * (0.01 / d));
}

CCvEnvelopeTempoTable::CCvEnvelopeTempoTable(double d) : CCorvelDoubleTable(128) {
  if (!data) return;
  static const double kMul[12] = {1,   1.0416666666666667, 1.125, 1.2, 1.25, 1.3333333333333333,
                                  1.4, 1.5,                1.6,   1.6666666666666667, 1.8, 1.875};
  data[0] = 1;
  const double first[6] = {0.4, 8.0 / 21, 16.0 / 45, 1.0 / 3, 0.32, 8.0 / 27};
  for (int i = 1; i <= 6; ++i) data[i] = d * first[i - 1];
  for (int i = 7; i < count; ++i) {
    const double b = 0.0625 * std::exp2(std::floor((i - 7) / 12.0));
    data[i] = d / (60 * b * kMul[(i - 7) % 12]);
  }
}

CCorvelGamelanTable::CCorvelGamelanTable() : CCorvelFloatTable(128) {
  if (!data) return;
  auto raised = [](int o, double c) { return static_cast<float>(static_cast<float>(o + c) + 2.0); };
  for (int o = 0; o <= 120; o += 12) {
    data[o] = static_cast<float>(o + 2);
    data[o + 1] = static_cast<float>(o);
    data[o + 2] = raised(o, 1.373);
    data[o + 3] = static_cast<float>(o + 2.28);
    data[o + 4] = raised(o, 4.46);
    data[o + 5] = raised(o, 5.442);
    data[o + 6] = static_cast<float>(o + 4.84);
    data[o + 7] = raised(o, 6.874);
    if (o < 120) {
      data[o + 8] = static_cast<float>(o + 7.28);
      data[o + 9] = raised(o, 8.2);
      data[o + 10] = static_cast<float>(o + 9.6);
      data[o + 11] = raised(o, 10.979);
    }
  }
}

// --- band-limited kernels ------------------------------------------------------

// A windowed sinc over four taps: the point-0 value is the band's relative
// cut-off, so each band passes what its pitch ratio can carry without aliasing.
double CCorvelBandLimitedTable::Prototype(int band, int point) {
  const double a = kBandPointZero[band];
  const double t = point * static_cast<double>(kTaps) / kPrototypePoints;  // distance in taps
  const double x = a * t;
  const double sinc = x == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
  const double window = 0.5 * (1 + std::cos(kPi * t / kTaps));
  return a * sinc * window;
}

CCorvelBandLimitedTable::CCorvelBandLimitedTable() {
  for (int k = 0; k < kBands; ++k) {
    tables[k] = nullptr;
    pairedRows[k] = nullptr;
    bandLimit[k] = static_cast<float>(std::exp2(3.0 * (k + 1) / 12));
  }
  double* work = static_cast<double*>(gCorvelPlatform->AllocPages(kEntries * sizeof(double)));
  if (!work) return;
  double proto[kPrototypePoints];
  for (int k = 0; k < kBands; ++k) {
    float* table = static_cast<float*>(gCorvelPlatform->AllocPages(kStored * sizeof(float)));
    if (!table) continue;
    for (int p = 0; p < kPrototypePoints; ++p) proto[p] = Prototype(k, p);
    for (int m = 0; m < kEntries; ++m)
      work[m] = ReadCurve(proto, kPrototypePoints, 511.0 * m / (kEntries - 1));
    for (int j = 0; j < kPhases; ++j)
      for (int n = 0; n < kTaps; ++n) table[4 * j + n] = static_cast<float>(work[j + kPhases * n]);
    table[kEntries] = table[1];
    table[kEntries + 1] = table[2];
    table[kEntries + 2] = table[3];
    table[kEntries + 3] = 0;
    tables[k] = table;
    float* paired = static_cast<float*>(gCorvelPlatform->AllocPages(kPairedStored * sizeof(float)));
    if (!paired) continue;
    // Every nonzero entry lies far above 2^-110, below which scaling by
    // 2^-16 would round: the copies are exact, and a product with 2^-16 is
    // that scaling at a fraction of a library call's cost (a call for each of
    // the 230,000 entries took a third of the engine's construction).
    constexpr float kScale = 0x1p-16f;
    for (int j = 0; j <= kPhases; ++j)
      for (int n = 0; n < kTaps; ++n) {
        paired[8 * j + n] = table[4 * j + n] * kScale;
        paired[8 * j + 4 + n] = table[kEntries - 4 * j + n] * kScale;
      }
    pairedRows[k] = paired;
  }
  gCorvelPlatform->FreePages(work);
}

CCorvelBandLimitedTable::~CCorvelBandLimitedTable() {
  for (float*& t : tables) {
    if (t) gCorvelPlatform->FreePages(t);
    t = nullptr;
  }
  for (float*& t : pairedRows) {
    if (t) gCorvelPlatform->FreePages(t);
    t = nullptr;
  }
}

bool CCorvelBandLimitedTable::Valid() const {
  for (float* t : tables)
    if (!t) return false;
  for (float* t : pairedRows)
    if (!t) return false;
  return true;
}
