/*
 * Holds one fixed block from the platform's allocator; without it the capacity is 0 and Append
 * refuses everything.
 */
#include "vsti/CorvelVSTMidiBuffer.h"

#include <cstring>

#include "platform/CorvelPlatform.h"

CCorvelVSTMidiBuffer::CCorvelVSTMidiBuffer() {
  buffer = static_cast<uint8_t*>(gCorvelPlatform ? gCorvelPlatform->Alloc(kCapacity) : nullptr);
  capacity = buffer ? kCapacity : 0;
}

CCorvelVSTMidiBuffer::~CCorvelVSTMidiBuffer() {
  if (buffer && gCorvelPlatform) gCorvelPlatform->Free(buffer);
}

bool CCorvelVSTMidiBuffer::Append(const uint8_t* bytes, int32_t n) {
  // With 1530 bytes held, 5 more fit (1535 < 1536) but 6 do not.
  if (!buffer || n <= 0 || length + n >= capacity) return false;
  std::memcpy(buffer + length, bytes, static_cast<size_t>(n));
  length += n;
  return true;
}
