/*
 * Keeps events in one mutex-guarded vector: KVXLogEvent appends to it from the calling thread, and
 * takeLoggedEvents swaps it for an empty one under the same lock.
 */
#include "recording_event_log.h"

#include <mutex>
#include <utility>

#include "kvx/event_log_api.h"

namespace kvx::test {
namespace {
std::mutex eventsMutex;
std::vector<LoggedEvent> events;
}  // namespace

std::vector<LoggedEvent> takeLoggedEvents() {
  std::lock_guard lock(eventsMutex);
  return std::exchange(events, {});
}

}  // namespace kvx::test

uint32_t KVXLogEvent(uint32_t code, uint32_t parameter1, uint32_t parameter2) {
  std::lock_guard lock(kvx::test::eventsMutex);
  kvx::test::events.push_back({code, parameter1, parameter2});
  return 0x01030001;
}
