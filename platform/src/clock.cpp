/*
 * Supplies a monotonic millisecond counter, the local time in fields, and sleeping. Both local
 * time functions share one conversion; the one without milliseconds repeats it only when the
 * second changes.
 */
#include "kvx/platform/clock.h"

#include <ctime>
#include <sched.h>

namespace kvx::platform {

// Wraps to 0 after 2^32 ms, about 49.7 days, so compare two values by their unsigned difference.
uint32_t tickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

namespace {

// tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
LocalTime brokenDown(const timespec& now) {
  tm broken{};
  localtime_r(&now.tv_sec, &broken);
  return LocalTime{static_cast<uint16_t>(broken.tm_year + 1900), static_cast<uint16_t>(broken.tm_mon + 1),
                   static_cast<uint16_t>(broken.tm_wday),        static_cast<uint16_t>(broken.tm_mday),
                   static_cast<uint16_t>(broken.tm_hour),        static_cast<uint16_t>(broken.tm_min),
                   static_cast<uint16_t>(broken.tm_sec),         static_cast<uint16_t>(now.tv_nsec / 1000000)};
}

}  // namespace

LocalTime localTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return brokenDown(now);
}

LocalTime localTimeToTheSecond() {
  // Per thread, so no thread waits for another's conversion.
  thread_local bool cached = false;
  thread_local time_t cachedSecond = 0;
  thread_local LocalTime cachedTime{};
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  if (!cached || now.tv_sec != cachedSecond) {
    // Makes the milliseconds 0 on every call, fresh or cached.
    now.tv_nsec = 0;
    cachedTime = brokenDown(now);
    cachedSecond = now.tv_sec;
    cached = true;
  }
  return cachedTime;
}

void sleepMilliseconds(uint32_t milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // When a signal interrupts it, nanosleep stores the remaining time in wait, so the next round
  // sleeps only the rest.
  while (nanosleep(&wait, &wait) != 0) {
  }
}

}  // namespace kvx::platform
