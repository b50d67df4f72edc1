#pragma once
#include <algorithm>
#include <cstdint>

#include "platform/CorvelStream.h"
#include "platform/CorvelTypes.h"

// Opens an outer chunk (RIFF with WAVE, FORM with AIFF) at the stream's
// position, in the byte order already set: false with status 2 unless both
// tags are the expected ones. end is where its chunks stop: the declared size,
// held to the stream's.
inline bool CvOpenOuterChunk(CCorvelStream* s, CorvelTag outer, CorvelTag form, int64_t& end) {
  const int64_t start = s->Tell();
  CorvelTag tag = 0;
  uint32_t size = 0;
  if (!s->ReadTag(tag) || tag != outer || !s->ReadNumber(size) || !s->ReadTag(tag) || tag != form) {
    s->SetStatus(kCorvelNotABank);
    return false;
  }
  end = std::min<int64_t>(start + 8 + static_cast<int64_t>(size), s->GetSize());
  return true;
}

// A tag whose bytes are not all printable (compared as signed bytes) ends a chunk walk.
inline bool CvTagIsPrintable(CorvelTag tag) {
  for (int shift = 24; shift >= 0; shift -= 8)
    if (static_cast<int8_t>(tag >> shift) < 0x20) return false;
  return true;
}
