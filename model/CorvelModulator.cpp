#include "model/CorvelModulator.h"

#include <cmath>

#include "model/CorvelChunkUtil.h"
#include "model/CorvelModelMath.h"

namespace {

// A position on a value table: 0..1, whatever a file holds (NaN gives 0).
// The engine converts these to table indexes, which only this range keeps
// defined.
float TablePosition(float u) { return u > 0.0f ? (u < 1.0f ? u : 1.0f) : 0.0f; }

float DelaySeconds(float u) { return static_cast<float>(CorvelTableToValue(CorvelDelayTable(), u)); }
float DelayValue(float seconds) { return TablePosition(CorvelValueFromTable(CorvelDelayTable(), seconds)); }
float Hertz(float u) { return static_cast<float>(CorvelTableToValue(CorvelRateTable(), u)); }
float RateValue(float hertz) { return TablePosition(CorvelValueFromTable(CorvelRateTable(), hertz)); }

// The head LFOs and function generators share: version, delay in seconds, rate in hertz.
uint32_t ReadTimedHead(CCorvelStream* stream, float& delay, float& rate) {
  uint32_t version = 0;
  float f = 0;
  stream->ReadNumber(version);
  stream->ReadNumber(f);
  delay = DelayValue(f);
  stream->ReadNumber(f);
  rate = RateValue(f);
  return version;
}
void WriteTimedHead(CCorvelStream* stream, uint32_t version, float delay, float rate) {
  stream->WriteNumber(version);
  stream->WriteNumber(DelaySeconds(delay));
  stream->WriteNumber(Hertz(rate));
}
// A free-running rate in hertz on the rate table.
void HertzParam(float& field, float& value, int32_t m) {
  if (m == 0)
    value = Hertz(field);
  else if (m == 1)
    field = RateValue(value);
}

bool ValidSegment(int32_t k) { return k >= 0 && k < CCorvelEnvelope::kSegments; }

}  // namespace

void CCorvelModulator::Write(CCorvelStream*, CorvelTag) const {}

// ---------------------------------------------------------------- envelope

CCorvelEnvelope::CCorvelEnvelope(uint32_t modulatorNumber) : CCorvelModulator(modulatorNumber) { SetDefaults(); }

void CCorvelEnvelope::SetDefaults() {
  static const float kLevels[kSegments] = {1, 1, 1, 1, 0, 0};
  for (int32_t k = 0; k < kSegments; ++k) segments[k] = CorvelEnvelopeSegment{0.0f, kLevels[k], 0};
  segments[4].rate = 20.0f / 127.0f;
  repeat = 0;
  mode = 1;
}

CCorvelEnvelope::CCorvelEnvelope(CCorvelStream* stream, uint32_t modulatorNumber) : CCorvelEnvelope(modulatorNumber) {
  CCorvelTagReader reader(stream, kTag);
  if (!reader.IsValid()) return;
  uint32_t version = 0;
  float seconds = 0;
  stream->ReadNumber(version);
  stream->ReadNumber(seconds);
  delay = DelayValue(seconds);
  stream->ReadNumber(mode);
  if (mode < 1) mode = 1;
  if (mode > 2) mode = 2;
  stream->ReadNumber(repeat);
  for (CorvelEnvelopeSegment& s : segments) {
    float level = 0;
    stream->ReadNumber(s.rate);
    if (version == 1) s.rate *= 0.5f;
    s.rate = TablePosition(s.rate);
    stream->ReadNumber(level);
    s.level = CorvelClampFloat(level, -100, 100) * 0.01f;
    stream->ReadNumber(s.flag);
  }
}

void CCorvelEnvelope::Write(CCorvelStream* stream, CorvelTag) const {
  CCorvelTagWriter writer(stream, kTag);
  stream->WriteNumber<uint32_t>(2);
  stream->WriteNumber(DelaySeconds(delay));
  stream->WriteNumber<uint8_t>(mode < 1 ? 1 : (mode > 2 ? 2 : mode));
  stream->WriteNumber(repeat);
  for (const CorvelEnvelopeSegment& s : segments) {
    stream->WriteNumber(s.rate);
    stream->WriteNumber(s.level * 100.0f);
    stream->WriteNumber(s.flag);
  }
}

void CCorvelEnvelope::WriteK7(CCorvelStream* stream) const {
  for (const CorvelEnvelopeSegment& s : segments) {
    stream->WriteNumber(static_cast<uint8_t>(CorvelTrunc(s.rate * 254.0 + 0.5) & 0xFF));
    stream->WriteNumber(static_cast<int8_t>(CorvelClampInt(CorvelTrunc(s.level * 127.0 + 0.5), -127, 127)));
  }
  stream->WriteNumber<uint16_t>(0);
}

double CCorvelEnvelope::LevelChange(int32_t k) const {
  double d = 1.0;
  if (k == 0)
    d = segments[0].level;
  else if (k != 4)
    d = static_cast<double>(segments[k].level) - segments[k - 1].level;
  d = std::fabs(d);
  // Equal levels take as long as a full-scale change; so does NaN.
  return d > 0 ? d : 1.0;
}

float CCorvelEnvelope::SegmentSeconds(int32_t k) const {
  if (!ValidSegment(k)) return 0.0f;
  return static_cast<float>(CorvelTableToValue(CorvelSegmentTable(), segments[k].rate) * LevelChange(k));
}

void CCorvelEnvelope::SetSegmentFromTime(double seconds, int32_t k) {
  if (!ValidSegment(k)) return;
  segments[k].rate = TablePosition(CorvelValueFromTable(CorvelSegmentTable(), seconds / LevelChange(k)));
}

void CCorvelEnvelope::SetLevelKeepingTimes(float percent, int32_t k) {
  if (!ValidSegment(k)) return;
  const float here = SegmentSeconds(k);
  const bool hasNext = k + 1 < kSegments;
  const float next = hasNext ? SegmentSeconds(k + 1) : 0.0f;
  segments[k].level = CorvelClampFloat(percent, -100, 100) * 0.01f;
  SetSegmentFromTime(here, k);
  if (hasNext) SetSegmentFromTime(next, k + 1);
}

void CCorvelEnvelope::TimeParam(float& value, int32_t k, int32_t m) {
  if (!ValidSegment(k)) {
    if (m == 0) value = 0;
    return;
  }
  if (mode == 2) {
    if (m == 0) {
      value = static_cast<float>(static_cast<uint8_t>(CorvelTrunc(segments[k].rate * 127.0 + 0.5) & 0xFF));
    } else if (m == 1) {
      int32_t b = CorvelLowByteUnsigned(CorvelTrunc(value));
      if (b > 127) b = 127;
      segments[k].rate = b * (1.0f / 127.0f);
    }
  } else if (m == 0) {
    value = SegmentSeconds(k);
  } else if (m == 1) {
    SetSegmentFromTime(value, k);
  }
}

void CCorvelEnvelope::LevelParam(float& value, int32_t k, int32_t m) {
  if (!ValidSegment(k)) {
    if (m == 0) value = 0;
    return;
  }
  if (m == 0)
    value = segments[k].level * 100.0f;
  else if (m == 1 && mode == 2)
    segments[k].level = CorvelClampFloat(value, -100, 100) * 0.01f;
  else if (m == 1)
    SetLevelKeepingTimes(value, k);
}

void CCorvelEnvelope::RawLevelParam(float& value, int32_t k, int32_t m) {
  if (!ValidSegment(k)) {
    if (m == 0) value = 0;
    return;
  }
  if (m == 0)
    value = segments[k].level * 100.0f;
  else if (m == 1)
    segments[k].level = CorvelClampFloat(value, -100, 100) * 0.01f;
}

void CCorvelEnvelope::ModeParam(int32_t& value, int32_t m) {
  if (m == 0) {
    value = mode < 1 ? 1 : (mode > 2 ? 2 : mode);
    return;
  }
  if (m != 1) return;
  const uint8_t old = mode;
  mode = static_cast<uint8_t>(value);
  float factor = 1.0f;
  if (old == 2 && mode == 1) factor = 63.0f / 128.0f;
  if (old == 1 && mode == 2) factor = 128.0f / 63.0f;
  if (factor != 1.0f)
    for (CorvelEnvelopeSegment& s : segments) s.rate = TablePosition(s.rate * factor);
}

// ---------------------------------------------------------------- LFO

CCorvelLFO::CCorvelLFO(CCorvelStream* stream, uint32_t modulatorNumber) : CCorvelModulator(modulatorNumber) {
  CCorvelTagReader reader(stream, kTag);
  if (!reader.IsValid()) return;
  const uint32_t version = ReadTimedHead(stream, delay, frequency);
  float f = 0;
  uint8_t b = 0;
  stream->ReadNumber(tempoRate);
  if (tempoRate == 0) tempoRate = 1;
  if (tempoRate > 25) tempoRate = 25;
  stream->ReadNumber(shape);
  stream->ReadNumber(f);
  variation = CorvelClampFloat(f, 0, 100) * 0.01f;
  stream->ReadNumber(keySync);
  stream->ReadNumber(b);
  tempoSync = b != 0;
  if (version >= 2 && reader.GetRemaining() >= 2) {
    stream->ReadNumber(tempoDelay);
    stream->ReadNumber(b);
  }
}

void CCorvelLFO::Write(CCorvelStream* stream, CorvelTag) const {
  CCorvelTagWriter writer(stream, kTag);
  WriteTimedHead(stream, 2, delay, frequency);
  stream->WriteNumber(tempoRate);
  stream->WriteNumber(shape);
  stream->WriteNumber(variation * 100.0f);
  stream->WriteNumber(keySync);
  stream->WriteNumber<uint8_t>(tempoSync ? 1 : 0);
  stream->WriteNumber(tempoDelay);
  stream->WriteNumber<uint8_t>(0);
}

void CCorvelLFO::FrequencyParam(float& value, int32_t m) {
  if (tempoSync) {
    if (m == 0) {
      value = tempoRate;
    } else if (m == 1) {
      const int32_t b = CorvelLowByteUnsigned(CorvelTrunc(value));
      tempoRate = static_cast<uint8_t>(b == 0 ? 1 : (b > 25 ? 25 : b));
    }
  } else {
    HertzParam(frequency, value, m);
  }
}

void CCorvelLFO::ShapeParam(int32_t& value, int32_t m) {
  if (m == 0)
    value = shape;
  else if (m == 1)
    shape = static_cast<uint8_t>(CorvelClampInt(CorvelLowByte(value), -1, 15));
}

void CCorvelLFO::DelayParam(float& value, int32_t m) {
  if (tempoSync) {
    if (m == 0)
      value = tempoDelay;
    else if (m == 1)
      tempoDelay = static_cast<uint8_t>(CorvelClampInt(CorvelTrunc(value), 0, 25));
  } else if (m == 0) {
    value = DelaySeconds(delay);
  } else if (m == 1) {
    delay = DelayValue(value);
  }
}

void CCorvelLFO::VariationParam(float& value, int32_t m) {
  if (m == 0)
    value = variation * 100.0f;
  else if (m == 1)
    variation = CorvelClampFloat(value, 0, 100) * 0.01f;
}

void CCorvelLFO::KeySyncParam(int32_t& value, int32_t m) {
  if (m == 0)
    value = keySync;
  else if (m == 1)
    keySync = static_cast<uint8_t>(CorvelClampInt(value, 0, 1));
}

// ---------------------------------------------------------------- function generator

CCorvelFuncGen::CCorvelFuncGen(CCorvelStream* stream, uint32_t modulatorNumber) : CCorvelModulator(modulatorNumber) {
  CCorvelTagReader reader(stream, kTag);
  if (!reader.IsValid()) return;
  ReadTimedHead(stream, delay, rate);
  uint16_t w = 0;
  stream->ReadNumber(direction);
  stream->ReadNumber(tempoRate);
  tempoRate = CorvelClampInt(tempoRate, 0, 24);
  stream->ReadNumber(w);
  smooth = w != 0;
  stream->ReadNumber(sync);
  stream->ReadNumber(w);
  tempoSync = w != 0;
  stream->ReadNumber(tempoDelay);
  stream->ReadNumber(length);
  for (float& v : stepValues) {
    stream->ReadNumber(v);
    v = std::isnan(v) ? 0.0f : CorvelClampFloat(v, -1.0f, 1.0f);
  }
  for (uint8_t& t : stepTriggers) {
    stream->ReadNumber(w);
    t = w != 0;
  }
}

void CCorvelFuncGen::Write(CCorvelStream* stream, CorvelTag) const {
  CCorvelTagWriter writer(stream, kTag);
  WriteTimedHead(stream, 1, delay, rate);
  stream->WriteNumber(direction);
  stream->WriteNumber(tempoRate);
  stream->WriteNumber<uint16_t>(smooth ? 1 : 0);
  stream->WriteNumber(sync);
  stream->WriteNumber<uint16_t>(tempoSync ? 1 : 0);
  stream->WriteNumber(tempoDelay);
  stream->WriteNumber(length);
  for (float v : stepValues) stream->WriteNumber(v);
  for (uint8_t t : stepTriggers) stream->WriteNumber<uint16_t>(t ? 1 : 0);
}

void CCorvelFuncGen::RateParam(float& value, int32_t m) {
  if (tempoSync) {
    if (m == 0)
      value = static_cast<float>(tempoRate + 1);
    else if (m == 1)
      tempoRate = CorvelClampInt(CorvelTrunc(value) - 1, 0, 24);
  } else {
    HertzParam(rate, value, m);
  }
}

void CCorvelFuncGen::SyncParam(int32_t& value, int32_t m) {
  if (m == 0)
    value = sync;
  else if (m == 1)
    sync = CorvelClampInt(value, 0, 2);
}

void CCorvelFuncGen::DirectionParam(int32_t& value, int32_t m) {
  if (m == 0) {
    value = direction;
  } else if (m == 1) {
    const int32_t b = CorvelLowByteUnsigned(value);
    direction = b > 5 ? 5 : b;
  }
}

void CCorvelFuncGen::LengthParam(int32_t& value, int32_t m) {
  if (m == 0)
    value = length;
  else if (m == 1)
    length = CorvelClampInt(value, 0, kSteps - 1);
}

// ---------------------------------------------------------------- ramp, lag

CCorvelRamp::CCorvelRamp(CCorvelStream* stream, uint32_t modulatorNumber) : CCorvelModulator(modulatorNumber) {
  CCorvelTagReader reader(stream, kTag);
  if (!reader.IsValid()) return;
  uint32_t version = 0;
  float f = 0;
  uint8_t ignored = 0;
  stream->ReadNumber(version);
  stream->ReadNumber(f);
  delay = DelayValue(f);
  stream->ReadNumber(f);
  // Early files stored the ramp time in seconds.
  rate = TablePosition(f > 0.5f ? CorvelValueFromTable(CorvelSegmentTable(), f) : f);
  stream->ReadNumber(flag);
  stream->ReadNumber(ignored);
}

void CCorvelRamp::Write(CCorvelStream* stream, CorvelTag) const {
  CCorvelTagWriter writer(stream, kTag);
  stream->WriteNumber<uint32_t>(1);
  stream->WriteNumber(DelaySeconds(delay));
  stream->WriteNumber(rate);
  stream->WriteNumber(flag);
  stream->WriteNumber<uint8_t>(0);
}

void CCorvelRamp::RateParam(float& value, int32_t m) {
  if (m == 0)
    value = static_cast<float>(CorvelTableToValue(CorvelSegmentTable(), rate));
  else if (m == 1)
    rate = TablePosition(CorvelValueFromTable(CorvelSegmentTable(), value));
}

void CCorvelLag::RateParam(float& value, int32_t m) {
  if (m == 0)
    value = rate * 10.0f;
  else if (m == 1)
    SetRateFromFile(value);
}

void CCorvelLag::SetRateFromFile(float tenths) { rate = CorvelClampFloat(tenths, 0, 10) * 0.1f; }

CCorvelModulatorList::~CCorvelModulatorList() {
  if (!owning_) Forget();
}

void CCorvelModulatorList::Forget() {
  while (GetCount() > 0) RemoveAt(GetCount() - 1);
}
