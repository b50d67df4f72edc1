#pragma once
#include <cstdint>

#include "platform/CorvelSharedField.h"
#include "platform/CorvelTypes.h"
#include "platform/CorvelValue.h"

class CCorvelStream;

// One stage of the designer filter type.
struct CorvelFilterSection {
  uint8_t type = 0;  // 0 off, 1 EQ, 2 LP, 3 HP (4 accepted)
  uint8_t lowFrequency = 0;
  uint8_t lowGain = 0;
  uint8_t highFrequency = 0;
  uint8_t highGain = 0;
  uint8_t reserved = 0;
};

// A voice's filter setting: the engine's filter type, frequency and gain, the
// morph bytes and the designer sections.
class CCorvelFilter {
 public:
  static constexpr CorvelTag kTag = CorvelMakeTag("K8Fl");
  static constexpr int32_t kSections = 6;
  static constexpr int32_t kSectionFields = 5;
  static constexpr uint8_t kNoFilter = 127;

  CCorvelFilter() = default;
  // Reads the "K8Fl" body; the stream stands at its version field.
  explicit CCorvelFilter(CCorvelStream* stream);
  // A copy of the source, or the defaults when there is none.
  explicit CCorvelFilter(const CCorvelFilter* source) {
    if (source) *this = *source;
  }
  CCorvelFilter(const CCorvelFilter&) = default;
  CCorvelFilter& operator=(const CCorvelFilter&) = default;
  virtual ~CCorvelFilter() = default;

  virtual void Write(CCorvelStream* stream, CorvelTag tag = 0) const;
  // The 52-byte record of the older bank format.
  void WriteLegacy(CCorvelStream* stream) const;

  // index 0..29: section index / 5, field index % 5 (low gain, low frequency,
  // high gain, high frequency, type).
  void SectionParam(int32_t& local, int32_t index, int32_t mode);
  // Sets one field by voice parameter id and returns the value taken as a float.
  float SetParam(int32_t id, const CorvelValue& value);

  // SetParam writes each field whole (CorvelStoreShared): the render may be
  // copying the setting into a voice meanwhile.
  uint8_t type = kNoFilter;
  float frequency = 1.0f;
  float gain = 0.0f;
  int8_t morph[8] = {};
  uint8_t reserved[4] = {};
  CorvelFilterSection sections[kSections];

 protected:
  uint8_t* SectionField(int32_t index);
};
