#pragma once
#include <cstdint>

#include "platform/CorvelTypes.h"

class CCorvelStream;

// A voice's oscillator: tuning, key handling, glide, chorus and playback speed.
// Fields read from a file are kept as stored (key mode, assign group, glide
// curve ...), so that they are written back unchanged; the engine limits them
// where it uses them.
class CCorvelOscillator {
 public:
  static constexpr CorvelTag kTag = CorvelMakeTag("K8Oc");
  static constexpr uint32_t kVersion = 3;

  CCorvelOscillator() = default;
  // Reads the "K8Oc" body; the stream stands at its version field. A body that
  // ends at bodyEnd (when not -1) is not read past for the later groups.
  explicit CCorvelOscillator(CCorvelStream* stream, int64_t bodyEnd = -1);
  virtual ~CCorvelOscillator() = default;
  CCorvelOscillator(const CCorvelOscillator&) = default;
  CCorvelOscillator& operator=(const CCorvelOscillator&) = default;

  virtual void Write(CCorvelStream* stream, CorvelTag tag = 0) const;
  // The 28-byte record of the older bank format.
  void WriteK7(CCorvelStream* stream) const;

  float GlideSeconds() const;
  void GlideRateParam(float& value, int32_t mode);
  void ChorusItdParam(int32_t& value, int32_t mode);
  void KeyDelayParam(int32_t& value, int32_t mode);
  void KeyDelayModeParam(int32_t& value, int32_t mode);
  void SpeedParam(float& value, int32_t mode);

  // The key delay as stored in the chunk and the older record (16 bits).
  int16_t KeyDelayField() const;
  void SetSpeed(float percent);
  void UpdateReleaseTrigger() { releaseTrigger = keyMode >= 9 && keyMode <= 14 ? 1 : 0; }
  bool IsBeatsMode() const { return keyDelayMode != 0; }

  uint8_t linkFlag = 0;
  uint8_t keyAssignGroup = 0;
  float keyDelay = 0.0f;
  int16_t linkTarget = 0;
  float sampleOffset = 0.0f;
  int8_t transpose = 0;
  int8_t coarseTune = 0;
  float fineTune = 0.0f;
  float glideRate = 0.0f;
  uint8_t fixedPitch = 0;
  uint8_t keyMode = 0;
  uint8_t reserved = 0;
  float chorusWidth = 1.0f;
  float chorusAmount = 0.0f;
  float chorusItd = 0.0f;
  uint8_t keyLatch = 0;
  uint8_t glideCurve = 0;
  uint8_t releaseTrigger = 0;
  uint8_t keyDelayMode = 0;
  float speed = 0.0f;
  float speedOctaves = 0.0f;
  float loopSelect = 0.0f;
  uint8_t loopStart = 0;
};
