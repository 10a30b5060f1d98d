// Time as the runtime sees it: a millisecond tick, local wall-clock time
// broken down, and sleeping.
#pragma once

#include <cstdint>

#include "kvx/platform/export.h"

namespace kvx::platform {

// Milliseconds since an arbitrary start, monotonic; wraps after 49.7 days
// like the original tick count, so compare ticks by subtraction. It is the
// machine's monotonic clock, the same in every process, so ticks taken in
// two processes can be compared too.
KVX_EXPORT uint32_t tickCount();

struct LocalTime {
  uint16_t year;          // e.g. 2026
  uint16_t month;         // 1-12
  uint16_t dayOfWeek;     // 0-6, 0 = Sunday
  uint16_t day;           // 1-31
  uint16_t hour;          // 0-23
  uint16_t minute;        // 0-59
  uint16_t second;        // 0-59 (60 on a leap second)
  uint16_t milliseconds;  // 0-999
};

// The device's local time now, in the time zone of the process.
KVX_EXPORT LocalTime localTime();

// The local time to the whole second (milliseconds 0), for stamping records
// on hot paths. Converting to local time costs far more than reading the
// clock, so each thread converts at most once per second and reuses the
// result until the second changes. The second is read from the coarse wall
// clock, which may lag the precise one by a clock tick (a few milliseconds).
KVX_EXPORT LocalTime localTimeToTheSecond();

// Sleeps at least `milliseconds`; 0 yields the processor.
KVX_EXPORT void sleepMilliseconds(uint32_t milliseconds);

}  // namespace kvx::platform
