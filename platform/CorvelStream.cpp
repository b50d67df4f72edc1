/*
 * Builds array, tag and zero-fill transfers on the virtual Read and Write, swapping array elements
 * to the stream's byte order.
 */
#include "platform/CorvelStream.h"

#include <algorithm>

int32_t CCorvelStream::WriteArray(void* buffer, uint32_t totalBytes, uint32_t elementSize) {
  if (byteOrder_ == kCorvelLittleEndian || elementSize < 2) return Write(buffer, totalBytes);
  auto* p = static_cast<uint8_t*>(buffer);
  const uint32_t count = totalBytes / elementSize;
  for (uint32_t i = 0; i < count; ++i) gCorvelPlatform->SwapToStreamOrder(p + i * elementSize, elementSize, byteOrder_);
  const int32_t written = Write(buffer, totalBytes);
  // Restores the caller's elements even when Write failed; the buffer must be writable, and no
  // other thread may read it during the call.
  for (uint32_t i = 0; i < count; ++i) gCorvelPlatform->SwapToStreamOrder(p + i * elementSize, elementSize, byteOrder_);
  return written;
}

bool CCorvelStream::ReadTag(CorvelTag& tag) {
  uint8_t b[4] = {};
  tag = 0;
  if (Read(b, 4) != 4) return false;
  tag = CorvelTagFromBytes(b);
  return true;
}

bool CCorvelStream::WriteTag(CorvelTag tag) {
  uint8_t b[4];
  CorvelTagToBytes(tag, b);
  return Write(b, 4) == 4;
}

void CCorvelStream::WriteZeros(int64_t n) {
  static const uint8_t zeros[256] = {};
  while (n > 0) {
    // Limits each write to the zero buffer: n = 600 goes out as 256, 256 and 88.
    const uint32_t k = static_cast<uint32_t>(std::min<int64_t>(n, sizeof zeros));
    Write(zeros, k);
    n -= k;
  }
}
