#pragma once
#include <cstdint>
#include <string>

#include "platform/CorvelTypes.h"

class CFxData;

// The catalogue of effect types the program can make, one per process. The
// effect registry implements it and stores it in gCvEffectCreator; the model
// reaches effect types only through here, and every use is skipped when no
// catalogue exists.
//
// A stored effect is named by its 16-byte GUID; parameters present it as a
// catalogue index or as a type code: a float whose 32 bits are the CRC-32 of
// the GUID. Such a code may have any bit pattern, NaN included, so codes are
// compared as bit patterns and never as numbers.
class UCvEffectCreator {
 public:
  UCvEffectCreator() = default;
  UCvEffectCreator(const UCvEffectCreator&) = delete;
  UCvEffectCreator& operator=(const UCvEffectCreator&) = delete;
  // Clears the process-wide pointer when it names this catalogue.
  virtual ~UCvEffectCreator();

  // A new definition, or null for an index outside the list or a factory that fails.
  virtual CFxData* CreateByIndex(int32_t index) = 0;
  // A new definition for the GUID, or null when no registered effect has it.
  virtual CFxData* CreateByGuid(const CorvelGuid& guid);
  virtual int32_t IndexOfTypeCode(float code);
  virtual int32_t IndexOfGuid(const CorvelGuid& guid);
  virtual int32_t Count() = 0;
  // Nothing for an index outside the list.
  virtual void GetName(int32_t index, std::u16string& text) = 0;
  // All zero for an index outside the list.
  virtual CorvelGuid GetGuid(int32_t index) = 0;
  virtual float TypeCodeOfGuid(const CorvelGuid& guid);
};

extern UCvEffectCreator* gCvEffectCreator;

// CRC-32 as zlib computes it (reflected IEEE 802.3 polynomial, initial value
// and final complement all ones).
uint32_t CorvelCrc32(const void* data, uint32_t bytes);
// The type code of an effect type, and its comparison by bits.
float CorvelEffectTypeCode(const CorvelGuid& guid);
bool CorvelSameTypeCode(float a, float b);
