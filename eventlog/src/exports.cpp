// The library's exports: each forwards to the process's store. Nothing
// raised inside may cross them; the store catches what it can raise.
#include "event_log_store.h"
#include "kvx/evlog.h"

using kvx::evlog::FilterOutput;
using kvx::evlog::FilterRequest;
using kvx::evlog::processEventLog;

// Also the sink that library_load.cpp installs before the store is set up, so it can be called
// while load() is still running, and its signature must stay the one installEventSink() takes.
uint32_t KVXLogEvent(uint32_t code, uint32_t parameter1, uint32_t parameter2) {
  return processEventLog().logEvent(code, parameter1, parameter2);
}

uint16_t KVXGetEventLog(void* records, uint32_t maxRecords, int32_t restart, uint32_t /*reserved*/,
                        uint32_t* status) {
  // The store counts records in 16 bits, so only the low half of maxRecords gets through: 400
  // stays 400, 65536 becomes 0. Any nonzero restart counts as true.
  return processEventLog().getEventLog(records, static_cast<uint16_t>(maxRecords), restart != 0, status);
}

// Like the other int32_t exports, this has no setup failure code to return; a refused call gets
// the result of refusedWait().
int32_t KVXClearEventLog(void) { return processEventLog().clear(); }

uint32_t KVXSetEventFilter(uint32_t selector, const void* facilityFilters, uint32_t facilityCount,
                           uint32_t defaultMask, const uint32_t* codes, uint32_t codeCount) {
  // Filled by position, so the order must follow FilterRequest's members. It holds the caller's
  // own pointers, and the arrays must stay valid until setFilter() returns.
  const FilterRequest request{facilityFilters, static_cast<uint16_t>(facilityCount),
                              static_cast<uint16_t>(defaultMask), codes, static_cast<uint16_t>(codeCount)};
  return processEventLog().setFilter(selector, request);
}

uint32_t KVXGetEventFilter(uint32_t selector, void* facilityFilters, uint32_t facilityCapacity,
                           uint16_t* facilityCount, uint16_t* defaultMask, uint32_t* codes, uint32_t codeCapacity,
                           uint16_t* codeCount) {
  // Capacities go in by value, while the counts and the mask are pointers through which the store
  // can answer.
  const FilterOutput output{facilityFilters, static_cast<uint16_t>(facilityCapacity), facilityCount, defaultMask,
                            codes,           static_cast<uint16_t>(codeCapacity),     codeCount};
  return processEventLog().getFilter(selector, output);
}

int32_t KVXSetTracePointCriteria(uint32_t criteria, uint32_t mode) {
  return processEventLog().setTraceCriteria(criteria, mode);
}

int32_t KVXGetTracePointCriteria(uint32_t* criteria, uint32_t* mode) {
  return processEventLog().getTraceCriteria(criteria, mode);
}

int32_t KVXResetTracePoint(void) { return processEventLog().resetTrace(); }

int32_t KVXGetTracePointStatus(uint32_t* status) { return processEventLog().getTraceStatus(status); }

uint32_t KVXGetEventLogShare(kvx::evlog::EventLogShare* share) { return processEventLog().getShare(share); }
