// Test support for the event log as processes use it: the real libevlog.so,
// loaded into the test's own device instance (in this process or a forked
// child), with small helpers over its exports and the registry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kvx/evlog.h"
#include "kvx/evlog_library.h"

namespace kvx::evlog::test {

// Loads the library; throws std::runtime_error when it can't.
EventLogLibrary loadEventLog();

// Every record the next read hands this process (restart when asked).
std::vector<EventRecord> readRecords(const EventLogLibrary& log, bool restart = false);
std::vector<uint32_t> readCodes(const EventLogLibrary& log, bool restart = false);

struct Filter {
  std::vector<FacilityFilter> facilities;
  uint16_t defaultMask = 0;
  std::vector<uint32_t> codes;
};
uint32_t setFilter(const EventLogLibrary& log, const Filter& filter);
std::optional<Filter> getFilter(const EventLogLibrary& log);

struct Trace {
  uint32_t criteria = 0;
  uint32_t mode = 0;
  uint32_t status = 0;
};
Trace getTrace(const EventLogLibrary& log);

// HKEY_LOCAL_MACHINE\Software\Velmora\EventLog values, read and written
// directly.
void setQueueSize(uint32_t value);
// The raw "EventFilter" value, empty when there is none.
std::vector<uint8_t> storedFilterValue();
void setStoredFilterValue(const std::vector<uint8_t>& bytes);

}  // namespace kvx::evlog::test
