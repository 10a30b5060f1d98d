// The events a test program's libraries report, recorded instead of stored
// in the shared event log, so tests can see what the quiet paths logged.
//
// Recording starts at the first call of either function and lasts for the
// rest of the program: from then on every kvx::platform::logEvent of the
// process lands here, whether or not the event log is loaded. Tests call
// one of them before the code under test runs.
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

// The events recorded since the last take or clear, oldest first; taking
// them clears the record.
std::vector<LoggedEvent> takeLoggedEvents();
// The events recorded since the last take or clear, which stay recorded.
std::vector<LoggedEvent> loggedEvents();
void clearLoggedEvents();

}  // namespace kvx::test
