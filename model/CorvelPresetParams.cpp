// A preset's global settings addressed by parameter id.
#include "model/CorvelModelMath.h"
#include "model/CorvelParamIds.h"
#include "model/CorvelPreset.h"

namespace {

constexpr int32_t kFirstCordId = 688;
constexpr int32_t kLastCordId = kFirstCordId + 3 * CCorvelPreset::kCords - 1;  // 735
constexpr int32_t kEffectBId = kCorvelParamInstanceStride;

bool IsFloatId(int32_t id) {
  if (id >= kFirstCordId && id <= kLastCordId) return (id - kFirstCordId) % 3 == 2;
  switch (id) {
    case 1: case 684: case 685: case 686: case 687: case 750: case 901: case 901 + kEffectBId:
      return true;
    default:
      return false;
  }
}

// The initial controller of ids 2..5 and 513..524, or -1.
int32_t ControllerOfId(int32_t id) {
  if (id >= 2 && id <= 5) return id - 2;
  if (id >= 513 && id <= 524) return id - 513 + 4;
  return -1;
}

// A window bound as the setter takes it; false outside -1..127.
bool WindowBound(const CorvelValue& value, int16_t& bound) {
  bound = static_cast<int16_t>(value.AsInt() & 0xFFFF);
  return bound >= -1 && bound <= 127;
}

}  // namespace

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
    if (windowLow == -1 || v < windowLow) windowLow = v;
    UpdateWindowScale();
  }
}

void CCorvelPreset::Param(int32_t id, CorvelValue& value, int32_t mode) {
  if (mode != 0 && mode != 1) return;
  const bool set = mode == 1;
  const bool isFloat = IsFloatId(id);
  float f = set && isFloat ? value.AsFloat() : 0.0f;
  int32_t i = set && !isFloat ? value.AsInt() : 0;

  switch (id) {
    case 781: return WindowLow(value, mode);
    case 782: return WindowHigh(value, mode);
    case 900: return EffectTypeIndex(0, value, mode);
    case 901: return EffectTypeCode(0, value, mode);
    case 900 + kEffectBId: return EffectTypeIndex(1, value, mode);
    case 901 + kEffectBId: return EffectTypeCode(1, value, mode);
    default: break;
  }

  if (const int32_t c = ControllerOfId(id); c >= 0) {
    if (set) {
      const int32_t b = CorvelLowByte(i);
      initialControllers[c] = static_cast<int8_t>(b < -1 ? -1 : b);
    } else {
      i = initialControllers[c];
    }
  } else if (id >= kFirstCordId && id <= kLastCordId) {
    CCorvelRouting* cord = cords_ ? cords_->GetCord((id - kFirstCordId) / 3) : nullptr;
    if (cord) {
      switch ((id - kFirstCordId) % 3) {
        case 0: cord->SourceParam(i, mode, this, nullptr); break;
        case 1: cord->DestinationParam(i, mode, nullptr, this, nullptr); break;
        default: cord->AmountParam(f, mode); break;
      }
    }
  } else if (id >= 896 && id <= 899) {
    float& send = sends[id - 896];
    if (set)
      send = CorvelLowByte(i) * 0.01f;
    else
      i = static_cast<int16_t>(CorvelClampInt(CorvelPercent(send), INT16_MIN, INT16_MAX));
  } else {
    switch (id) {
      case 0:
        if (set)
          transpose = static_cast<int8_t>(CorvelClampInt(CorvelLowByte(i), -24, 24));
        else
          i = transpose;
        break;
      case 1:
        if (set)
          volume = CorvelGainFromDb(f);
        else
          f = static_cast<float>(CorvelDbFromGain(volume));
        break;
      case 668:
        if (set)
          tuningTable = static_cast<int8_t>(CorvelLowByte(i));
        else
          i = tuningTable;
        break;
      case 684:
      case 685:
        if (CCorvelLag* lag = GetLag(id - 684)) lag->RateParam(f, mode);
        break;
      case 686:
      case 687:
        if (CCorvelRamp* ramp = GetRamp(id - 686)) ramp->RateParam(f, mode);
        break;
      case 750:
        if (set)
          initialTempo = f == 0.0f ? 0.0f : CorvelClampFloat(f, 20.0f, 240.0f);
        else
          f = initialTempo;
        break;
      case 751:
      case 780: {
        uint8_t& flag = id == 751 ? lockTempo : windowEnable;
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
  if (!set) value = isFloat ? CorvelValue::Float(f) : CorvelValue::Int(i);
}
