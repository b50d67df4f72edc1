// A voice's settings addressed by parameter id.
#include "model/CorvelModelMath.h"
#include "model/CorvelParamIds.h"
#include "model/CorvelPreset.h"
#include "model/CorvelVoice.h"
#include "platform/CorvelSharedField.h"

namespace {

namespace Pid = CorvelParamId;
// Reads and sets a voice's settings through a single numeric id. Param copies the incoming value
// into a CorvelParamLocal when setting, lets VoiceParamAccess find the block and field behind the
// id, and copies the local back out when reading. IsFloatParam decides which half of the local
// carries the value, so its answer must match the half that the id's handler uses. Function
// generator steps skip the local and go straight to FuncGenStepParam. Where a block is missing,
// its handler does nothing.
constexpr int32_t kFuncGenStride = kCorvelParamInstanceStride;
// Each step has two ids: all the step values come first, then all the step triggers.
constexpr int32_t kFuncGenStepIds = 2 * CCorvelFuncGen::kSteps;

// The generator (0..2) and the id relative to generator 1, or -1.
int32_t FuncGenOf(int32_t id, int32_t& baseId) {
  // Each generator repeats the same ids one stride higher, so the rate id plus one stride returns
  // 1 with baseId set to the rate id. On -1 baseId is left as it was.
  for (int32_t g = 0; g < CCorvelVoice::kFuncGens; ++g) {
    const int32_t rel = id - g * kFuncGenStride;
    if (rel >= Pid::kFuncGenTempoSync && rel < Pid::kFuncGenSteps + kFuncGenStepIds) {
      baseId = rel;
      return g;
    }
  }
  return -1;
}

// The older ids reach what their twins reach.
int32_t Canonical(int32_t id) {
  // The old trigger window ids map as a block, offset by offset. IsFloatParam sees ids before this
  // mapping and therefore lists the old float ids itself.
  switch (id) {
    case Pid::kAmpLevelOld: return Pid::kAmpLevel;
    case Pid::kAmpPanOld: return Pid::kAmpPan;
    case Pid::kOscTransposeOld: return Pid::kOscTranspose;
    case Pid::kOscFineTuneOld: return Pid::kOscFineTune;
    default:
      return Pid::kTriggerWindowsOld.Has(id) ? Pid::kTriggerWindows.first + Pid::kTriggerWindowsOld.Offset(id) : id;
  }
}

// A byte field presented as a signed number; a set takes the low byte and
// limits it.
template <typename T>
void SignedByte(T& field, int32_t& v, bool set, int32_t lo = -128, int32_t hi = 127) {
  // The value is cut to its low byte first and limited afterwards, so 300 turns into 44 and then,
  // with limits of -36..36, into 36.
  if (set)
    CorvelStoreShared(field, static_cast<T>(CorvelClampInt(CorvelLowByte(v), lo, hi)));
  else
    v = static_cast<int8_t>(field);
}

// Keeps just the low byte, with no further limit: 300 is stored as 44.
void UnsignedByte(uint8_t& field, int32_t& v, bool set) {
  if (set)
    CorvelStoreShared(field, static_cast<uint8_t>(CorvelLowByteUnsigned(v)));
  else
    v = field;
}

// Tests the whole integer, so 256 counts as on, whereas the byte helpers would cut it to 0.
void Flag(uint8_t& field, int32_t& v, bool set) {
  if (set)
    field = v != 0 ? 1 : 0;
  else
    v = field;
}

// A fraction presented in percent and limited on setting.
void Percent(float& field, float& v, bool set, float lo, float hi) {
  // With limits 0 and 100, setting 150 stores 1.0; a stored 0.25 reads as 25. Reading applies no
  // limit.
  if (set)
    field = CorvelClampFloat(v, lo, hi) * 0.01f;
  else
    v = field * 100.0f;
}

// The field order is low, low fade, high, high fade, and the callers pass 0..3. A null window
// leaves v untouched.
void Window(CCorvelTrapWin* w, int32_t which, int32_t& v, int32_t mode) {
  if (!w) return;
  switch (which) {
    case 0: w->LowParam(v, mode); break;
    case 1: w->LowFadeParam(v, mode); break;
    case 2: w->HighParam(v, mode); break;
    default: w->HighFadeParam(v, mode); break;
  }
}

// Lives for one Param call and works on that call's local through references. Param lets only
// modes 0 and 1 through, so wherever set_ is false the access is a read.
class VoiceParamAccess {
 public:
  VoiceParamAccess(CCorvelVoice& voice, CorvelParamLocal& local, int32_t mode, CCorvelZoneBank* bank,
                   CCorvelPreset* preset)
      : v_(voice), f_(local.f), i_(local.i), mode_(mode), set_(mode == 1), bank_(bank), preset_(preset) {}

  // The order of the tests matters. Generators come first because the second and third have ids
  // from one stride upwards, which the next check turns away. Old ids are translated before the
  // window test, since the old window ids are only recognised in their current form. Whatever no
  // range claims ends in Single.
  void Dispatch(int32_t id) {
    int32_t baseId = 0;
    const int32_t g = FuncGenOf(id, baseId);
    if (g >= 0) return FuncGen(v_.GetFuncGen(g), baseId);
    if (id >= kCorvelParamInstanceStride) return;
    int32_t n = 0, field = 0;
    if (Pid::VoiceCordOf(id, n, field)) return Cord(n, field);
    id = Canonical(id);
    if (Pid::kTriggerWindows.Has(id)) {
      // The array order is the group order of the ids: key, velocity, third.
      CCorvelTrapWin* windows[3] = {v_.GetKeyWindow(), v_.GetVelocityWindow(), v_.GetThirdWindow()};
      return Window(windows[Pid::kTriggerWindows.Group(id)], Pid::kTriggerWindows.Field(id), i_, mode_);
    }
    for (const Pid::Span& s : {Pid::kControllerWindows1, Pid::kControllerWindows2})
      if (s.Has(id)) return ControllerWindow(s.Group(id), s.Field(id));
    if (Pid::kEnvelopeTimesLevels.Has(id))
      return EnvelopeTimeOrLevel(Pid::kEnvelopeTimesLevels.Group(id), Pid::kEnvelopeTimesLevels.Field(id));
    // These ids reach the segments' stored rate and raw level, while the range above goes through
    // the envelope's time and level conversion. The first argument is the GetEnvelope index: 0
    // amp, 1 filter, 2 aux.
    if (Pid::kAmpEnvelopeSegments.Has(id)) return SegmentRateOrLevel(0, Pid::kAmpEnvelopeSegments.Offset(id));
    if (Pid::kFilterEnvelopeSegments.Has(id)) return SegmentRateOrLevel(1, Pid::kFilterEnvelopeSegments.Offset(id));
    if (Pid::kAuxEnvelopeSegments.Has(id)) return SegmentRateOrLevel(2, Pid::kAuxEnvelopeSegments.Offset(id));
    if (Pid::kLfos.Has(id)) return Lfo(v_.GetLFO(Pid::kLfos.Group(id)), Pid::kLfos.Field(id));
    if (Pid::kFilterMorph.Has(id)) {
      if (CCorvelFilter* filter = v_.GetFilter()) SignedByte(filter->morph[Pid::kFilterMorph.Offset(id)], i_, set_);
      return;
    }
    if (Pid::kOutputLevels.Has(id)) return OutputLevel(v_.outputs[Pid::kOutputLevels.Offset(id)].level);
    if (Pid::kFilterSections.Has(id)) {
      if (CCorvelFilter* filter = v_.GetFilter()) filter->SectionParam(i_, Pid::kFilterSections.Offset(id), mode_);
      return;
    }
    if (Pid::kEnvelopeModes.Has(id)) {
      CCorvelEnvelope* env = v_.GetEnvelope(Pid::kEnvelopeModes.Group(id));
      if (!env) return;
      if (Pid::kEnvelopeModes.Field(id) == 0)
        env->ModeParam(i_, mode_);
      else
        SignedByte(env->repeat, i_, set_);
      return;
    }
    Single(id);
  }

 private:
  // Settings with an id of their own. The blocks are fetched once and can be null, so each case
  // that uses one tests it first; a read then leaves the local at its initial zero. Unknown ids do
  // nothing.
  void Single(int32_t id) {
    CCorvelOscillator* osc = v_.GetOscillator();
    CCorvelAmp* amp = v_.GetAmp();
    CCorvelFilter* filter = v_.GetFilter();
    switch (id) {
      case Pid::kOscLinkTarget:
        if (!osc) return;
        // The low 16 bits are taken as a signed number, so 65535 becomes -1 in the cast.
        if (set_)
          osc->linkTarget = static_cast<int16_t>(i_ & 0xFFFF);
        else
          i_ = osc->linkTarget;
        return;
      case Pid::kAmpLevel:
        if (amp) amp->LevelParam(f_, mode_);
        return;
      case Pid::kAmpPan:
        if (amp) amp->PanParam(i_, mode_);
        return;
      case Pid::kOscTranspose:
        // These are the same limits that the single-zone constructor puts on the transpose before
        // shifting key windows.
        if (osc) SignedByte(osc->transpose, i_, set_, -36, 36);
        return;
      case Pid::kOscFineTune:
        if (!osc) return;
        // Presented in hundredths of the stored unit: setting 25 stores 0.25.
        if (set_)
          osc->fineTune = f_ * 0.01f;
        else
          f_ = osc->fineTune * 100.0f;
        return;
      case Pid::kVoiceGroup:
        if (set_) {
          // Groups are presented as 1..99 and stored as 0..98: 50 is stored as 49, 0 as 0 and 100
          // as 98.
          const int32_t b = CorvelLowByte(i_);
          v_.group = static_cast<uint8_t>(b < 1 ? 0 : (b > 99 ? 98 : b - 1));
        } else {
          i_ = v_.group + 1;
        }
        return;
      case Pid::kOscCoarseTune:
        if (osc) SignedByte(osc->coarseTune, i_, set_, -72, 24);
        return;
      case Pid::kOscFixedPitch:
        if (osc) SignedByte(osc->fixedPitch, i_, set_, 0, 1);
        return;
      case Pid::kOscChorusAmount:
        if (osc) Percent(osc->chorusAmount, f_, set_, 0, 100);
        return;
      case Pid::kOscChorusWidth:
        if (osc) Percent(osc->chorusWidth, f_, set_, 0, 100);
        return;
      case Pid::kOscChorusItd:
        if (osc) osc->ChorusItdParam(i_, mode_);
        return;
      case Pid::kOscKeyDelay:
        if (osc) osc->KeyDelayParam(i_, mode_);
        return;
      case Pid::kOscSampleOffset:
        if (osc) Percent(osc->sampleOffset, f_, set_, 0, 100);
        return;
      case Pid::kOscGlideRate:
        if (osc) osc->GlideRateParam(f_, mode_);
        return;
      case Pid::kOscGlideCurve:
        if (osc) SignedByte(osc->glideCurve, i_, set_, 0, 8);
        return;
      case Pid::kOscKeyMode:
        if (!osc) return;
        SignedByte(osc->keyMode, i_, set_, 0, 14);
        // Setting the key mode also updates the oscillator's release trigger and the voice's
        // active modulator list. Code that writes the field directly has to do both itself.
        if (set_) {
          osc->UpdateReleaseTrigger();
          v_.RebuildActiveModulators();
        }
        return;
      case Pid::kOscKeyAssignGroup:
        if (osc) SignedByte(osc->keyAssignGroup, i_, set_, 0, 51);
        return;
      case Pid::kOscKeyLatch:
        if (!osc) return;
        // Limits the low byte to 0 or 1, so 2 is stored as 1 but 256 as 0.
        if (set_)
          osc->keyLatch = static_cast<uint8_t>(CorvelLowByteUnsigned(i_) > 1 ? 1 : CorvelLowByteUnsigned(i_));
        else
          i_ = osc->keyLatch;
        return;
      case Pid::kAmpEnvelopeDynamicRange:
        if (amp) SignedByte(amp->envelopeDynamicRange, i_, set_, 0, 32);
        return;
      case Pid::kAmpOutput:
        if (amp) SignedByte(amp->output, i_, set_, 0, 3);
        return;
      case Pid::kFilterFrequency:
        if (!filter) return;
        if (set_)
          CorvelStoreShared(filter->frequency, f_);  // the render may be copying the setting
        else
          f_ = filter->frequency;
        return;
      case Pid::kFilterGain:
        if (!filter) return;
        if (set_)
          CorvelStoreShared(filter->gain, CorvelClampFloat(f_, 0, 1));
        else
          f_ = filter->gain;
        return;
      // Only the two ends of the range are matched, which suits the two lags; a longer range would
      // need its inner ids listed as well. The LFO tempo sync ids below work the same way.
      case Pid::kLagRates.first:
      case Pid::kLagRates.last:
        if (CCorvelLag* lag = v_.GetLag(Pid::kLagRates.Offset(id))) lag->RateParam(f_, mode_);
        return;
      case Pid::kOscKeyDelayMode:
        if (osc) osc->KeyDelayModeParam(i_, mode_);
        return;
      case Pid::kFilterType:
        if (filter) UnsignedByte(filter->type, i_, set_);
        return;
      case Pid::kAmpClassicResponse:
        if (set_)
          v_.classicResponse = CorvelLowByteUnsigned(i_) != 0 ? 1 : 0;
        else
          i_ = v_.classicResponse;
        return;
      case Pid::kBendUpRange:
      case Pid::kBendDownRange: {
        // The ranges are stored as floats but presented as integers, so a stored 2.5 reads as 2.
        // IsFloatParam must therefore not list these ids.
        float& range = id == Pid::kBendUpRange ? v_.bendUpRange : v_.bendDownRange;
        if (set_)
          range = static_cast<float>(i_);
        else
          i_ = CorvelTrunc(range);
        return;
      }
      case Pid::kLfoTempoSync.first:
      case Pid::kLfoTempoSync.last:
        if (CCorvelLFO* lfo = v_.GetLFO(Pid::kLfoTempoSync.Offset(id))) UnsignedByte(lfo->tempoSync, i_, set_);
        return;
      case Pid::kWetDry:
        // A signed 16-bit percentage: 100 stores 1.0. Reading limits the percentage to the same 16
        // bits.
        if (set_)
          v_.wetDry = static_cast<int16_t>(i_ & 0xFFFF) * 0.01f;
        else
          i_ = static_cast<int16_t>(CorvelClampInt(CorvelPercent(v_.wetDry), INT16_MIN, INT16_MAX));
        return;
      case Pid::kMute:
        // Goes through SetMute because the lowest bit of silenceFlags has to follow the mute
        // field.
        if (set_)
          v_.SetMute(i_ != 0);
        else
          i_ = v_.mute;
        return;
      case Pid::kSolo:
        Flag(v_.solo, i_, set_);
        // Solo concerns the other voices of the preset as well, so the preset updates them.
        // Without a preset only this voice's flag changes.
        if (set_ && preset_) preset_->UpdateVoiceSolo();
        return;
      case Pid::kOscSpeed:
        if (osc) osc->SpeedParam(f_, mode_);
        return;
      case Pid::kOscLoopSelect:
        if (osc) Percent(osc->loopSelect, f_, set_, 0, 100);
        return;
      case Pid::kOscLoopStart:
        if (!osc) return;
        Flag(osc->loopStart, i_, set_);
        // The sample links of the zones are rebuilt after the flag has changed, and only when the
        // caller supplied the bank.
        if (set_ && bank_) RelinkZoneSamples();
        return;
      default:
        return;
    }
  }

  // Zones with a negative sample index are skipped. Zones that share a sample trigger the rebuild
  // once each.
  void RelinkZoneSamples() {
    for (int32_t z = 0; z < v_.GetZoneCount(); ++z) {
      const CCorvelSampleZone* zone = v_.GetZone(z);
      if (zone && zone->sampleIndex >= 0) bank_->RebuildSampleZoneLinks(zone->sampleIndex);
    }
  }

  // A percentage held in one byte: setting 300 keeps 44 and stores 0.44, and a level of 1.5 reads
  // as 127.
  void OutputLevel(float& level) {
    if (set_)
      level = CorvelLowByte(i_) * 0.01f;
    else
      i_ = static_cast<int8_t>(CorvelClampInt(CorvelPercent(level), -128, 127));
  }

  // Only the amount travels as a float, which matches the cord test in IsFloatParam. Source and
  // destination also receive the voice and the preset, and the destination the bank.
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
    // The first four fields are those of an ordinary window; the one after them is the controller
    // number, kept as a signed 16-bit value.
    if (field < 4) return Window(window, field, i_, mode_);
    if (set_)
      window->controller = static_cast<int16_t>(i_ & 0xFFFF);
    else
      i_ = window->controller;
  }

  // Time and level of segment k of the amp, filter or aux envelope.
  void EnvelopeTimeOrLevel(int32_t which, int32_t rel) {
    CCorvelEnvelope* env = v_.GetEnvelope(which);
    if (!env) return;
    // Even offsets are times and odd ones levels, so offset 5 is the level of segment 2.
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
    // Uses the same pairing as EnvelopeTimeOrLevel, rate first and level second. The rate is
    // copied without conversion or limit.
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

  // The fields run frequency, shape, delay, variation, key sync. Shape and key sync use the
  // integer half of the local, the rest the float half.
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

  // Takes ids relative to the first generator, so one switch serves all three. Step ids do not
  // arrive here from Param, which hands them to FuncGenStepParam beforehand.
  void FuncGen(CCorvelFuncGen* gen, int32_t baseId) {
    if (!gen) return;
    switch (baseId) {
      case Pid::kFuncGenTempoSync: UnsignedByte(gen->tempoSync, i_, set_); break;
      case Pid::kFuncGenRate: gen->RateParam(f_, mode_); break;
      case Pid::kFuncGenSync: gen->SyncParam(i_, mode_); break;
      case Pid::kFuncGenSmooth: UnsignedByte(gen->smooth, i_, set_); break;
      case Pid::kFuncGenDirection: gen->DirectionParam(i_, mode_); break;
      case Pid::kFuncGenLength: gen->LengthParam(i_, mode_); break;
      default: break;
    }
  }

  CCorvelVoice& v_;
  // References into Param's local: what a read writes here is what Param converts back for the
  // caller.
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
  // Among the step ids, the first kSteps are float values and the rest integer triggers.
  if (FuncGenOf(id, baseId) >= 0 && baseId >= Pid::kFuncGenSteps) return baseId < Pid::kFuncGenSteps + CCorvelFuncGen::kSteps;
  int32_t n = 0, field = 0;
  if (Pid::VoiceCordOf(id, n, field)) return field == Pid::kCordAmountField;
  // When a setting is added, its id belongs here exactly if its handler uses f_. A float id
  // missing from the list would make a set store the untouched zero of f_, and a read return the
  // untouched zero of i_.
  switch (id) {
    case Pid::kAmpLevelOld: case Pid::kOscFineTuneOld: case Pid::kAmpLevel: case Pid::kOscFineTune:
    case Pid::kOscChorusAmount: case Pid::kOscChorusWidth: case Pid::kOscSampleOffset: case Pid::kOscGlideRate:
    case Pid::kFilterFrequency: case Pid::kFilterGain: case Pid::kLfo1Delay: case Pid::kLfo1Variation:
    case Pid::kLfo2Frequency: case Pid::kLfo2Delay: case Pid::kLfo2Variation: case Pid::kOscSpeed:
    case Pid::kOscLoopSelect:
    // The rate has to be listed once per generator, because this switch sees the full id and not
    // the relative one.
    case Pid::kFuncGenRate: case Pid::kFuncGenRate + kFuncGenStride: case Pid::kFuncGenRate + 2 * kFuncGenStride:
      return true;
    default:
      return Pid::kAmpEnvelopeSegments.Has(id) || Pid::kFilterEnvelopeSegments.Has(id) ||
             id == Pid::kLfo1Frequency || Pid::kLagRates.Has(id) || Pid::kAuxEnvelopeSegments.Has(id) ||
             Pid::kEnvelopeTimesLevels.Has(id);
  }
}

// Only the half that fits the id is touched. Any direction other than 0 or 1 changes nothing.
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
  // The mode is checked here because Param forwards step ids before its own mode check.
  if (g < 0 || baseId < Pid::kFuncGenSteps || (mode != 0 && mode != 1)) return;
  CCorvelFuncGen* gen = GetFuncGen(g);
  if (!gen) return;
  // Below kSteps, r is the index of a step value; from there on it is a trigger, so r = kSteps + 3
  // means trigger 3. Values are limited to -1..1 on setting, and triggers keep the low byte.
  const int32_t r = baseId - Pid::kFuncGenSteps;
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
  // Must come before the local is used, as steps read and write the CorvelValue directly.
  if (FuncGenOf(id, baseId) >= 0 && baseId >= Pid::kFuncGenSteps) return FuncGenStepParam(id, value, mode);
  if (mode != 0 && mode != 1) return;
  // Starts at zero, so reading an unknown id or one whose block is missing gives 0 and not the
  // value the caller passed in.
  CorvelParamLocal local;
  if (mode == 1) ConvertParamValue(id, local, value, 1);
  VoiceParamAccess(*this, local, mode, bank, preset).Dispatch(id);
  // Only a read writes value. After a set the caller still holds the number it passed, even if a
  // smaller one was stored, so it has to read the id again to see the result.
  if (mode == 0) ConvertParamValue(id, local, value, 0);
}
