#pragma once
#include <cstdint>

#include "platform/CorvelTypes.h"

class CCorvelStream;

// A key, velocity or controller range with fades, 0..127. A fade is a width
// measured inward from its edge. The accessors keep low <= high and both fades
// within high - low; a window read from a file is kept as stored, so that its
// bytes survive a round trip, and users of its values limit them themselves.
class CCorvelTrapWin {
 public:
  static constexpr CorvelTag kTag = CorvelMakeTag("KTW ");

  CCorvelTrapWin() = default;
  CCorvelTrapWin(int8_t lowValue, int8_t lowFadeValue, int8_t highFadeValue, int8_t highValue)
      : low(lowValue), lowFade(lowFadeValue), highFade(highFadeValue), high(highValue) {}
  // Reads one "KTW " chunk; a wrong tag keeps the full window and sets status 6.
  explicit CCorvelTrapWin(CCorvelStream* stream);
  virtual ~CCorvelTrapWin() = default;
  CCorvelTrapWin(const CCorvelTrapWin&) = default;
  CCorvelTrapWin& operator=(const CCorvelTrapWin&) = default;

  virtual void Write(CCorvelStream* stream, CorvelTag tag = 0) const;

  // Parameter accessors: mode 0 writes the field into value, mode 1 sets it
  // from value's low byte (negative becomes 0) and restores the invariants.
  void LowParam(int32_t& value, int32_t mode);
  void LowFadeParam(int32_t& value, int32_t mode);
  void HighParam(int32_t& value, int32_t mode);
  void HighFadeParam(int32_t& value, int32_t mode);

  bool IsFull() const { return low == 0 && lowFade == 0 && highFade == 0 && high == 127; }
  void SetFull() { *this = CCorvelTrapWin(); }
  void CopyRangeFrom(const CCorvelTrapWin& other) {
    low = other.low;
    lowFade = other.lowFade;
    highFade = other.highFade;
    high = other.high;
  }
  // Fades that overshoot the range are cut to the range's width.
  void FitFades();
  // Narrows the window to its overlap with another (a full window becomes a copy).
  void Intersect(const CCorvelTrapWin& other);

  int8_t low = 0;
  int8_t lowFade = 0;
  int8_t highFade = 0;
  int8_t high = 127;

 protected:
  // The four bounds in their stored order.
  void ReadBytes(CCorvelStream* stream);
  void WriteBytes(CCorvelStream* stream) const;
};

// A trigger window over the value of a modulation source; the controller
// holds a cord source code, not a MIDI controller number.
class CCorvelCCTrapWin : public CCorvelTrapWin {
 public:
  static constexpr CorvelTag kTag = CorvelMakeTag("KCCw");

  CCorvelCCTrapWin() = default;
  explicit CCorvelCCTrapWin(CCorvelStream* stream);
  ~CCorvelCCTrapWin() override = default;
  CCorvelCCTrapWin(const CCorvelCCTrapWin&) = default;
  CCorvelCCTrapWin& operator=(const CCorvelCCTrapWin&) = default;

  void Write(CCorvelStream* stream, CorvelTag tag = 0) const override;

  int16_t controller = 0;
};
