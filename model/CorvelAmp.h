#pragma once
#include <cstdint>

#include "platform/CorvelTypes.h"

class CCorvelStream;

// A voice's amplifier: level, pan, output choice and envelope dynamic range.
class CCorvelAmp {
 public:
  static constexpr CorvelTag kTag = CorvelMakeTag("K8Am");
  static constexpr float kMinDb = -96.0f;
  static constexpr float kMaxDb = 10.0f;

  CCorvelAmp() = default;
  // Reads the "K8Am" body; the stream stands at its version field.
  explicit CCorvelAmp(CCorvelStream* stream);
  virtual ~CCorvelAmp() = default;
  CCorvelAmp(const CCorvelAmp&) = default;
  CCorvelAmp& operator=(const CCorvelAmp&) = default;

  virtual void Write(CCorvelStream* stream, CorvelTag tag = 0) const;

  // Limits to -96..+10 dB and derives the gain (0 at -96).
  void SetLevelDb(float db);
  void LevelParam(float& value, int32_t mode);
  // The pan as its signed code -64..+63.
  void PanParam(int32_t& value, int32_t mode);

  float level = 0.0f;
  float pan = 0.5f;
  uint8_t output = 0;
  uint8_t envelopeDynamicRange = 0;
  float gain = 1.0f;
};
