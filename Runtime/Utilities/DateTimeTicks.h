#pragma once
// 100-nanosecond ticks counted from the start of year 1.
#include <cstdint>

// Seconds since 1970-01-01 to ticks since 0001-01-01.
inline int64_t SecondsToTicks(int64_t seconds) { return seconds * 10000000LL + 621355968000000000LL; }
