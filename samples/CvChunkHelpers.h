#pragma once
#include <cstdint>

#include "platform/CorvelStream.h"

// Writes n zero bytes (placeholders and padding).
inline void CvWriteZeros(CCorvelStream* stream, uint32_t n) {
  static const uint8_t kZeros[64] = {};
  while (n > 0) {
    const uint32_t k = n < sizeof kZeros ? n : static_cast<uint32_t>(sizeof kZeros);
    stream->Write(kZeros, k);
    n -= k;
  }
}

// A tag whose bytes are not all printable (compared as signed bytes) ends a chunk walk.
inline bool CvTagIsPrintable(CorvelTag tag) {
  for (int shift = 24; shift >= 0; shift -= 8)
    if (static_cast<int8_t>(tag >> shift) < 0x20) return false;
  return true;
}
