/*
 * Stores a value window with a fade at either edge, reads and writes it as a tagged chunk, and
 * edits it through accessors that limit the new value and then call FitFades. The controller
 * variant reuses the four range bytes and appends its source code.
 */
#include "model/CorvelTrapWin.h"

#include "model/CorvelModelMath.h"
#include "platform/CorvelChunk.h"

namespace {
// Works on the low byte alone, so 300 counts as 44.
int32_t ByteFromSetter(int32_t value) {
  const int32_t v = CorvelLowByte(value);
  return v < 0 ? 0 : v;
}
}  // namespace

CCorvelTrapWin::CCorvelTrapWin(CCorvelStream* stream) {
  CCorvelTagReader reader(stream, kTag);
  if (!reader.IsValid()) return;
  uint32_t version = 0;
  stream->ReadNumber(version);
  ReadBytes(stream);
}

void CCorvelTrapWin::ReadBytes(CCorvelStream* stream) {
  stream->ReadNumber(low);
  stream->ReadNumber(lowFade);
  stream->ReadNumber(highFade);
  stream->ReadNumber(high);
}

void CCorvelTrapWin::WriteBytes(CCorvelStream* stream) const {
  stream->WriteNumber(low);
  stream->WriteNumber(lowFade);
  stream->WriteNumber(highFade);
  stream->WriteNumber(high);
}

void CCorvelTrapWin::Write(CCorvelStream* stream, CorvelTag) const {
  CCorvelTagWriter writer(stream, kTag);
  stream->WriteNumber<uint32_t>(1);
  WriteBytes(stream);
}

void CCorvelTrapWin::FitFades() {
  const int32_t lo = low, hi = high;
  // Each fade is cut on its own: in 20..60 a fade of 50 becomes 40, and two fades may still
  // overlap. Needs low <= high, or the width turns negative.
  if (hi - highFade < lo) highFade = static_cast<int8_t>(hi - lo);
  if (lo + lowFade > hi) lowFade = static_cast<int8_t>(hi - lo);
}

void CCorvelTrapWin::LowParam(int32_t& value, int32_t mode) {
  if (mode == 0) {
    value = low;
  } else if (mode == 1) {
    const int32_t v = ByteFromSetter(value);
    // The edge stops at its opposite rather than pushing it: with high at 60, setting 80 gives 60.
    low = static_cast<int8_t>(v < high ? v : high);
    FitFades();
  }
}

void CCorvelTrapWin::LowFadeParam(int32_t& value, int32_t mode) {
  if (mode == 0) {
    value = lowFade;
  } else if (mode == 1) {
    lowFade = static_cast<int8_t>(ByteFromSetter(value));
    FitFades();
  }
}

void CCorvelTrapWin::HighParam(int32_t& value, int32_t mode) {
  if (mode == 0) {
    value = high;
  } else if (mode == 1) {
    const int32_t v = ByteFromSetter(value);
    high = static_cast<int8_t>(v > low ? v : low);
    FitFades();
  }
}

void CCorvelTrapWin::HighFadeParam(int32_t& value, int32_t mode) {
  if (mode == 0) {
    value = highFade;
  } else if (mode == 1) {
    highFade = static_cast<int8_t>(ByteFromSetter(value));
    FitFades();
  }
}

void CCorvelTrapWin::Intersect(const CCorvelTrapWin& other) {
  if (IsFull()) {
    CopyRangeFrom(other);
    return;
  }
  const int32_t lo = low > other.low ? low : other.low;
  const int32_t hi = high < other.high ? high : other.high;
  // Windows without overlap leave this one unchanged.
  if (lo > hi) return;
  low = static_cast<int8_t>(lo);
  high = static_cast<int8_t>(hi);
  // Fades that cross share the width equally: 40..60 with fades 15 and 10 compares 55 to 50 and
  // gives both 10.
  if (low + lowFade > high - highFade) {
    lowFade = static_cast<int8_t>((hi - lo) / 2);
    highFade = static_cast<int8_t>((hi - lo) / 2);
  }
}

CCorvelCCTrapWin::CCorvelCCTrapWin(CCorvelStream* stream) {
  CCorvelTagReader reader(stream, kTag);
  if (!reader.IsValid()) return;
  uint32_t version = 0;
  stream->ReadNumber(version);
  ReadBytes(stream);
  // Follows the range bytes, the order Write uses; a wrong tag has already returned and leaves
  // controller at 0.
  stream->ReadNumber(controller);
}

void CCorvelCCTrapWin::Write(CCorvelStream* stream, CorvelTag) const {
  CCorvelTagWriter writer(stream, kTag);
  stream->WriteNumber<uint32_t>(1);
  WriteBytes(stream);
  stream->WriteNumber(controller);
}
