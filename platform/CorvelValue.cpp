/*
 * Stores a float, int, boolean byte or double in one tagged record and converts, combines and
 * compares such records. The factories fill the payload through Make, and the As methods choose
 * the raw read that matches the kind. Add and Subtract both go through Combine, where the left
 * operand's kind decides the arithmetic and the kind of the result. Conversions to int saturate,
 * while int sums wrap.
 */
#include "platform/CorvelValue.h"

#include <cmath>
#include <limits>

namespace {

template <typename T>
CorvelValue Make(int32_t kind, T v) {
  // The payload starts zeroed, so the bytes past a shorter value are the same in each record,
  // which matters because all 16 bytes can be stored.
  CorvelValue r;
  r.kind = kind;
  std::memcpy(r.payload, &v, sizeof v);
  return r;
}

// Towards zero, saturating: NaN and out-of-range values must not become
// undefined behaviour when a parameter arrives from a file or a control.
int32_t Truncate(double d) {
  // NaN is tested first because it fails both range comparisons and would reach the cast. In
  // range, -2.9 gives -2; 3e9 saturates to 2147483647.
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(d);
}

int32_t WrapAdd(int32_t a, int32_t b, bool subtract) {
  // Signed overflow is undefined, so the sum is made unsigned and wraps: 2147483647 + 1 gives
  // -2147483648.
  const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  return static_cast<int32_t>(subtract ? ua - ub : ua + ub);
}

// The right operand's contribution to left-float arithmetic.
float RightAsFloat(const CorvelValue& v) {
  switch (v.kind) {
    case kCorvelValueFloat: return v.RawFloat();
    case kCorvelValueInt: return static_cast<float>(v.RawInt());
    case kCorvelValueBool: return static_cast<float>(v.RawByte());
    case kCorvelValueDouble: return static_cast<float>(v.RawDouble());
    default: return 0.0f;
  }
}

// Tests the whole number, not its first byte: an int of 256 has a zero low byte but still counts
// as true.
bool RightNonZero(const CorvelValue& v) {
  switch (v.kind) {
    case kCorvelValueFloat: return v.RawFloat() != 0.0f;
    case kCorvelValueInt: return v.RawInt() != 0;
    case kCorvelValueDouble: return v.RawDouble() != 0.0;
    default: return v.RawByte() != 0;
  }
}

CorvelValue Combine(const CorvelValue& left, const CorvelValue& right, bool subtract) {
  switch (left.kind) {
    case kCorvelValueFloat: {
      const float r = RightAsFloat(right);
      return CorvelValue::Float(subtract ? left.RawFloat() - r : left.RawFloat() + r);
    }
    case kCorvelValueInt:
      // AsInt already truncates floats and doubles and reads other kinds' payload.
      return CorvelValue::Int(WrapAdd(left.RawInt(), right.AsInt(), subtract));
    case kCorvelValueBool: {
      // For booleans adding is OR and subtracting is AND NOT: 1 + 1 stays 1, and 1 - 1 gives 0. A
      // right operand of no known kind contributes its raw first byte.
      const uint8_t b = left.RawByte();
      if (right.kind == kCorvelValueBool || right.kind < kCorvelValueFloat || right.kind > kCorvelValueDouble) {
        const uint8_t r = right.RawByte();
        return CorvelValue::Byte(subtract ? static_cast<uint8_t>(b & (r == 0 ? 1 : 0)) : static_cast<uint8_t>(b | r));
      }
      const uint8_t nz = RightNonZero(right) ? 1 : 0;
      return CorvelValue::Byte(subtract ? static_cast<uint8_t>(b & (nz ^ 1)) : static_cast<uint8_t>(b | nz));
    }
    case kCorvelValueDouble: {
      const double r = right.AsDouble();
      return CorvelValue::Double(subtract ? left.RawDouble() - r : left.RawDouble() + r);
    }
    default:
      // A left operand of kind None or an unknown kind comes back unchanged, whatever the right
      // one holds.
      return left;
  }
}

}  // namespace

CorvelValue CorvelValue::Float(float f) { return Make(kCorvelValueFloat, f); }
CorvelValue CorvelValue::Int(int32_t i) { return Make(kCorvelValueInt, i); }
CorvelValue CorvelValue::Byte(uint8_t b) { return Make(kCorvelValueBool, b); }
CorvelValue CorvelValue::Double(double d) { return Make(kCorvelValueDouble, d); }

float CorvelValue::AsFloat() const {
  switch (kind) {
    case kCorvelValueFloat: return RawFloat();
    case kCorvelValueInt: return static_cast<float>(RawInt());
    case kCorvelValueBool: return static_cast<float>(RawByte());
    case kCorvelValueDouble: return static_cast<float>(RawDouble());
    default: return 0.0f;
  }
}

int32_t CorvelValue::AsInt() const {
  switch (kind) {
    case kCorvelValueFloat: return Truncate(RawFloat());
    case kCorvelValueBool: return RawByte();
    case kCorvelValueDouble: return Truncate(RawDouble());
    default: return RawInt();
  }
}

double CorvelValue::AsDouble() const {
  switch (kind) {
    case kCorvelValueFloat: return RawFloat();
    case kCorvelValueInt: return RawInt();
    case kCorvelValueBool: return RawByte();
    default: return RawDouble();
  }
}

uint8_t CorvelValue::AsBool() const {
  switch (kind) {
    case kCorvelValueFloat: return RawFloat() != 0.0f ? 1 : 0;
    case kCorvelValueInt: return RawInt() != 0 ? 1 : 0;
    case kCorvelValueDouble: return RawDouble() != 0.0 ? 1 : 0;
    // The byte is not reduced to 0 or 1: Byte(5) returns 5, so callers should test against zero.
    default: return RawByte();
  }
}

CorvelValue CorvelValue::Add(const CorvelValue& other) const { return Combine(*this, other, false); }
CorvelValue CorvelValue::Subtract(const CorvelValue& other) const { return Combine(*this, other, true); }

CorvelValue CorvelValue::Not() const {
  switch (kind) {
    case kCorvelValueFloat: return Float(RawFloat() == 0.0f ? 1.0f : 0.0f);
    case kCorvelValueInt: return Int(RawInt() == 0 ? 1 : 0);
    case kCorvelValueBool: return Byte(RawByte() == 0 ? 1 : 0);
    case kCorvelValueDouble: return Double(RawDouble() == 0.0 ? 1.0 : 0.0);
    // The result keeps the operand's kind, but an unknown kind becomes None.
    default: return None();
  }
}

// Compares bits, not numbers: 0.0 and -0.0 differ, and a NaN equals one with the same bits. Int 1
// and Float 1.0 differ by kind.
bool operator==(const CorvelValue& a, const CorvelValue& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case kCorvelValueFloat:
    case kCorvelValueInt: return std::memcmp(a.payload, b.payload, 4) == 0;
    case kCorvelValueBool: return a.payload[0] == b.payload[0];
    default: return std::memcmp(a.payload, b.payload, 8) == 0;
  }
}

float BipolarByteToUnit(int32_t x) {
  // The two sides have different divisors so that both ends land exactly: -32 gives -0.5 and then
  // 0.25, and 63 gives 1. Nothing is clamped, so 127 gives about 1.51.
  const float q = x < 0 ? static_cast<float>(x) / 64.0f : static_cast<float>(x) / 63.0f;
  return q * 0.5f + 0.5f;
}
