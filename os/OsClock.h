#pragma once
#include <cstdint>

// Monotonic time in microseconds.
uint64_t OsMicroseconds();
// Wall-clock time as 100-nanosecond units since 1601-01-01, the unit file times use.
int64_t OsSystemTime100ns();
void OsSleepMilliseconds(uint32_t ms);
