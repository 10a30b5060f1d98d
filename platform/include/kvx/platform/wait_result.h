// Results of waiting on a kernel object, with the values the original
// platform used, so callers that hand them on keep the old numbers.
#pragma once

#include <cstdint>

namespace kvx::platform {

// A timeout in milliseconds of this value never expires.
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

enum class WaitResult : uint32_t {
  Signaled = 0,          // the object was signalled (a mutex: now owned)
  Abandoned = 0x80,      // a mutex whose owner died: now owned by the caller
  Timeout = 258,         // the time ran out first
  Failed = 0xFFFFFFFFu,  // see WaitStatus::error
};

// What a wait returned. `index` tells which object of a wait on several
// ended the wait (0 for a single object); `error` is the platform error
// number when the result is Failed, else 0.
struct [[nodiscard]] WaitStatus {
  WaitResult result = WaitResult::Failed;
  uint32_t index = 0;
  uint32_t error = 0;

  // The single number the original wait functions returned: the index for
  // Signaled, 0x80 + index for Abandoned, else the result itself.
  uint32_t code() const {
    switch (result) {
      case WaitResult::Signaled: return index;
      case WaitResult::Abandoned: return 0x80u + index;
      default: return static_cast<uint32_t>(result);
    }
  }
  // Signaled or Abandoned: the caller got the object.
  bool acquired() const { return result == WaitResult::Signaled || result == WaitResult::Abandoned; }

  friend bool operator==(const WaitStatus& status, WaitResult result) { return status.result == result; }
};

}  // namespace kvx::platform
