#pragma once
// Shared helpers of the bank-model tests: memory streams, hand-made chunks
// and the truncation / corruption driver for chunk readers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/CorvelHandle.h"
#include "platform/CorvelMemoryStream.h"
#include "platform/CorvelPlatform.h"
#include "platform/CorvelTypes.h"

namespace model_test {

using Bytes = std::vector<uint8_t>;

inline std::unique_ptr<CCorvelMemoryStream> NewWriter() {
  return std::make_unique<CCorvelMemoryStream>(new CCorvelPtrHandle(uint32_t{0}, uint32_t{256}), true);
}

inline Bytes Contents(CCorvelMemoryStream& s) {
  const uint8_t* d = s.GetData();
  return d ? Bytes(d, d + s.GetSize()) : Bytes();
}

// Runs `write` on a fresh big-endian stream and returns what it wrote.
inline Bytes Written(const std::function<void(CCorvelStream*)>& write) {
  auto s = NewWriter();
  write(s.get());
  EXPECT_EQ(s->GetStatus(), 0);
  return Contents(*s);
}

// A read-only big-endian stream over a copy of the bytes.
class Reader {
 public:
  explicit Reader(Bytes bytes) : bytes_(std::move(bytes)), stream_(bytes_.data(), static_cast<uint32_t>(bytes_.size())) {}
  CCorvelMemoryStream* operator->() { return &stream_; }
  CCorvelStream* get() { return &stream_; }

 private:
  Bytes bytes_;
  CCorvelMemoryStream stream_;
};

// Builds big-endian bodies by hand; Chunk() nests with the size filled in.
class Build {
 public:
  Build& U8(uint32_t v) { out.push_back(static_cast<uint8_t>(v)); return *this; }
  Build& U16(uint32_t v) { U8(v >> 8); return U8(v); }
  Build& U32(uint32_t v) { U16(v >> 16); return U16(v); }
  Build& F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return U32(v);
  }
  Build& Tag(const char (&t)[5]) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(t[i]));
    return *this;
  }
  Build& Raw(const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); return *this; }
  Build& Zeros(size_t n) { out.insert(out.end(), n, 0); return *this; }
  Build& Chunk(const char (&t)[5], const Build& body) {
    Tag(t);
    U32(static_cast<uint32_t>(body.out.size()));
    return Raw(body.out);
  }
  Build& List(const char (&type)[5], const Build& members) {
    Build body;
    body.Tag(type).Raw(members.out);
    return Chunk("LIST", body);
  }
  Bytes out;
};

// Feeds a reader every truncation of a valid body and a set of randomly
// corrupted copies. The reader must come back with the stream's position
// inside the data; the sanitizer build catches any read out of bounds. For a
// cut inside the bytes the reader needs, `expectStatus` asks for a status.
inline void Torture(const Bytes& valid, const std::function<void(CCorvelStream*)>& read, size_t minimumForOk = 0,
                    int corruptions = 300) {
  for (size_t cut = 0; cut < valid.size(); ++cut) {
    Bytes part(valid.begin(), valid.begin() + static_cast<long>(cut));
    Reader r(part);
    read(r.get());
    EXPECT_LE(r->Tell(), static_cast<int64_t>(part.size())) << "cut at " << cut;
    if (cut < minimumForOk) {
      EXPECT_NE(r->GetStatus(), 0) << "cut at " << cut;
    }
  }
  std::mt19937 rng(1234);
  for (int i = 0; i < corruptions; ++i) {
    Bytes bad = valid;
    const int flips = 1 + static_cast<int>(rng() % 8);
    for (int f = 0; f < flips && !bad.empty(); ++f) bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
    Reader r(bad);
    read(r.get());
    EXPECT_LE(r->Tell(), static_cast<int64_t>(bad.size()));
  }
}

}  // namespace model_test
