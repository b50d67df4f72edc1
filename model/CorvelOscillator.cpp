/*
 * Converts an oscillator between its stored units and its working values: percentages become
 * fractions, milliseconds become seconds, and glide seconds become a position on the glide table.
 * The chunk form is read and written, the older record only written. The Param methods share these
 * conversions; mode 0 gets, mode 1 sets, and other modes do nothing. Two members are derived and
 * must follow their source: releaseTrigger from keyMode, and speedOctaves from speed.
 */
#include "model/CorvelOscillator.h"

#include "model/CorvelModelMath.h"
#include "platform/CorvelChunk.h"

namespace {
// Outside beats mode 2500 gives 2.5 seconds and 15000 is held at 10. In beats mode the number is
// kept as it is, within 0..25, so 30 gives 25.
float KeyDelayFromField(int32_t k, bool beats) {
  if (!beats) return static_cast<float>((k < 10000 ? k : 10000) * 0.001);
  return static_cast<float>(CorvelClampInt(k, 0, 25));
}
bool Fits(CCorvelStream* stream, int64_t bodyEnd, int64_t bytes) {
  return bodyEnd < 0 || stream->Tell() + bytes <= bodyEnd;
}
}  // namespace

CCorvelOscillator::CCorvelOscillator(CCorvelStream* stream, int64_t bodyEnd) {
  uint32_t version = 0;
  int16_t k = 0;
  float f = 0;
  int8_t itd = 0;
  stream->ReadNumber(version);
  stream->ReadNumber(linkFlag);
  stream->ReadNumber(keyAssignGroup);
  stream->ReadNumber(k);
  // The mode comes later in the body, and only from version 2 on, so the field is first taken as
  // milliseconds. k keeps the raw number for a second conversion: 12 is 0.012 here but becomes 12
  // if beats mode is then read.
  keyDelay = KeyDelayFromField(k, false);
  keyDelayMode = 0;
  stream->ReadNumber(linkTarget);
  stream->ReadNumber(f);
  sampleOffset = CorvelClampFloat(f, 0, 100) * 0.01f;
  stream->ReadNumber(transpose);
  stream->ReadNumber(coarseTune);
  stream->ReadNumber(f);
  fineTune = f * 0.01f;
  stream->ReadNumber(f);
  glideRate = CorvelValueFromTable(CorvelGlideTable(), f);
  stream->ReadNumber(fixedPitch);
  stream->ReadNumber(keyMode);
  stream->ReadNumber(reserved);
  stream->ReadNumber(f);
  chorusWidth = CorvelClampFloat(f, 0, 100) * 0.01f;
  stream->ReadNumber(f);
  chorusAmount = CorvelClampFloat(f, 0, 100) * 0.01f;
  stream->ReadNumber(itd);
  chorusItd = CorvelClampInt(itd, -32, 32) * (1.0f / 32);
  stream->ReadNumber(keyLatch);
  stream->ReadNumber(glideCurve);
  if (version >= 2 && Fits(stream, bodyEnd, 2)) {
    uint8_t ignored = 0;
    stream->ReadNumber(keyDelayMode);
    stream->ReadNumber(ignored);
    keyDelay = KeyDelayFromField(k, IsBeatsMode());
  }
  // Has to wait until keyMode is read; code that changes keyMode later must call it again.
  UpdateReleaseTrigger();
  speed = speedOctaves = loopSelect = 0;
  loopStart = 0;
  // Ten bytes are two floats and a 16-bit flag. If the body is too short for all of them, none is
  // read and speed and loop stay off.
  if (version >= 3 && Fits(stream, bodyEnd, 10)) {
    uint16_t start = 0;
    stream->ReadNumber(f);
    SetSpeed(f);
    stream->ReadNumber(f);
    loopSelect = CorvelClampFloat(f, 0, 100) * 0.01f;
    stream->ReadNumber(start);
    loopStart = start != 0;
  }
}

int16_t CCorvelOscillator::KeyDelayField() const {
  // Rounding matters for seconds, since a float such as 0.001 is not exact and cutting off the
  // fraction could lose a millisecond on each save.
  const int32_t v = IsBeatsMode() ? CorvelTrunc(keyDelay) : CorvelRoundHalfAway(keyDelay * 1000.0);
  return static_cast<int16_t>(CorvelClampInt(v, INT16_MIN, INT16_MAX));
}

void CCorvelOscillator::Write(CCorvelStream* stream, CorvelTag) const {
  CCorvelTagWriter writer(stream, kTag);
  stream->WriteNumber(kVersion);
  stream->WriteNumber(linkFlag);
  stream->WriteNumber(keyAssignGroup);
  stream->WriteNumber(KeyDelayField());
  stream->WriteNumber(linkTarget);
  stream->WriteNumber(sampleOffset * 100.0f);
  stream->WriteNumber(transpose);
  stream->WriteNumber(coarseTune);
  stream->WriteNumber(fineTune * 100.0f);
  stream->WriteNumber(GlideSeconds());
  stream->WriteNumber(fixedPitch);
  stream->WriteNumber(keyMode);
  stream->WriteNumber(reserved);
  stream->WriteNumber(chorusWidth * 100.0f);
  stream->WriteNumber(chorusAmount * 100.0f);
  stream->WriteNumber(static_cast<int8_t>(CorvelClampInt(CorvelRoundHalfAway(chorusItd * 32.0), -128, 127)));
  stream->WriteNumber(keyLatch);
  stream->WriteNumber(glideCurve);
  stream->WriteNumber(keyDelayMode);
  // Fills the byte that the constructor reads and ignores behind the delay mode.
  stream->WriteNumber<uint8_t>(0);
  stream->WriteNumber(speed);
  stream->WriteNumber(loopSelect * 100.0f);
  stream->WriteNumber<uint16_t>(loopStart ? 1 : 0);
}

float CCorvelOscillator::GlideSeconds() const {
  return static_cast<float>(CorvelTableToValue(CorvelGlideTable(), glideRate));
}

void CCorvelOscillator::GlideRateParam(float& value, int32_t mode) {
  if (mode == 0)
    value = GlideSeconds();
  else if (mode == 1)
    glideRate = CorvelValueFromTable(CorvelGlideTable(), value);
}

void CCorvelOscillator::ChorusItdParam(int32_t& value, int32_t mode) {
  if (mode == 0)
    value = static_cast<int8_t>(CorvelClampInt(CorvelRoundHalfAway(chorusItd * 32.0), -128, 127));
  else if (mode == 1)
    chorusItd = CorvelClampInt(CorvelLowByte(value), -32, 32) * (1.0f / 32);
}

void CCorvelOscillator::KeyDelayParam(int32_t& value, int32_t mode) {
  if (mode == 0) {
    value = KeyDelayField();
  } else if (mode == 1) {
    // Only the low 16 bits count, as a signed number: 70000 becomes 4464, or 4.464 seconds. The
    // unit is that of the current mode, so a caller changing both sets the mode first.
    const int32_t v = static_cast<int16_t>(value & 0xFFFF);
    keyDelay = KeyDelayFromField(v, IsBeatsMode());
  }
}

void CCorvelOscillator::KeyDelayModeParam(int32_t& value, int32_t mode) {
  if (mode == 0) {
    value = keyDelayMode;
  } else if (mode == 1) {
    keyDelayMode = static_cast<uint8_t>(value);
    // The number is not converted between units, so a beats value of 25 would turn into 25
    // seconds; it is cut to the 10 second limit.
    if (keyDelayMode == 0 && keyDelay * 1000.0f > 10000.0f) keyDelay = 10.0f;
  }
}

void CCorvelOscillator::SetSpeed(float percent) {
  // Zero means no speed setting and must skip the clamp, which would raise it to 50. NaN, the one
  // value unequal to itself, is treated alike. Otherwise 200 gives +1 octave, 50 gives -1, and 30
  // is first raised to 50.
  if (percent == 0 || !(percent == percent)) {
    speed = speedOctaves = 0;
    return;
  }
  speed = CorvelClampFloat(percent, 50, 200);
  speedOctaves = static_cast<float>(gCorvelPlatform->Log2(speed * 0.01));
}

void CCorvelOscillator::SpeedParam(float& value, int32_t mode) {
  if (mode == 0)
    value = speed;
  else if (mode == 1)
    SetSpeed(value);
}

void CCorvelOscillator::WriteK7(CCorvelStream* stream) const {
  auto byte = [stream](int32_t v) { stream->WriteNumber(static_cast<int8_t>(CorvelClampInt(v, -128, 127))); };
  const uint8_t zeros[4] = {};
  stream->WriteNumber(linkFlag);
  stream->WriteNumber(keyAssignGroup);
  stream->WriteNumber(KeyDelayField());
  stream->WriteNumber(linkTarget);
  stream->WriteNumber(static_cast<int16_t>(CorvelClampInt(CorvelTrunc(sampleOffset * 127.0), INT16_MIN, INT16_MAX)));
  stream->WriteNumber(transpose);
  stream->WriteNumber(coarseTune);
  byte(CorvelRoundHalfAway(fineTune * 64.0));
  byte(CorvelRoundHalfAway(glideRate * 127.0));
  stream->WriteNumber(fixedPitch);
  stream->WriteNumber(keyMode);
  stream->WriteNumber(reserved);
  // Full width is stored as 0 and narrower ones as negatives: 1.0 gives 0, 0.5 gives -64 and 0
  // gives -128.
  byte(CorvelTrunc(chorusWidth * 128.0 - 128.0));
  byte(CorvelRoundHalfAway(chorusAmount * 127.0));
  stream->WriteNumber<uint8_t>(0);
  byte(CorvelRoundHalfAway(chorusItd * 32.0));
  stream->WriteNumber<uint8_t>(0);
  stream->Write(zeros, 4);
  stream->WriteNumber(keyLatch);
  stream->Write(zeros, 2);
  stream->WriteNumber(glideCurve);
}
