#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The value every parameter of a bank object is read and written through, and
// what edit commands keep as old and new value. A plain record copied by value;
// the clipboard stores it as these 16 bytes (kind, 4 unused bytes, payload).
enum CorvelValueKind : int32_t {
  kCorvelValueNone = 0,
  kCorvelValueFloat = 1,
  kCorvelValueInt = 2,
  kCorvelValueBool = 3,
  kCorvelValueDouble = 4,
};

struct CorvelValue {
  int32_t kind = kCorvelValueNone;
  uint32_t unused = 0;
  alignas(8) uint8_t payload[8] = {};

  static CorvelValue None() { return CorvelValue{}; }
  static CorvelValue Float(float f);
  static CorvelValue Int(int32_t i);
  static CorvelValue Bool(bool b) { return Byte(b ? 1 : 0); }
  // A boolean whose byte is kept as it is (any non-zero byte reads as true).
  static CorvelValue Byte(uint8_t b);
  static CorvelValue Double(double d);

  // Conversions. A kind this record does not know reads its payload as the
  // requested type for AsInt, AsDouble and AsBool, and as 0 for AsFloat.
  float AsFloat() const;
  int32_t AsInt() const;
  double AsDouble() const;
  uint8_t AsBool() const;

  // Arithmetic keeps the kind of the left operand (this).
  CorvelValue Add(const CorvelValue& other) const;
  CorvelValue Subtract(const CorvelValue& other) const;
  CorvelValue Not() const;

  // The payload as stored, whatever the kind.
  float RawFloat() const { return Raw<float>(); }
  int32_t RawInt() const { return Raw<int32_t>(); }
  double RawDouble() const { return Raw<double>(); }
  uint8_t RawByte() const { return payload[0]; }

  // Same kind and same meaningful payload bytes.
  friend bool operator==(const CorvelValue& a, const CorvelValue& b);

 private:
  template <typename T>
  T Raw() const {
    T v;
    std::memcpy(&v, payload, sizeof v);
    return v;
  }
};

static_assert(sizeof(CorvelValue) == 16, "CorvelValue is stored as 16 bytes");
static_assert(std::is_standard_layout_v<CorvelValue> && std::is_trivially_copyable_v<CorvelValue>);
static_assert(offsetof(CorvelValue, payload) == 8);

// Maps a signed byte -64..+63 onto 0..1 (-64 -> 0, 0 -> 0.5, +63 -> 1): a
// multisetup part's pan as the engine wants it.
float BipolarByteToUnit(int32_t x);
