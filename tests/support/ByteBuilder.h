#pragma once
// Builds expected file bytes by hand, field by field, in either byte order,
// so that a writer's output can be compared with a layout written out
// independently of the code under test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace bytes_test {

class ByteBuilder {
 public:
  explicit ByteBuilder(bool littleEndian = false) : little_(littleEndian) {}

  ByteBuilder& U8(uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  ByteBuilder& U16(uint32_t v) { return little_ ? U8(v).U8(v >> 8) : U8(v >> 8).U8(v); }
  ByteBuilder& U32(uint32_t v) { return little_ ? U16(v).U16(v >> 16) : U16(v >> 16).U16(v); }
  ByteBuilder& U64(uint64_t v) {
    const auto lo = static_cast<uint32_t>(v), hi = static_cast<uint32_t>(v >> 32);
    return little_ ? U32(lo).U32(hi) : U32(hi).U32(lo);
  }
  ByteBuilder& F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return U32(v);
  }
  ByteBuilder& F64(double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    return U64(v);
  }
  ByteBuilder& Tag(const char (&t)[5]) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(t[i]));
    return *this;
  }
  ByteBuilder& Raw(const std::vector<uint8_t>& b) {
    out.insert(out.end(), b.begin(), b.end());
    return *this;
  }
  ByteBuilder& Zeros(size_t n) {
    out.insert(out.end(), n, 0);
    return *this;
  }
  ByteBuilder& Fill(size_t n, uint8_t v) {
    out.insert(out.end(), n, v);
    return *this;
  }
  // A text in a field of `chars` UTF-16 units, zero-filled, in the given order.
  ByteBuilder& Utf16(const std::u16string& text, size_t chars, bool littleEndian) {
    for (size_t i = 0; i < chars; ++i) {
      const uint32_t c = i < text.size() ? text[i] : 0;
      if (littleEndian)
        U8(c).U8(c >> 8);
      else
        U8(c >> 8).U8(c);
    }
    return *this;
  }
  // A chunk: tag, 32-bit body length in this builder's order, body.
  ByteBuilder& Chunk(const char (&t)[5], const ByteBuilder& body) {
    Tag(t);
    U32(static_cast<uint32_t>(body.out.size()));
    return Raw(body.out);
  }
  // A LIST chunk whose body starts with its type.
  ByteBuilder& List(const char (&type)[5], const ByteBuilder& members) {
    ByteBuilder body(little_);
    body.Tag(type).Raw(members.out);
    return Chunk("LIST", body);
  }
  ByteBuilder New() const { return ByteBuilder(little_); }
  size_t Size() const { return out.size(); }

  std::vector<uint8_t> out;

 private:
  bool little_;
};

// Compares two byte strings and names the first offset where they part.
inline ::testing::AssertionResult SameBytes(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected) {
  const size_t n = actual.size() < expected.size() ? actual.size() : expected.size();
  for (size_t i = 0; i < n; ++i)
    if (actual[i] != expected[i])
      return ::testing::AssertionFailure() << "first difference at offset " << i << ": written "
                                           << static_cast<int>(actual[i]) << ", expected "
                                           << static_cast<int>(expected[i]) << " (sizes " << actual.size() << " and "
                                           << expected.size() << ")";
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure() << "sizes differ: written " << actual.size() << ", expected "
                                         << expected.size();
  return ::testing::AssertionSuccess();
}

}  // namespace bytes_test
