/*
 * Moves an amplifier's settings between stream, fields and get/set calls, with loaded and edited
 * levels both passing through SetLevelDb so that gain follows level.
 */
#include "model/CorvelAmp.h"

#include "model/CorvelModelMath.h"
#include "platform/CorvelChunk.h"

CCorvelAmp::CCorvelAmp(CCorvelStream* stream) {
  uint32_t version = 0;
  float db = 0;
  int8_t panCode = 0;
  uint8_t reserved = 0;
  stream->ReadNumber(version);
  stream->ReadNumber(db);
  // The stream carries no gain, so a plain store to level would leave it at 1.
  SetLevelDb(db);
  stream->ReadNumber(panCode);
  pan = CorvelDecodePan(panCode);
  stream->ReadNumber(output);
  stream->ReadNumber(envelopeDynamicRange);
  stream->ReadNumber(reserved);
}

void CCorvelAmp::Write(CCorvelStream* stream, CorvelTag) const {
  CCorvelTagWriter writer(stream, kTag);
  stream->WriteNumber<uint32_t>(1);
  stream->WriteNumber(level);
  stream->WriteNumber(static_cast<int8_t>(CorvelEncodePan(pan)));
  stream->WriteNumber(output);
  stream->WriteNumber(envelopeDynamicRange);
  stream->WriteNumber<uint8_t>(0);
}

void CCorvelAmp::SetLevelDb(float db) {
  level = CorvelClampFloat(db, kMinDb, kMaxDb);
  gain = level <= kMinDb ? 0.0f : CorvelGainFromDb(level);
}

// Mode 1 does not write the limited level back: setting 20 stores 10, which a mode 0 call then
// reports.
void CCorvelAmp::LevelParam(float& value, int32_t mode) {
  if (mode == 0)
    value = level;
  else if (mode == 1)
    SetLevelDb(value);
}

void CCorvelAmp::PanParam(int32_t& value, int32_t mode) {
  // A mode other than 0 or 1 changes neither value nor pan.
  if (mode == 0)
    value = CorvelEncodePan(pan);
  else if (mode == 1)
    pan = CorvelDecodePan(value);
}
