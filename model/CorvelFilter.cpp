/*
 * Stores a voice's filter setting as a chunk, converts it to the older fixed record, and changes
 * single fields by parameter id. Reading and Write must keep the same field order, since nothing
 * in the body names the fields. Edits go through SetParam, which reaches the designer sections by
 * a flat index through SectionParam and SectionField.
 */
#include "model/CorvelFilter.h"

#include "model/CorvelModelMath.h"
#include "model/CorvelParamIds.h"
#include "platform/CorvelChunk.h"

namespace {
// File order, which differs from the parameter order in SectionField: here each frequency comes
// before its gain.
void ReadSection(CCorvelStream* stream, CorvelFilterSection& s) {
  stream->ReadNumber(s.type);
  stream->ReadNumber(s.lowFrequency);
  stream->ReadNumber(s.lowGain);
  stream->ReadNumber(s.highFrequency);
  stream->ReadNumber(s.highGain);
  stream->ReadNumber(s.reserved);
}
}  // namespace

// The version is read only to move past it. Gain is limited to 0..1; frequency is taken as stored.
CCorvelFilter::CCorvelFilter(CCorvelStream* stream) {
  uint32_t version = 0;
  uint8_t ignored = 0;
  stream->ReadNumber(version);
  stream->ReadNumber(type);
  stream->ReadNumber(frequency);
  stream->ReadNumber(gain);
  gain = CorvelClampFloat(gain, 0, 1);
  for (int8_t& m : morph) stream->ReadNumber(m);
  for (uint8_t& r : reserved) stream->ReadNumber(r);
  for (CorvelFilterSection& s : sections) ReadSection(stream, s);
  stream->ReadNumber(ignored);
}

void CCorvelFilter::Write(CCorvelStream* stream, CorvelTag) const {
  CCorvelTagWriter writer(stream, kTag);
  stream->WriteNumber<uint32_t>(1);
  stream->WriteNumber(type);
  stream->WriteNumber(frequency);
  stream->WriteNumber(gain);
  for (int8_t m : morph) stream->WriteNumber(m);
  for (uint8_t r : reserved) stream->WriteNumber(r);
  for (const CorvelFilterSection& s : sections) {
    const uint8_t b[6] = {s.type, s.lowFrequency, s.lowGain, s.highFrequency, s.highGain, s.reserved};
    stream->Write(b, 6);
  }
  stream->WriteNumber<uint8_t>(0);
}

// Frequency 1.0 becomes 255 and gain 1.0 becomes 127. The older record has no place for the
// sections, so 36 zero bytes fill it up to 52.
void CCorvelFilter::WriteLegacy(CCorvelStream* stream) const {
  stream->WriteNumber(type);
  stream->WriteNumber<uint8_t>(0);
  stream->WriteNumber(static_cast<uint8_t>(CorvelClampInt(CorvelTrunc(frequency * 255.0), 0, 255)));
  stream->WriteNumber(static_cast<uint8_t>(CorvelClampInt(CorvelTrunc(gain * 127.0), 0, 255)));
  for (int8_t m : morph) stream->WriteNumber(m);
  for (uint8_t r : reserved) stream->WriteNumber(r);
  for (int i = 0; i < 9; ++i) stream->WriteNumber<uint32_t>(0);
}

// Index 13 is section 2, field 3, its high frequency. The reserved byte has no index; an index out
// of range gives null.
uint8_t* CCorvelFilter::SectionField(int32_t index) {
  if (index < 0 || index >= kSections * kSectionFields) return nullptr;
  CorvelFilterSection& s = sections[index / kSectionFields];
  switch (index % kSectionFields) {
    case 0: return &s.lowGain;
    case 1: return &s.lowFrequency;
    case 2: return &s.highGain;
    case 3: return &s.highFrequency;
    default: return &s.type;
  }
}

void CCorvelFilter::SectionParam(int32_t& local, int32_t index, int32_t mode) {
  uint8_t* field = SectionField(index);
  if (mode == 0) {
    // Read back as signed, so a stored 200 comes out as -56.
    local = field ? static_cast<int8_t>(*field) : 0;
  } else if (mode == 1 && field) {
    int32_t v = CorvelLowByte(local);
    // Only the type is limited: 7 is stored as 4.
    if (index % kSectionFields == 4) v = CorvelClampInt(v, 0, 4);
    CorvelStoreShared(*field, static_cast<uint8_t>(v));
  }
}

// An id that matches no field stores nothing and still returns the value as a whole number.
float CCorvelFilter::SetParam(int32_t id, const CorvelValue& value) {
  namespace Pid = CorvelParamId;
  if (id == Pid::kFilterFrequency) {
    CorvelStoreShared(frequency, value.AsFloat());
    return frequency;
  }
  if (id == Pid::kFilterGain) {
    CorvelStoreShared(gain, CorvelClampFloat(value.AsFloat(), 0, 1));
    return gain;
  }
  int32_t v = value.AsInt();
  if (Pid::kFilterMorph.Has(id))
    CorvelStoreShared(morph[Pid::kFilterMorph.Offset(id)], static_cast<int8_t>(CorvelLowByte(v)));
  else if (id == Pid::kFilterType)
    CorvelStoreShared(type, static_cast<uint8_t>(v));
  else if (Pid::kFilterSections.Has(id))
    SectionParam(v, Pid::kFilterSections.Offset(id), 1);
  return static_cast<float>(v);
}
