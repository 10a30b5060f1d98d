/*
 * Turns the library's exports and its registry values into calls that suit a test: buffers and
 * counts become vectors, and failures mostly become exceptions. Read buffers are sized up front
 * and cut to the count that comes back. The registry helpers close their key before they act on
 * the error, so a throw leaves no handle open. The queue size has to be written before the first
 * process loads the library, because later loads keep the existing capacity.
 */
#include "loaded_log.h"

#include <stdexcept>

#include "kvx/platform/registry.h"

namespace kvx::evlog::test {

namespace {

using namespace kvx::platform;

constexpr char16_t kKeyPath[] = u"Software\\Velmora\\EventLog";

// The caller owns the handle and must close it.
HKEY createKey() {
  HKEY key = nullptr;
  if (regCreateKey(HKEY_LOCAL_MACHINE, kKeyPath, &key) != 0) throw std::runtime_error("cannot create the key");
  return key;
}

}  // namespace

EventLogLibrary loadEventLog() {
  std::string error;
  std::optional<EventLogLibrary> log = EventLogLibrary::load(&error);
  if (!log) throw std::runtime_error("cannot load the event log: " + error);
  // *log is not a plain local variable, so without the move this would be a copy.
  return std::move(*log);
}

std::vector<EventRecord> readRecords(const EventLogLibrary& log, bool restart) {
  // The count comes back in 16 bits, so one call hands out at most 65535 records and the buffer
  // has room for them.
  std::vector<EventRecord> records(70000);
  uint32_t status = 0;
  const uint16_t count = log.getEventLog(records.data(), 65535, restart ? 1 : 0, 0, &status);
  // An empty log also reports success and gives an empty vector.
  if (status != kvx::status::eventlog::kSuccess) throw std::runtime_error("reading the log failed");
  records.resize(count);
  return records;
}

std::vector<uint32_t> readCodes(const EventLogLibrary& log, bool restart) {
  std::vector<uint32_t> codes;
  for (const EventRecord& record : readRecords(log, restart)) codes.push_back(record.code);
  return codes;
}

uint32_t setFilter(const EventLogLibrary& log, const Filter& filter) {
  // An empty list goes out as a count of 0, and its pointer may then be null.
  return log.setEventFilter(kEventLogFilter, filter.facilities.data(), static_cast<uint32_t>(filter.facilities.size()),
                            filter.defaultMask, filter.codes.data(), static_cast<uint32_t>(filter.codes.size()));
}

std::optional<Filter> getFilter(const EventLogLibrary& log) {
  Filter filter;
  filter.facilities.resize(kMaxFacilityFilters);
  filter.codes.resize(kMaxEventCodes);
  uint16_t facilityCount = 0, codeCount = 0;
  if (log.getEventFilter(kEventLogFilter, filter.facilities.data(), kMaxFacilityFilters, &facilityCount,
                         &filter.defaultMask, filter.codes.data(), kMaxEventCodes,
                         &codeCount) != kvx::status::eventlog::kSuccess)
    return std::nullopt;
  filter.facilities.resize(facilityCount);
  filter.codes.resize(codeCount);
  return filter;
}

Trace getTrace(const EventLogLibrary& log) {
  Trace trace;
  if (log.getTracePointCriteria(&trace.criteria, &trace.mode) != kDone ||
      log.getTracePointStatus(&trace.status) != kDone)
    throw std::runtime_error("reading the trace point failed");
  return trace;
}

void setQueueSize(uint32_t value) {
  HKEY key = createKey();
  const uint32_t error = regSetValue(key, u"QueueSize", REG_DWORD, &value, sizeof value);
  regCloseKey(key);
  if (error) throw std::runtime_error("cannot set QueueSize");
}

std::vector<uint8_t> storedFilterValue() {
  HKEY key = nullptr;
  if (regOpenKey(HKEY_LOCAL_MACHINE, kKeyPath, &key) != 0) return {};
  std::vector<uint8_t> bytes(1024);
  // Goes in as the room in the buffer and comes back as the length of the value.
  uint32_t size = static_cast<uint32_t>(bytes.size());
  uint32_t type = 0;
  const uint32_t error = regQueryValue(key, u"EventFilter", &type, bytes.data(), &size);
  regCloseKey(key);
  if (error != 0 || type != REG_BINARY) return {};
  bytes.resize(size);
  return bytes;
}

void setStoredFilterValue(const std::vector<uint8_t>& bytes) {
  HKEY key = createKey();
  const uint32_t error = regSetValue(key, u"EventFilter", REG_BINARY, bytes.data(), static_cast<uint32_t>(bytes.size()));
  regCloseKey(key);
  if (error) throw std::runtime_error("cannot set EventFilter");
}

}  // namespace kvx::evlog::test
