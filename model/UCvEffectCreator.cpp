/*
 * Looks up effect types in the catalogue by GUID or by type code, scanning the list that the
 * implementing class supplies through Count and GetGuid. Type codes come from a CRC-32 over the
 * GUID's 16 bytes, so a code is matched by recomputing it for one entry after another until one
 * fits.
 */
#include "model/UCvEffectCreator.h"

#include <cstring>

UCvEffectCreator* gCvEffectCreator = nullptr;

UCvEffectCreator::~UCvEffectCreator() {
  // A catalogue that replaced this one in the pointer stays registered.
  if (gCvEffectCreator == this) gCvEffectCreator = nullptr;
}

CFxData* UCvEffectCreator::CreateByGuid(const CorvelGuid& guid) {
  const int32_t index = IndexOfGuid(guid);
  return index < 0 ? nullptr : CreateByIndex(index);
}

int32_t UCvEffectCreator::IndexOfTypeCode(float code) {
  const int32_t n = Count();
  for (int32_t i = 0; i < n; ++i)
    if (CorvelSameTypeCode(TypeCodeOfGuid(GetGuid(i)), code)) return i;
  return -1;
}

int32_t UCvEffectCreator::IndexOfGuid(const CorvelGuid& guid) {
  const int32_t n = Count();
  for (int32_t i = 0; i < n; ++i)
    if (GetGuid(i) == guid) return i;
  return -1;
}

float UCvEffectCreator::TypeCodeOfGuid(const CorvelGuid& guid) { return CorvelEffectTypeCode(guid); }

// The nine ASCII bytes "123456789" give 0xCBF43926; zero bytes give 0.
uint32_t CorvelCrc32(const void* data, uint32_t bytes) {
  static const struct Table {
    uint32_t v[256];
    Table() {
      for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        v[i] = c;
      }
    }
  } table;
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t crc = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < bytes; ++i) crc = table.v[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

float CorvelEffectTypeCode(const CorvelGuid& guid) {
  const uint32_t crc = CorvelCrc32(guid.bytes, 16);
  float code;
  std::memcpy(&code, &crc, 4);
  return code;
}

// Unlike ==, this finds a NaN equal to itself and tells 0.0 from -0.0.
bool CorvelSameTypeCode(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }
