// Futex waits and wake-ups, the one place that calls the futex system calls.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>

namespace kvx::platform::detail {

// Shared futexes work across processes on shared mappings; private ones
// are cheaper and serve memory that only this process uses.
enum class FutexScope { Private, Shared };

// Sleeps while *word == expected, until woken or until `deadline`
// (absolute CLOCK_MONOTONIC; nullptr for none). Returns 0 when woken (which
// may be spurious), else EAGAIN (the word differed), ETIMEDOUT, EINTR or
// another errno value.
int futexWait(uint32_t* word, uint32_t expected, const timespec* deadline, FutexScope scope);

// Wakes every thread sleeping on `word`.
void futexWakeAll(uint32_t* word, FutexScope scope);

struct FutexWatch {
  uint32_t* word;
  uint32_t expected;
  FutexScope scope;
};

// Sleeps while every watched word holds its expected value (at most 128),
// until one is woken or `deadline`. Returns as futexWait does. On kernels
// without futex_waitv (before 5.16) it naps for a millisecond instead and
// returns 0, so callers that look again after every return still work.
int futexWaitAny(std::span<const FutexWatch> watches, const timespec* deadline);

}  // namespace kvx::platform::detail
