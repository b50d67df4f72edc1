// A preset's global settings addressed by parameter id.
#include "model/CorvelModelMath.h"
#include "model/CorvelParamIds.h"
#include "model/CorvelPreset.h"

namespace {

namespace Pid = CorvelParamId;
// Each cord takes three consecutive ids, so the id range has to span exactly 3 * kCords values;
// changing kCords without the ids stops the build here.
static_assert(Pid::kPresetCords.last == Pid::kPresetCords.first + 3 * CCorvelPreset::kCords - 1);

// Decides for Param whether a value travels as float or as integer. A float setting left out of
// this list would be read with AsInt, its setter would see 0, and a get would return an integer.
// Within the cord range only the amounts are floats.
bool IsFloatId(int32_t id) {
  if (Pid::kPresetCords.Has(id)) return Pid::IsPresetCordAmount(id);
  switch (id) {
    case Pid::kPresetVolume: case Pid::kChannelLagRates.first: case Pid::kChannelLagRates.last:
    case Pid::kChannelRampTime: case Pid::kPolyKeyTimer: case Pid::kInitialTempo: case Pid::kEffectAType:
    case Pid::kEffectBType:
      return true;
    default:
      return false;
  }
}

// A window bound as the setter takes it; false outside -1..127.
bool WindowBound(const CorvelValue& value, int16_t& bound) {
  // Only the low 16 bits count, taken as signed: 65535 becomes -1 and is accepted, while 128 is
  // refused. The bound is written even when the result is false, so callers use it only on true.
  bound = static_cast<int16_t>(value.AsInt() & 0xFFFF);
  return bound >= -1 && bound <= 127;
}

}  // namespace

// Reads or changes the effect in a slot by its index, while EffectTypeCode addresses the same slot
// by a float type code. A slot out of range leaves the value as it came.
void CCorvelPreset::EffectTypeIndex(int32_t slot, CorvelValue& value, int32_t mode) {
  if (slot < 0 || slot >= kEffectSlots) return;
  if (mode == 0)
    value = CorvelEffectTypeValue(effects_[slot], false);
  else if (mode == 1)
    SetEffectByIndex(slot, value.AsInt());
}

void CCorvelPreset::EffectTypeCode(int32_t slot, CorvelValue& value, int32_t mode) {
  if (slot < 0 || slot >= kEffectSlots) return;
  if (mode == 0)
    value = CorvelEffectTypeValue(effects_[slot], true);
  else if (mode == 1)
    SetEffectByTypeCode(slot, value.AsFloat());
}

void CCorvelPreset::WindowLow(CorvelValue& value, int32_t mode) {
  int16_t v = 0;
  if (mode == 0) {
    value = CorvelValue::Int(windowLow);
  } else if (mode == 1 && WindowBound(value, v)) {
    windowLow = v;
    // Keeps the window either ordered or entirely at -1. Low 70 against high 60 moves high up to
    // 70, and low -1 takes high to -1 as well.
    if (v == -1 || windowHigh < v) windowHigh = v;
    UpdateWindowScale();
  }
}

void CCorvelPreset::WindowHigh(CorvelValue& value, int32_t mode) {
  int16_t v = 0;
  if (mode == 0) {
    value = CorvelValue::Int(windowHigh);
  } else if (mode == 1 && WindowBound(value, v)) {
    windowHigh = v;
    // The mirror of WindowLow: high 40 against low 50 pulls low down to 40, and a high set while
    // low is -1 gives both the same value.
    if (windowLow == -1 || v < windowLow) windowLow = v;
    // Runs last, when both bounds have their final values.
    UpdateWindowScale();
  }
}

// Mode 0 reads into the value and mode 1 stores from it; another mode changes nothing. Reading an
// id that nothing handles gives integer 0, because the working variables start at zero.
void CCorvelPreset::Param(int32_t id, CorvelValue& value, int32_t mode) {
  if (mode != 0 && mode != 1) return;
  const bool set = mode == 1;
  const bool isFloat = IsFloatId(id);
  float f = set && isFloat ? value.AsFloat() : 0.0f;
  int32_t i = set && !isFloat ? value.AsInt() : 0;

  // These handlers read and write the value themselves, so they return at once; reaching the last
  // line on a read would overwrite their answer with 0.
  switch (id) {
    case Pid::kWindowLow: return WindowLow(value, mode);
    case Pid::kWindowHigh: return WindowHigh(value, mode);
    case Pid::kEffectAIndex: return EffectTypeIndex(0, value, mode);
    case Pid::kEffectAType: return EffectTypeCode(0, value, mode);
    case Pid::kEffectBIndex: return EffectTypeIndex(1, value, mode);
    case Pid::kEffectBType: return EffectTypeCode(1, value, mode);
    default: break;
  }

  if (const int32_t c = Pid::InitialControllerOf(id); c >= 0) {
    if (set) {
      const int32_t b = CorvelLowByte(i);
      // Values below -1 collapse to -1, so a low byte of -56 is stored as -1.
      initialControllers[c] = static_cast<int8_t>(b < -1 ? -1 : b);
    } else {
      i = initialControllers[c];
    }
  } else if (Pid::kPresetCords.Has(id)) {
    // Without a cord list or a cord at this position a set is dropped and a get yields 0.
    CCorvelRouting* cord = cords_ ? cords_->GetCord(Pid::kPresetCords.Group(id)) : nullptr;
    if (cord) {
      switch (Pid::kPresetCords.Field(id)) {
        // Passing this preset makes a source or destination change rebuild its active modulators;
        // an amount change needs no rebuild.
        case 0: cord->SourceParam(i, mode, this, nullptr); break;
        case 1: cord->DestinationParam(i, mode, nullptr, this, nullptr); break;
        default: cord->AmountParam(f, mode); break;
      }
    }
  } else if (Pid::kPresetSends.Has(id)) {
    float& send = sends[Pid::kPresetSends.Offset(id)];
    // Sends are kept as fractions and exchanged as whole percent: 50 is stored as 0.5.
    if (set)
      send = CorvelLowByte(i) * 0.01f;
    else
      i = static_cast<int16_t>(CorvelClampInt(CorvelPercent(send), INT16_MIN, INT16_MAX));
  } else {
    switch (id) {
      case Pid::kPresetTranspose:
        if (set)
          transpose = static_cast<int8_t>(CorvelClampInt(CorvelLowByte(i), -24, 24));
        else
          i = transpose;
        break;
      case Pid::kPresetVolume:
        if (set)
          volume = CorvelGainFromDb(f);
        else
          f = static_cast<float>(CorvelDbFromGain(volume));
        break;
      case Pid::kTuningTable:
        if (set)
          tuningTable = static_cast<int8_t>(CorvelLowByte(i));
        else
          i = tuningTable;
        break;
      // Only the two ends of the range are named, here and in IsFloatId, so a longer range needs
      // new cases in both.
      case Pid::kChannelLagRates.first:
      case Pid::kChannelLagRates.last:
        if (CCorvelLag* lag = GetLag(Pid::kChannelLagRates.Offset(id))) lag->RateParam(f, mode);
        break;
      case Pid::kChannelRampTime:
      case Pid::kPolyKeyTimer:
        // The ramp index is the distance from kChannelRampTime, so the numbering of these two ids
        // must agree with GetRamp.
        if (CCorvelRamp* ramp = GetRamp(id - Pid::kChannelRampTime)) ramp->RateParam(f, mode);
        break;
      case Pid::kInitialTempo:
        // Zero is kept as it is, outside the clamp; other tempos are limited, so 10 becomes 20 and
        // 300 becomes 240.
        if (set)
          initialTempo = f == 0.0f ? 0.0f : CorvelClampFloat(f, 20.0f, 240.0f);
        else
          f = initialTempo;
        break;
      case Pid::kLockTempo:
      case Pid::kWindowEnable: {
        uint8_t& flag = id == Pid::kLockTempo ? lockTempo : windowEnable;
        if (set)
          flag = i != 0 ? 1 : 0;
        else
          i = flag;
        break;
      }
      default:
        break;
    }
  }
  // After a set the caller's value stays untouched.
  if (!set) value = isFloat ? CorvelValue::Float(f) : CorvelValue::Int(i);
}
