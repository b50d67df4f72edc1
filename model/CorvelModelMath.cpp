#include "model/CorvelModelMath.h"

#include "platform/CorvelPlatform.h"

namespace {

const double kGlide[128] = {
    0,     0.002, 0.004, 0.006, 0.008, 0.01,  0.012, 0.014, 0.016, 0.018, 0.02,  0.022, 0.024, 0.026, 0.028,
    0.03,  0.032, 0.034, 0.036, 0.038, 0.04,  0.042, 0.044, 0.046, 0.05,  0.052, 0.056, 0.058, 0.064, 0.068,
    0.072, 0.076, 0.082, 0.086, 0.092, 0.098, 0.104, 0.11,  0.116, 0.124, 0.13,  0.14,  0.148, 0.158, 0.166,
    0.176, 0.186, 0.196, 0.208, 0.22,  0.234, 0.248, 0.262, 0.278, 0.294, 0.312, 0.33,  0.348, 0.368, 0.39,
    0.412, 0.436, 0.462, 0.488, 0.518, 0.546, 0.578, 0.612, 0.646, 0.684, 0.724, 0.764, 0.808, 0.856, 0.904,
    0.956, 1.01,  1.068, 1.128, 1.194, 1.264, 1.334, 1.412, 1.492, 1.58,  1.67,  1.766, 1.868, 1.974, 2.09,
    2.212, 2.34,  2.476, 2.622, 2.776, 2.94,  3.112, 3.298, 3.496, 3.706, 3.93,  4.17,  4.426, 4.7,   4.994,
    5.503, 5.648, 6.012, 6.404, 6.83,  7.288, 7.786, 8.328, 8.92,  9.568, 10.282, 11.068, 11.94, 12.912,
    14.006, 15.244, 16.656, 18.28, 20.174, 22.418, 25.13, 28.472, 32.738};

const double kDelay[128] = {
    0,      0.006,  0.012,  0.019,  0.025,  0.032,  0.04,   0.047,  0.055,  0.063,  0.072,  0.081,  0.09,
    0.1,    0.11,   0.12,   0.131,  0.142,  0.154,  0.166,  0.179,  0.192,  0.205,  0.22,   0.234,  0.25,
    0.266,  0.283,  0.3,    0.318,  0.337,  0.356,  0.376,  0.397,  0.419,  0.442,  0.466,  0.49,   0.516,
    0.542,  0.57,   0.599,  0.629,  0.66,   0.692,  0.726,  0.761,  0.798,  0.836,  0.875,  0.916,  0.959,
    1.003,  1.049,  1.097,  1.147,  1.199,  1.253,  1.309,  1.367,  1.428,  1.491,  1.557,  1.625,  1.696,
    1.77,   1.847,  1.926,  2.01,   2.096,  2.186,  2.279,  2.376,  2.477,  2.582,  2.692,  2.805,  2.924,
    3.047,  3.174,  3.307,  3.446,  3.59,   3.739,  3.895,  4.057,  4.225,  4.4,    4.582,  4.771,  4.968,
    5.173,  5.386,  5.607,  5.837,  6.077,  6.326,  6.585,  6.854,  7.134,  7.426,  7.729,  8.044,  8.372,
    8.713,  9.067,  9.436,  9.819,  10.218, 10.633, 11.064, 11.512, 11.979, 12.464, 12.969, 13.493, 14.039,
    14.607, 15.197, 15.811, 16.449, 17.113, 17.804, 18.522, 19.269, 20.046, 20.853, 21.694};

const double kRate[128] = {
    0.081,  0.113,  0.146,  0.179,  0.212,  0.247,  0.282,  0.318,  0.354,  0.391,  0.429,  0.468,  0.508,
    0.548,  0.589,  0.631,  0.674,  0.718,  0.762,  0.807,  0.854,  0.901,  0.949,  0.998,  1.048,  1.1,
    1.152,  1.205,  1.259,  1.315,  1.371,  1.429,  1.487,  1.547,  1.608,  1.671,  1.734,  1.799,  1.865,
    1.933,  2.002,  2.072,  2.143,  2.216,  2.291,  2.367,  2.444,  2.523,  2.604,  2.686,  2.77,   2.856,
    2.943,  3.032,  3.123,  3.215,  3.31,   3.406,  3.504,  3.605,  3.707,  3.811,  3.918,  4.026,  4.137,
    4.25,   4.365,  4.482,  4.602,  4.724,  4.849,  4.976,  5.106,  5.238,  5.373,  5.511,  5.651,  5.794,
    5.94,   6.089,  6.241,  6.396,  6.554,  6.716,  6.88,   7.048,  7.219,  7.393,  7.571,  7.753,  7.938,
    8.127,  8.32,   8.516,  8.717,  8.921,  9.13,   9.343,  9.56,   9.781,  10.007, 10.237, 10.472, 10.712,
    10.956, 11.205, 11.46,  11.719, 11.984, 12.253, 12.529, 12.809, 13.096, 13.388, 13.686, 13.99,  14.3,
    14.616, 14.938, 15.267, 15.603, 15.945, 16.294, 16.65,  17.013, 17.384, 17.761, 18.147};

const double kSegmentLow[127] = {
    0,       0.012,   0.024,   0.036,   0.048,   0.054,   0.06,    0.066,   0.072,   0.078,   0.084,
    0.09,    0.108,   0.114,   0.126,   0.132,   0.138,   0.15,    0.168,   0.174,   0.192,   0.198,
    0.216,   0.228,   0.246,   0.258,   0.282,   0.294,   0.318,   0.336,   0.36,    0.384,   0.408,
    0.432,   0.456,   0.486,   0.516,   0.552,   0.582,   0.618,   0.654,   0.696,   0.738,   0.786,
    0.834,   0.876,   0.93,    0.984,   1.044,   1.104,   1.17,    1.236,   1.314,   1.392,   1.47,
    1.56,    1.65,    1.74,    1.842,   1.95,    2.064,   2.184,   2.31,    2.442,   2.586,   2.73,
    2.892,   3.06,    3.234,   3.42,    3.618,   3.822,   4.044,   4.278,   4.518,   4.776,   5.052,
    5.34,    5.646,   5.97,    6.318,   6.672,   7.056,   7.464,   7.896,   8.346,   8.826,   9.336,
    9.87,    10.446,  11.058,  11.7,    12.384,  13.11,   13.878,  14.694,  15.564,  16.494,  17.484,
    18.534,  19.656,  20.856,  22.134,  23.508,  24.972,  26.544,  28.242,  30.06,   32.022,  34.146,
    36.438,  38.934,  41.646,  44.604,  47.844,  51.408,  55.344,  59.7,    64.566,  70.032,  76.224,
    83.28,   91.404,  100.872, 112.092, 125.652, 142.362};

struct SegmentTable {
  double entries[256];
  SegmentTable() {
    for (int k = 0; k < 127; ++k) entries[k] = kSegmentLow[k];
    // The upper half doubles every twelve steps from 163.6 s.
    for (int k = 127; k < 256; ++k)
      entries[k] = std::round(163.6 * std::exp2((k - 127) / 12.0) * 1e6) / 1e6;
  }
};

void AppendUtf8(uint32_t cp, uint8_t* out, uint32_t& len) {
  if (cp < 0x80) {
    out[len++] = static_cast<uint8_t>(cp);
  } else if (cp < 0x800) {
    out[len++] = static_cast<uint8_t>(0xC0 | (cp >> 6));
    out[len++] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out[len++] = static_cast<uint8_t>(0xE0 | (cp >> 12));
    out[len++] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    out[len++] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
  } else {
    out[len++] = static_cast<uint8_t>(0xF0 | (cp >> 18));
    out[len++] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
    out[len++] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    out[len++] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

const CorvelValueTable& CorvelGlideTable() {
  static const CorvelValueTable t{kGlide, 128};
  return t;
}
const CorvelValueTable& CorvelDelayTable() {
  static const CorvelValueTable t{kDelay, 128};
  return t;
}
const CorvelValueTable& CorvelRateTable() {
  static const CorvelValueTable t{kRate, 128};
  return t;
}
const CorvelValueTable& CorvelSegmentTable() {
  static const SegmentTable s;
  static const CorvelValueTable t{s.entries, 256};
  return t;
}

double CorvelTableToValue(const CorvelValueTable& table, double u) {
  const int32_t last = table.count - 1;
  const double pos = u * last;
  if (!(pos >= 0)) return table.entries[0];
  if (pos >= last) return table.entries[last];
  const int32_t i = static_cast<int32_t>(pos);
  if (i >= last) return table.entries[last];
  return table.entries[i] + (table.entries[i + 1] - table.entries[i]) * (pos - i);
}

float CorvelValueFromTable(const CorvelValueTable& table, double x) {
  const int32_t last = table.count - 1;
  const float fx = static_cast<float>(x);
  for (int32_t k = 1; k <= last; ++k) {
    if (static_cast<float>(table.entries[k]) > fx) {
      const double lo = table.entries[k - 1];
      const double hi = table.entries[k];
      return static_cast<float>((x - lo) / (hi - lo) / last + static_cast<double>(k - 1) / last);
    }
  }
  return 1.0f;
}

void CorvelNarrowFieldToWide(char16_t* field, uint32_t capacity, const uint8_t* bytes, uint32_t byteCount) {
  std::memset(field, 0, capacity * sizeof(char16_t));
  if (capacity == 0) return;
  // The field need not be terminated: convert a terminated copy of it.
  char text[257] = {};
  const uint32_t n = byteCount < 256 ? byteCount : 256;
  std::memcpy(text, bytes, n);
  if (gCorvelPlatform->Utf8ToWide(field, text, capacity) == 0) {
    std::memset(field, 0, capacity * sizeof(char16_t));
    for (uint32_t i = 0; i < n && i < capacity && text[i]; ++i) field[i] = static_cast<uint8_t>(text[i]);
  }
}

void CorvelWideToNarrowField(uint8_t* field, uint32_t bytes, const char16_t* name, uint32_t maxChars,
                             bool terminated) {
  std::memset(field, 0, bytes);
  const uint32_t room = terminated && bytes > 0 ? bytes - 1 : bytes;
  uint32_t len = 0;
  for (uint32_t i = 0; i < maxChars && name[i]; ++i) {
    uint32_t cp = name[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < maxChars && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (name[i + 1] - 0xDC00u);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = '?';
    }
    uint8_t buf[4];
    uint32_t n = 0;
    AppendUtf8(cp, buf, n);
    if (len + n > room) break;
    std::memcpy(field + len, buf, n);
    len += n;
  }
}
