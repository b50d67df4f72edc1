#pragma once
#include <cstdint>
#include <cstring>

// Status codes of bank, sample and stream operations. A stream's sticky status
// and a thrown CorvelErrorCode carry the same values; 0 and 7 are success.
enum CorvelErrorCode : int32_t {
  kCorvelOk = 0,
  kCorvelNoFile = 1,
  kCorvelNotABank = 2,       // not a bank, wrong mode, unreadable
  kCorvelNoObject = 3,
  kCorvelNoStream = 4,       // no stream, or a read or write failed
  kCorvelCannotWrite = 5,
  kCorvelCannotOpen = 6,     // cannot open, size unknown, bad tag
  kCorvelWarnings = 7,       // success with warnings
  kCorvelNoMemory = 8,
  kCorvelCancelled = 9,
};

inline bool CorvelSucceeded(int32_t status) { return status == kCorvelOk || status == kCorvelWarnings; }

// A four-character tag held with its first letter in the most significant byte,
// so that 'FORM' compares as a number; on disk it is always the letters in order.
using CorvelTag = uint32_t;

constexpr CorvelTag CorvelMakeTag(const char (&s)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

inline void CorvelTagToBytes(CorvelTag tag, uint8_t out[4]) {
  out[0] = static_cast<uint8_t>(tag >> 24);
  out[1] = static_cast<uint8_t>(tag >> 16);
  out[2] = static_cast<uint8_t>(tag >> 8);
  out[3] = static_cast<uint8_t>(tag);
}

inline CorvelTag CorvelTagFromBytes(const uint8_t in[4]) {
  return (static_cast<uint32_t>(in[0]) << 24) | (static_cast<uint32_t>(in[1]) << 16) |
         (static_cast<uint32_t>(in[2]) << 8) | static_cast<uint32_t>(in[3]);
}

// A 16-byte identity (GUID in its binary form): effect types, sample sets.
struct CorvelGuid {
  uint8_t bytes[16] = {};
  bool IsZero() const {
    for (uint8_t b : bytes)
      if (b) return false;
    return true;
  }
  friend bool operator==(const CorvelGuid& a, const CorvelGuid& b) {
    return std::memcmp(a.bytes, b.bytes, 16) == 0;
  }
};
