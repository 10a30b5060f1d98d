// Records every KVXLogEvent call of the process, for tests that check the
// trace events a library logs.
#pragma once

#include <cstdint>
#include <vector>

namespace kvx::test {

struct LoggedEvent {
  uint32_t code;
  uint32_t p1;
  uint32_t p2;
};

// The events logged since the last clear, oldest first.
std::vector<LoggedEvent> loggedEvents();
void clearLoggedEvents();

}  // namespace kvx::test
