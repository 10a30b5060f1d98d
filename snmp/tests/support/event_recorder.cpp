// A recording KVXLogEvent. The event-log library is not linked into these
// tests; the SNMP library's calls resolve to this definition instead.
#include "event_recorder.h"

#include <mutex>

#include "kvx/platform/export.h"

namespace {
std::mutex eventsMutex;
std::vector<kvx::test::LoggedEvent>& events() {
  static std::vector<kvx::test::LoggedEvent> recorded;
  return recorded;
}
}  // namespace

KVX_EXTERN_C uint32_t KVXLogEvent(uint32_t code, uint32_t p1, uint32_t p2) {
  std::lock_guard lock(eventsMutex);
  events().push_back({code, p1, p2});
  return 0x01030001;
}

namespace kvx::test {

std::vector<LoggedEvent> loggedEvents() {
  std::lock_guard lock(eventsMutex);
  return events();
}

void clearLoggedEvents() {
  std::lock_guard lock(eventsMutex);
  events().clear();
}

}  // namespace kvx::test
