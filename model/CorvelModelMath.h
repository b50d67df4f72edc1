#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

// Conversions shared by the bank blocks. Every value that reaches them may come
// from a file, so none of them has undefined behaviour for NaN, infinities or
// numbers outside the target range.

// Truncates towards zero into 32 bits; NaN gives 0 and the ends saturate.
inline int32_t CorvelTrunc(double x) {
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}

// Rounds half away from zero into 32 bits, with the guards of CorvelTrunc.
inline int32_t CorvelRoundHalfAway(double x) { return CorvelTrunc(x < 0 ? x - 0.5 : x + 0.5); }

// A stored fraction as whole percent. Fractions set in whole percent
// (k × 0.01) land a hair below k × 100; truncating would lose one percent at
// every save, so the nearest whole number is taken.
inline int32_t CorvelPercent(double fraction) { return CorvelRoundHalfAway(fraction * 100.0); }

inline int32_t CorvelClampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Limits to lo..hi; NaN gives lo.
inline float CorvelClampFloat(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

// The low byte of an integer, as the signed value the setters take.
inline int32_t CorvelLowByte(int32_t v) { return static_cast<int8_t>(static_cast<uint8_t>(v & 0xFF)); }
inline int32_t CorvelLowByteUnsigned(int32_t v) { return v & 0xFF; }

// Pan 0..1 to the signed code -64..+63 and back (0.0 -> -64, 0.5 -> 0, 1.0 -> +63).
inline int32_t CorvelEncodePan(float pan) {
  const double x = static_cast<double>(pan) - 0.5;
  const int32_t code = x >= 0 ? CorvelTrunc(x * 63.0 * 2.0 + 0.5) : CorvelTrunc(x * 64.0 * 2.0 - 0.5);
  return CorvelClampInt(code, -64, 63);
}
inline float CorvelDecodePan(int32_t code) {
  const int32_t c = CorvelClampInt(code, -64, 63);
  return c < 0 ? static_cast<float>(c / 64.0 * 0.5 + 0.5) : static_cast<float>(c / 63.0 * 0.5 + 0.5);
}
// Two pans combined: codes added and limited, then decoded.
inline float CorvelCombinePans(float a, float b) {
  return CorvelDecodePan(CorvelClampInt(CorvelEncodePan(a) + CorvelEncodePan(b), -64, 63));
}

// dB <-> linear gain.
inline float CorvelGainFromDb(double db) { return static_cast<float>(std::pow(10.0, db * 0.05)); }
inline double CorvelDbFromGain(double gain) { return 20.0 * std::log10(gain); }

// The tables that map a stored 0..1 value onto seconds or hertz in equal steps.
struct CorvelValueTable {
  const double* entries;
  int32_t count;
};
const CorvelValueTable& CorvelGlideTable();    // 128 entries, seconds
const CorvelValueTable& CorvelDelayTable();    // 128 entries, seconds
const CorvelValueTable& CorvelRateTable();     // 128 entries, hertz
const CorvelValueTable& CorvelSegmentTable();  // 256 entries, seconds per full-scale change

// Stored value u to the table's unit, interpolating between neighbours; values
// below the first step (and NaN) give the first entry, at or past the last
// step the last.
double CorvelTableToValue(const CorvelValueTable& table, double u);
// The inverse: the stored value for x. Past the last entry (and NaN) gives
// 1.0; below the first entry the result is negative.
float CorvelValueFromTable(const CorvelValueTable& table, double x);

// Copies a UTF-8 field of exactly `bytes` bytes (terminated or not) into a
// zeroed UTF-16 field of `capacity` characters. Bytes that are not UTF-8 are
// taken as 8-bit characters, so an old name never comes out empty.
void CorvelNarrowFieldToWide(char16_t* field, uint32_t capacity, const uint8_t* bytes, uint32_t byteCount);
// Converts at most `maxChars` characters of a UTF-16 name (ending at its first
// null) into a zeroed UTF-8 field of `bytes` bytes, cutting at a character
// boundary. With `terminated` the last byte always stays 0.
void CorvelWideToNarrowField(uint8_t* field, uint32_t bytes, const char16_t* name, uint32_t maxChars,
                             bool terminated);
