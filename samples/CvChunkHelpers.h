#pragma once
#include <cstdint>

#include "platform/CorvelStream.h"

// A tag whose bytes are not all printable (compared as signed bytes) ends a chunk walk.
inline bool CvTagIsPrintable(CorvelTag tag) {
  for (int shift = 24; shift >= 0; shift -= 8)
    if (static_cast<int8_t>(tag >> shift) < 0x20) return false;
  return true;
}
