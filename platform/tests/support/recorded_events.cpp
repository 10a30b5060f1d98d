#include "recorded_events.h"

#include <mutex>
#include <utility>

#include "kvx/platform/event_sink.h"

namespace kvx::test {
namespace {

std::mutex eventsMutex;
std::vector<LoggedEvent>& events() {
  static std::vector<LoggedEvent> recorded;
  return recorded;
}

uint32_t record(uint32_t code, uint32_t parameter1, uint32_t parameter2) {
  std::lock_guard lock(eventsMutex);
  events().push_back({code, parameter1, parameter2});
  return 0x01030001;  // the event log's "stored"
}

// Installed once, on first use, and kept for the program's life.
void startRecording() { static kvx::platform::EventSinkOverride recorder(&record); }

}  // namespace

std::vector<LoggedEvent> takeLoggedEvents() {
  startRecording();
  std::lock_guard lock(eventsMutex);
  return std::exchange(events(), {});
}

std::vector<LoggedEvent> loggedEvents() {
  startRecording();
  std::lock_guard lock(eventsMutex);
  return events();
}

void clearLoggedEvents() { takeLoggedEvents(); }

}  // namespace kvx::test
