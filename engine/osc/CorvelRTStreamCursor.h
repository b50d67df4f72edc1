#pragma once
#include <cstdint>

// Where a streamed channel is being read: one segment of the fetched table.
struct CvRTStreamCursor {
  int32_t segment = 0;
  const void* data = nullptr;
  int32_t integerStart = 0;
  double start = 0;
  double position = 0;  // relative to start
  double end = 0;
  double relativeEnd = 0;
};
