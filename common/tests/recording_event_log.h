// A KVXLogEvent for test programs: records every event instead of storing it
// in the shared log, so tests can see what the quiet paths logged.
#pragma once

#include <cstdint>
#include <vector>

namespace kvx::test {

struct LoggedEvent {
  uint32_t code;
  uint32_t parameter1;
  uint32_t parameter2;
  friend bool operator==(const LoggedEvent&, const LoggedEvent&) = default;
};

// The events logged since the last call, oldest first.
std::vector<LoggedEvent> takeLoggedEvents();

}  // namespace kvx::test
