#pragma once
#include <cstdint>

#include "platform/CorvelObject.h"
#include "platform/CorvelTypes.h"

class CCorvelStream;

// Effect settings of the older format that a preset carries without
// interpreting them: four bytes and a four-byte block, never swapped.
class CCorvelK7Effect : public CCorvelObject {
 public:
  static constexpr CorvelTag kTag = CorvelMakeTag("K8E1");

  CCorvelK7Effect() = default;
  CCorvelK7Effect(const CCorvelK7Effect&) = default;
  CCorvelK7Effect& operator=(const CCorvelK7Effect&) = default;

  // One "K8E1" chunk; a wrong tag leaves the record as it is and sets status 6.
  void Read(CCorvelStream* stream);
  void Write(CCorvelStream* stream) const;
  // The eight bytes as the older preset header holds them.
  void ReadRecord(CCorvelStream* stream);

  uint8_t bytes[4] = {};
  uint8_t block[4] = {};
};
