// A wait's end as an absolute CLOCK_MONOTONIC time, so that retries after
// spurious wake-ups never stretch the total wait.
#pragma once

#include <cstdint>
#include <ctime>

#include "kvx/platform/wait_result.h"

namespace kvx::platform::detail {

class Deadline {
public:
  // kInfinite gives a deadline that never passes.
  static Deadline after(uint32_t timeoutMs) {
    Deadline deadline;
    if (timeoutMs == kInfinite) return deadline;
    deadline.infinite_ = false;
    clock_gettime(CLOCK_MONOTONIC, &deadline.at_);
    deadline.at_.tv_sec += timeoutMs / 1000;
    deadline.at_.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (deadline.at_.tv_nsec >= 1000000000L) {
      deadline.at_.tv_sec += 1;
      deadline.at_.tv_nsec -= 1000000000L;
    }
    return deadline;
  }

  // The absolute time, or nullptr when there is none.
  const timespec* time() const { return infinite_ ? nullptr : &at_; }

  bool passed() const {
    if (infinite_) return false;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > at_.tv_sec || (now.tv_sec == at_.tv_sec && now.tv_nsec >= at_.tv_nsec);
  }

private:
  bool infinite_ = true;
  timespec at_{};
};

}  // namespace kvx::platform::detail
