/*
 * Pins down CorvelValue, a kind with an 8-byte payload: conversions, addition and subtraction,
 * logical not, and the exact bytes in memory. Values come from the named factories or, for kinds
 * outside them, from Raw. In arithmetic the left operand decides the kind of the result, and the
 * right one is converted to suit it. The last test checks BipolarByteToUnit, which does not use
 * CorvelValue.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/CorvelValue.h"

namespace {

// Taking the array by reference fixes its length at 8 when compiling, so memcpy cannot read past a
// shorter one.
CorvelValue Raw(int32_t kind, const uint8_t (&bytes)[8]) {
  CorvelValue v;
  v.kind = kind;
  std::memcpy(v.payload, bytes, 8);
  return v;
}

TEST(CorvelValue, ConversionsByKind) {
  const uint8_t intSeven[8] = {7, 0, 0, 0, 0, 0, 0, 0};
  const CorvelValue none = Raw(0, intSeven);
  EXPECT_EQ(none.AsFloat(), 0.0f);  // unknown kinds read 0 as a float...
  EXPECT_EQ(none.AsInt(), 7);       // ...but their payload as an integer
  EXPECT_EQ(none.AsBool(), 7);

  // Fractions are cut off toward zero; rounding down would give -3.
  EXPECT_EQ(CorvelValue::Float(-2.9f).AsInt(), -2);
  EXPECT_EQ(CorvelValue::Double(2.9).AsInt(), 2);
  EXPECT_EQ(CorvelValue::Int(-3).AsFloat(), -3.0f);
  // A byte comes back as it is, not reduced to 1. A float is compared with zero instead: 0.25
  // gives 1, though as an integer it would be 0.
  EXPECT_EQ(CorvelValue::Byte(5).AsBool(), 5);
  EXPECT_EQ(CorvelValue::Byte(5).AsInt(), 5);
  EXPECT_EQ(CorvelValue::Float(0.25f).AsBool(), 1);
  EXPECT_EQ(CorvelValue::Double(0.0).AsBool(), 0);
  EXPECT_DOUBLE_EQ(CorvelValue::Float(0.1f).AsDouble(), static_cast<double>(0.1f));
}

// A plain C++ cast is undefined for these inputs, so the conversion has to handle them first: NaN
// gives 0, the rest the nearest limit.
TEST(CorvelValue, IntegerOfOutOfRangeOrNanIsSaturated) {
  EXPECT_EQ(CorvelValue::Float(std::nanf("")).AsInt(), 0);
  EXPECT_EQ(CorvelValue::Double(1e300).AsInt(), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(CorvelValue::Float(-1e20f).AsInt(), std::numeric_limits<int32_t>::min());
}

struct ArithCase {
  const char* name;
  CorvelValue left, right;
  bool subtract;
  CorvelValue expected;
};

TEST(CorvelValue, ArithmeticKeepsLeftKind) {
  const uint8_t byteTwo[8] = {2, 0, 0, 0, 0, 0, 0, 0};
  const CorvelValue other = Raw(9, byteTwo);
  // The first row shows that the right side is converted before the arithmetic: 2.7 becomes 2, and
  // 5 - 2 is 3. Subtracting first would give 2.3 and then 2. The wrapping row cannot rest on
  // signed overflow, which is undefined in C++.
  const ArithCase cases[] = {
      {"int - float truncates", CorvelValue::Int(5), CorvelValue::Float(2.7f), true, CorvelValue::Int(3)},
      {"float + int", CorvelValue::Float(1.5f), CorvelValue::Int(2), false, CorvelValue::Float(3.5f)},
      {"double + bool", CorvelValue::Double(1.0), CorvelValue::Bool(true), false, CorvelValue::Double(2.0)},
      {"bool - bool", CorvelValue::Bool(true), CorvelValue::Bool(true), true, CorvelValue::Bool(false)},
      {"bool + int", CorvelValue::Bool(false), CorvelValue::Int(7), false, CorvelValue::Bool(true)},
      {"bool - zero float", CorvelValue::Bool(true), CorvelValue::Float(0.0f), true, CorvelValue::Bool(true)},
      {"bool + bool is bitwise", CorvelValue::Byte(1), CorvelValue::Byte(2), false, CorvelValue::Byte(3)},
      {"bool + other kind", CorvelValue::Byte(1), other, false, CorvelValue::Byte(3)},
      {"float + other is +0", CorvelValue::Float(1.0f), other, false, CorvelValue::Float(1.0f)},
      {"int + other reads payload", CorvelValue::Int(1), other, false, CorvelValue::Int(3)},
      {"int - double", CorvelValue::Int(10), CorvelValue::Double(-2.5), true, CorvelValue::Int(12)},
      {"int wraps", CorvelValue::Int(std::numeric_limits<int32_t>::max()), CorvelValue::Int(1), false,
       CorvelValue::Int(std::numeric_limits<int32_t>::min())},
      {"double - float", CorvelValue::Double(1.0), CorvelValue::Float(0.5f), true, CorvelValue::Double(0.5)},
      {"unknown left unchanged", other, CorvelValue::Int(4), false, other},
  };
  for (const auto& c : cases) {
    const CorvelValue r = c.subtract ? c.left.Subtract(c.right) : c.left.Add(c.right);
    EXPECT_EQ(r.kind, c.expected.kind) << c.name;
    EXPECT_TRUE(r == c.expected) << c.name << ": got " << r.AsDouble();
  }
}

TEST(CorvelValue, FloatArithmeticIsSinglePrecision) {
  // 2^24 + 1 is not a float: the sum must round as single precision does.
  const CorvelValue r = CorvelValue::Float(16777216.0f).Add(CorvelValue::Int(1));
  // From 2^24 upward floats are 2 apart, so 16777217 lies midway and goes to the even neighbour,
  // 16777216.
  EXPECT_EQ(r.RawFloat(), 16777216.0f);
}

TEST(CorvelValue, Not) {
  // Negative zero equals zero, so its negation is 1.
  EXPECT_EQ(CorvelValue::Float(-0.0f).Not().RawFloat(), 1.0f);
  EXPECT_EQ(CorvelValue::Float(3.0f).Not().RawFloat(), 0.0f);
  EXPECT_EQ(CorvelValue::Int(3).Not().RawInt(), 0);
  EXPECT_EQ(CorvelValue::Int(0).Not().RawInt(), 1);
  // The negation is logical: flipping the bits of 4 would give 251.
  EXPECT_EQ(CorvelValue::Byte(4).Not().RawByte(), 0);
  EXPECT_EQ(CorvelValue::Double(0.0).Not().RawDouble(), 1.0);
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const CorvelValue n = Raw(6, bytes).Not();
  // An unknown kind is reset to none with a zero payload, whereas Add returned such a value
  // unchanged.
  EXPECT_EQ(n.kind, kCorvelValueNone);
  EXPECT_EQ(n.RawDouble(), 0.0);
}

TEST(CorvelValue, ClipboardLayout) {
  const CorvelValue v = CorvelValue::Double(1.0);
  uint8_t bytes[16];
  std::memcpy(bytes, &v, 16);
  // The kind fills bytes 0 to 3 and the payload starts at 8, lowest byte first: 1.0 is
  // 0x3FF0000000000000. Bytes 4 to 7 are compared too, so they must be zero.
  const uint8_t expected[16] = {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
  EXPECT_EQ(std::memcmp(bytes, expected, 16), 0);
}

TEST(BipolarByteToUnit, MapsSignedRangeOntoUnit) {
  // The two halves differ in length: -32 gives 32/128 = 0.25, but by the same rule 63 would give
  // 127/128, so the top needs its own treatment to reach 1.
  const struct { int32_t x; float y; } cases[] = {{-64, 0.0f}, {-32, 0.25f}, {0, 0.5f}, {63, 1.0f}};
  for (auto c : cases) EXPECT_FLOAT_EQ(BipolarByteToUnit(c.x), c.y) << c.x;
}

}  // namespace
