// A voice's settings addressed by parameter id.
#include "model/CorvelModelMath.h"
#include "model/CorvelPreset.h"
#include "model/CorvelVoice.h"

namespace {

constexpr int32_t kFuncGenStride = 4096;
constexpr int32_t kFuncGenBase = 1000;     // 1000..1005 settings
constexpr int32_t kFuncGenSteps = 1006;    // 1006..1069 values, 1070..1133 triggers
constexpr int32_t kFuncGenStepIds = 128;

// The generator (0..2) and the id relative to generator 1, or -1.
int32_t FuncGenOf(int32_t id, int32_t& baseId) {
  for (int32_t g = 0; g < CCorvelVoice::kFuncGens; ++g) {
    const int32_t rel = id - g * kFuncGenStride;
    if (rel >= kFuncGenBase && rel < kFuncGenSteps + kFuncGenStepIds) {
      baseId = rel;
      return g;
    }
  }
  return -1;
}

// Cord n (0..35) and field (0 source, 1 destination, 2 amount) of a cord id.
bool CordOfId(int32_t id, int32_t& n, int32_t& field) {
  struct Range {
    int32_t first, last, firstCord;
  };
  static constexpr Range kRanges[] = {{129, 182, 0}, {272, 289, 18}, {555, 590, 24}};
  for (const Range& r : kRanges) {
    if (id < r.first || id > r.last) continue;
    n = r.firstCord + (id - r.first) / 3;
    field = (id - r.first) % 3;
    return true;
  }
  return false;
}

// The older ids 24..35 reach what their twins reach.
int32_t Canonical(int32_t id) {
  switch (id) {
    case 24: return 39;
    case 25: return 40;
    case 26: return 43;
    case 27: return 42;
    default: return id >= 28 && id <= 35 ? id + 17 : id;
  }
}

// A byte field presented as a signed number; a set takes the low byte and
// limits it.
template <typename T>
void SignedByte(T& field, int32_t& v, bool set, int32_t lo = -128, int32_t hi = 127) {
  if (set)
    field = static_cast<T>(CorvelClampInt(CorvelLowByte(v), lo, hi));
  else
    v = static_cast<int8_t>(field);
}

void UnsignedByte(uint8_t& field, int32_t& v, bool set) {
  if (set)
    field = static_cast<uint8_t>(CorvelLowByteUnsigned(v));
  else
    v = field;
}

void Flag(uint8_t& field, int32_t& v, bool set) {
  if (set)
    field = v != 0 ? 1 : 0;
  else
    v = field;
}

// A fraction presented in percent and limited on setting.
void Percent(float& field, float& v, bool set, float lo, float hi) {
  if (set)
    field = CorvelClampFloat(v, lo, hi) * 0.01f;
  else
    v = field * 100.0f;
}

void Window(CCorvelTrapWin* w, int32_t which, int32_t& v, int32_t mode) {
  if (!w) return;
  switch (which) {
    case 0: w->LowParam(v, mode); break;
    case 1: w->LowFadeParam(v, mode); break;
    case 2: w->HighParam(v, mode); break;
    default: w->HighFadeParam(v, mode); break;
  }
}

class VoiceParamAccess {
 public:
  VoiceParamAccess(CCorvelVoice& voice, CorvelParamLocal& local, int32_t mode, CCorvelZoneBank* bank,
                   CCorvelPreset* preset)
      : v_(voice), f_(local.f), i_(local.i), mode_(mode), set_(mode == 1), bank_(bank), preset_(preset) {}

  void Dispatch(int32_t id) {
    int32_t baseId = 0;
    const int32_t g = FuncGenOf(id, baseId);
    if (g >= 0) return FuncGen(v_.GetFuncGen(g), baseId);
    if (id >= 4096) return;
    int32_t n = 0, field = 0;
    if (CordOfId(id, n, field)) return Cord(n, field);
    id = Canonical(id);
    if (id >= 45 && id <= 56) {
      CCorvelTrapWin* windows[3] = {v_.GetKeyWindow(), v_.GetVelocityWindow(), v_.GetThirdWindow()};
      return Window(windows[(id - 45) / 4], (id - 45) % 4, i_, mode_);
    }
    if (id >= 526 && id <= 550) return ControllerWindow((id - 526) / 5, (id - 526) % 5);
    if (id >= 597 && id <= 621) return ControllerWindow((id - 597) / 5, (id - 597) % 5);
    if (id >= 630 && id <= 665) return EnvelopeTimeOrLevel((id - 630) / 12, (id - 630) % 12);
    if (id >= 70 && id <= 81) return SegmentRateOrLevel(0, id - 70);
    if (id >= 93 && id <= 104) return SegmentRateOrLevel(1, id - 93);
    if (id >= 117 && id <= 128) return SegmentRateOrLevel(2, id - 117);
    if (id >= 105 && id <= 114) return Lfo(v_.GetLFO((id - 105) / 5), (id - 105) % 5);
    if (id >= 85 && id <= 92) {
      if (CCorvelFilter* filter = v_.GetFilter()) SignedByte(filter->morph[id - 85], i_, set_);
      return;
    }
    if (id >= 375 && id <= 378) return OutputLevel(v_.outputs[id - 375].level);
    if (id >= 380 && id <= 409) {
      if (CCorvelFilter* filter = v_.GetFilter()) filter->SectionParam(i_, id - 380, mode_);
      return;
    }
    if (id >= 669 && id <= 674) {
      CCorvelEnvelope* env = v_.GetEnvelope((id - 669) / 2);
      if (!env) return;
      if ((id - 669) % 2 == 0)
        env->ModeParam(i_, mode_);
      else
        SignedByte(env->repeat, i_, set_);
      return;
    }
    Single(id);
  }

 private:
  void Single(int32_t id) {
    CCorvelOscillator* osc = v_.GetOscillator();
    CCorvelAmp* amp = v_.GetAmp();
    CCorvelFilter* filter = v_.GetFilter();
    switch (id) {
      case 23:
        if (!osc) return;
        if (set_)
          osc->linkTarget = static_cast<int16_t>(i_ & 0xFFFF);
        else
          i_ = osc->linkTarget;
        return;
      case 39:
        if (amp) amp->LevelParam(f_, mode_);
        return;
      case 40:
        if (amp) amp->PanParam(i_, mode_);
        return;
      case 43:
        if (osc) SignedByte(osc->transpose, i_, set_, -36, 36);
        return;
      case 42:
        if (!osc) return;
        if (set_)
          osc->fineTune = f_ * 0.01f;
        else
          f_ = osc->fineTune * 100.0f;
        return;
      case 37:
        if (set_) {
          const int32_t b = CorvelLowByte(i_);
          v_.group = static_cast<uint8_t>(b < 1 ? 0 : (b > 99 ? 98 : b - 1));
        } else {
          i_ = v_.group + 1;
        }
        return;
      case 41:
        if (osc) SignedByte(osc->coarseTune, i_, set_, -72, 24);
        return;
      case 57:
        if (osc) SignedByte(osc->fixedPitch, i_, set_, 0, 1);
        return;
      case 58:
        if (osc) Percent(osc->chorusAmount, f_, set_, 0, 100);
        return;
      case 59:
        if (osc) Percent(osc->chorusWidth, f_, set_, 0, 100);
        return;
      case 60:
        if (osc) osc->ChorusItdParam(i_, mode_);
        return;
      case 61:
        if (osc) osc->KeyDelayParam(i_, mode_);
        return;
      case 62:
        if (osc) Percent(osc->sampleOffset, f_, set_, 0, 100);
        return;
      case 63:
        if (osc) osc->GlideRateParam(f_, mode_);
        return;
      case 64:
        if (osc) SignedByte(osc->glideCurve, i_, set_, 0, 8);
        return;
      case 65:
        if (!osc) return;
        SignedByte(osc->keyMode, i_, set_, 0, 14);
        if (set_) {
          osc->UpdateReleaseTrigger();
          v_.RebuildActiveModulators();
        }
        return;
      case 66:
        if (osc) SignedByte(osc->keyAssignGroup, i_, set_, 0, 51);
        return;
      case 67:
        if (!osc) return;
        if (set_)
          osc->keyLatch = static_cast<uint8_t>(CorvelLowByteUnsigned(i_) > 1 ? 1 : CorvelLowByteUnsigned(i_));
        else
          i_ = osc->keyLatch;
        return;
      case 68:
        if (amp) SignedByte(amp->envelopeDynamicRange, i_, set_, 0, 32);
        return;
      case 69:
        if (amp) SignedByte(amp->output, i_, set_, 0, 3);
        return;
      case 83:
        if (!filter) return;
        if (set_)
          filter->frequency = f_;
        else
          f_ = filter->frequency;
        return;
      case 84:
        if (!filter) return;
        if (set_)
          filter->gain = CorvelClampFloat(f_, 0, 1);
        else
          f_ = filter->gain;
        return;
      case 115:
      case 116:
        if (CCorvelLag* lag = v_.GetLag(id - 115)) lag->RateParam(f_, mode_);
        return;
      case 552:
        if (osc) osc->KeyDelayModeParam(i_, mode_);
        return;
      case 553:
        if (filter) UnsignedByte(filter->type, i_, set_);
        return;
      case 554:
        if (set_)
          v_.classicResponse = CorvelLowByteUnsigned(i_) != 0 ? 1 : 0;
        else
          i_ = v_.classicResponse;
        return;
      case 666:
      case 667: {
        float& range = id == 666 ? v_.bendUpRange : v_.bendDownRange;
        if (set_)
          range = static_cast<float>(i_);
        else
          i_ = CorvelTrunc(range);
        return;
      }
      case 675:
      case 676:
        if (CCorvelLFO* lfo = v_.GetLFO(id - 675)) UnsignedByte(lfo->tempoSync, i_, set_);
        return;
      case 868:
        if (set_)
          v_.wetDry = static_cast<int16_t>(i_ & 0xFFFF) * 0.01f;
        else
          i_ = static_cast<int16_t>(CorvelClampInt(CorvelPercent(v_.wetDry), INT16_MIN, INT16_MAX));
        return;
      case 869:
        if (set_)
          v_.SetMute(i_ != 0);
        else
          i_ = v_.mute;
        return;
      case 870:
        Flag(v_.solo, i_, set_);
        if (set_ && preset_) preset_->UpdateVoiceSolo();
        return;
      case 876:
        if (osc) osc->SpeedParam(f_, mode_);
        return;
      case 877:
        if (osc) Percent(osc->loopSelect, f_, set_, 0, 100);
        return;
      case 878:
        if (!osc) return;
        Flag(osc->loopStart, i_, set_);
        if (set_ && bank_) RelinkZoneSamples();
        return;
      default:
        return;
    }
  }

  void RelinkZoneSamples() {
    for (int32_t z = 0; z < v_.GetZoneCount(); ++z) {
      const CCorvelSampleZone* zone = v_.GetZone(z);
      if (zone && zone->sampleIndex >= 0) bank_->RebuildSampleZoneLinks(zone->sampleIndex);
    }
  }

  void OutputLevel(float& level) {
    if (set_)
      level = CorvelLowByte(i_) * 0.01f;
    else
      i_ = static_cast<int8_t>(CorvelClampInt(CorvelPercent(level), -128, 127));
  }

  void Cord(int32_t n, int32_t field) {
    CCorvelRoutingList* cords = v_.GetCords();
    CCorvelRouting* cord = cords ? cords->GetCord(n) : nullptr;
    if (!cord) return;
    switch (field) {
      case 0: cord->SourceParam(i_, mode_, preset_, &v_); break;
      case 1: cord->DestinationParam(i_, mode_, bank_, preset_, &v_); break;
      default: cord->AmountParam(f_, mode_); break;
    }
  }

  void ControllerWindow(int32_t w, int32_t field) {
    CCorvelCCTrapWin* window = v_.GetControllerWindow(w);
    if (!window) return;
    if (field < 4) return Window(window, field, i_, mode_);
    if (set_)
      window->controller = static_cast<int16_t>(i_ & 0xFFFF);
    else
      i_ = window->controller;
  }

  // 630..665: time and level of segment k of the amp, filter or aux envelope.
  void EnvelopeTimeOrLevel(int32_t which, int32_t rel) {
    CCorvelEnvelope* env = v_.GetEnvelope(which);
    if (!env) return;
    const int32_t k = rel / 2;
    if (rel % 2 == 0) return env->TimeParam(f_, k, mode_);
    // An amp level cannot go below silence; the other envelopes are bipolar.
    if (set_ && which == 0 && f_ < 0) f_ = 0;
    env->LevelParam(f_, k, mode_);
  }

  // The raw segment fields: rate as stored, level in percent.
  void SegmentRateOrLevel(int32_t which, int32_t rel) {
    CCorvelEnvelope* env = v_.GetEnvelope(which);
    if (!env) return;
    CorvelEnvelopeSegment& segment = env->segments[rel / 2];
    if (rel % 2 == 0) {
      if (set_)
        segment.rate = f_;
      else
        f_ = segment.rate;
    } else {
      env->RawLevelParam(f_, rel / 2, mode_);
    }
  }

  void Lfo(CCorvelLFO* lfo, int32_t field) {
    if (!lfo) return;
    switch (field) {
      case 0: lfo->FrequencyParam(f_, mode_); break;
      case 1: lfo->ShapeParam(i_, mode_); break;
      case 2: lfo->DelayParam(f_, mode_); break;
      case 3: lfo->VariationParam(f_, mode_); break;
      default: lfo->KeySyncParam(i_, mode_); break;
    }
  }

  void FuncGen(CCorvelFuncGen* gen, int32_t baseId) {
    if (!gen) return;
    switch (baseId) {
      case 1000: UnsignedByte(gen->tempoSync, i_, set_); break;
      case 1001: gen->RateParam(f_, mode_); break;
      case 1002: gen->SyncParam(i_, mode_); break;
      case 1003: UnsignedByte(gen->smooth, i_, set_); break;
      case 1004: gen->DirectionParam(i_, mode_); break;
      case 1005: gen->LengthParam(i_, mode_); break;
      default: break;
    }
  }

  CCorvelVoice& v_;
  float& f_;
  int32_t& i_;
  int32_t mode_;
  bool set_;
  CCorvelZoneBank* bank_;
  CCorvelPreset* preset_;
};

}  // namespace

bool CCorvelVoice::IsFloatParam(int32_t id) {
  int32_t baseId = 0;
  if (FuncGenOf(id, baseId) >= 0 && baseId >= kFuncGenSteps) return baseId < kFuncGenSteps + CCorvelFuncGen::kSteps;
  int32_t n = 0, field = 0;
  if (CordOfId(id, n, field)) return field == 2;
  switch (id) {
    case 24: case 27: case 39: case 42: case 58: case 59: case 62: case 63: case 83: case 84:
    case 107: case 108: case 110: case 112: case 113: case 876: case 877:
    case 1001: case 1001 + kFuncGenStride: case 1001 + 2 * kFuncGenStride:
      return true;
    default:
      return (id >= 70 && id <= 81) || (id >= 93 && id <= 105) || (id >= 115 && id <= 128) ||
             (id >= 630 && id <= 665);
  }
}

void CCorvelVoice::ConvertParamValue(int32_t id, CorvelParamLocal& local, CorvelValue& value, int32_t direction) {
  const bool isFloat = IsFloatParam(id);
  if (direction == 0)
    value = isFloat ? CorvelValue::Float(local.f) : CorvelValue::Int(local.i);
  else if (direction == 1 && isFloat)
    local.f = value.AsFloat();
  else if (direction == 1)
    local.i = value.AsInt();
}

void CCorvelVoice::FuncGenStepParam(int32_t id, CorvelValue& value, int32_t mode) {
  int32_t baseId = 0;
  const int32_t g = FuncGenOf(id, baseId);
  if (g < 0 || baseId < kFuncGenSteps || (mode != 0 && mode != 1)) return;
  CCorvelFuncGen* gen = GetFuncGen(g);
  if (!gen) return;
  const int32_t r = baseId - kFuncGenSteps;
  if (r < CCorvelFuncGen::kSteps) {
    if (mode == 1)
      gen->stepValues[r] = CorvelClampFloat(value.AsFloat(), -1.0f, 1.0f);
    else
      value = CorvelValue::Float(gen->stepValues[r]);
  } else if (mode == 1) {
    gen->stepTriggers[r - CCorvelFuncGen::kSteps] = static_cast<uint8_t>(CorvelLowByteUnsigned(value.AsInt()));
  } else {
    value = CorvelValue::Int(gen->stepTriggers[r - CCorvelFuncGen::kSteps]);
  }
}

void CCorvelVoice::Param(int32_t id, CorvelValue& value, int32_t mode, CCorvelZoneBank* bank, CCorvelPreset* preset) {
  int32_t baseId = 0;
  if (FuncGenOf(id, baseId) >= 0 && baseId >= kFuncGenSteps) return FuncGenStepParam(id, value, mode);
  if (mode != 0 && mode != 1) return;
  CorvelParamLocal local;
  if (mode == 1) ConvertParamValue(id, local, value, 1);
  VoiceParamAccess(*this, local, mode, bank, preset).Dispatch(id);
  if (mode == 0) ConvertParamValue(id, local, value, 0);
}
