// The event log: one ring of event records shared by every process of the
// device instance, one event filter and one trace point, behind one lock.
//
// Every export may be called from any thread of any process; all of them
// serialise on the named lock "KVXSNMPTrapMuxObject", waiting without limit
// once this process has set up its share of the log (see Loading).
// The lock is re-entrant for the thread that holds it.
//
// Results. The status exports return kSuccess or a code of facility 0x103
// (0x12E for registry failures). KVXClearEventLog and the trace-point exports
// return kDone (1) when done; when the lock could not be taken they return
// the wait's result instead (0x80 when its previous owner died holding it,
// 0xFFFFFFFF when the wait failed). A lock whose owner died is handed back at
// once and works normally for the next caller; the call that found it
// abandoned did nothing and reports kLockWaitFailed.
//
// Loading. The library sets up its shared state when a process loads it and
// lets go of it when the process unloads it; the state disappears with the
// last process. The first process creates it: the ring capacity comes from
// the registry value "QueueSize" (400 when absent, unreadable or 0), the
// filter from "EventFilter". Setting up waits a moment (0.2 s) for the lock;
// when another process holds it longer (it may be stopped), setting up is
// left to the first call of an export, which waits up to 5 s more. So
// loading never hangs, and a process that never calls never waits. When
// setting up fails (also when the lock is still taken at the first call),
// the library stays loaded but every export reports the failure: the status
// exports return the code of the failure (kLockWaitFailed for the lock),
// KVXGetEventLog returns 0 with the code in *status, the others return
// 0xFFFFFFFF. The reason goes to the debug output.
//
// Pointers are the caller's and must be valid for the sizes given.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "kvx/event_log_api.h"
#include "kvx/platform/export.h"

static_assert(std::endian::native == std::endian::little, "the shared layouts are little-endian");

namespace kvx::evlog {

// One stored event, 24 bytes.
struct EventRecord {
  uint32_t code;
  uint32_t parameter1;
  uint32_t parameter2;
  uint8_t year;               // year - 1900, modulo 256
  uint8_t monthAndDayOfWeek;  // month (1-12) * 16 + day of the week (0-6, 0 = Sunday)
  uint8_t day;                // 1-31
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint16_t unused;  // zero
  uint32_t threadId;

  unsigned month() const { return monthAndDayOfWeek >> 4; }
  unsigned dayOfWeek() const { return monthAndDayOfWeek & 0x0Fu; }
  unsigned fullYear() const { return 1900u + year; }
};
static_assert(sizeof(EventRecord) == 24);
static_assert(offsetof(EventRecord, parameter1) == 4 && offsetof(EventRecord, parameter2) == 8);
static_assert(offsetof(EventRecord, year) == 12 && offsetof(EventRecord, monthAndDayOfWeek) == 13);
static_assert(offsetof(EventRecord, day) == 14 && offsetof(EventRecord, hour) == 15);
static_assert(offsetof(EventRecord, minute) == 16 && offsetof(EventRecord, second) == 17);
static_assert(offsetof(EventRecord, unused) == 18 && offsetof(EventRecord, threadId) == 20);

// The severity mask of one facility: bit n selects severity n.
struct FacilityFilter {
  uint16_t facility;  // 0-4095
  uint16_t mask;      // 0-15
};
static_assert(sizeof(FacilityFilter) == 4 && offsetof(FacilityFilter, mask) == 2);

inline constexpr uint32_t kMaxFacilityFilters = 10;
inline constexpr uint32_t kMaxEventCodes = 20;
inline constexpr uint32_t kMaxFacility = 4095;
inline constexpr uint32_t kMaxSeverityMask = 15;

// Severity mask bits.
inline constexpr uint16_t kSuccessBit = 1;
inline constexpr uint16_t kInformationalBit = 2;
inline constexpr uint16_t kWarningBit = 4;
inline constexpr uint16_t kErrorBit = 8;

// The only filter selector: the event-log filter.
inline constexpr uint32_t kEventLogFilter = 1;

// Trace-point modes: where the trigger ends up in the frozen ring.
inline constexpr uint32_t kTraceOff = 0;
inline constexpr uint32_t kTraceMiddle = 1;
inline constexpr uint32_t kTraceEnd = 2;
inline constexpr uint32_t kTraceStart = 3;

// Trace-point states.
inline constexpr uint32_t kTraceArmed = 0;
inline constexpr uint32_t kTraceTriggered = 1;
inline constexpr uint32_t kTraceStopped = 2;

// What this process's share of the event log knows of itself.
struct EventLogShare {
  // 1 when another process had the log loaded when this one set up its
  // share; 0 when this process made the log (nobody else had it, so the ring
  // holds only what was stored since).
  uint32_t joined;
  // The records this process's latest KVXGetEventLog call missed: stored
  // after its previous call, and overwritten by newer ones before this call
  // could copy them (records cleared away are not counted). 0 after a first
  // call or a restart.
  uint32_t lostRecords;
};
static_assert(sizeof(EventLogShare) == 8);

// What KVXClearEventLog and the trace-point exports return when done.
inline constexpr int32_t kDone = 1;

}  // namespace kvx::evlog

namespace kvx::status::eventlog {
inline constexpr uint32_t kSuccess = 0x01030001;
inline constexpr uint32_t kBadSeverityMask = 0xC1030002;
inline constexpr uint32_t kTooManyFacilityFilters = 0xC1030003;
inline constexpr uint32_t kTooManyEventCodes = 0xC1030004;
inline constexpr uint32_t kBadFacility = 0xC1030005;
inline constexpr uint32_t kCodeBufferTooSmall = 0xC1030006;
inline constexpr uint32_t kFacilityBufferTooSmall = 0xC1030007;
inline constexpr uint32_t kLockCreateFailed = 0xC103000A;
inline constexpr uint32_t kLockWaitFailed = 0xC103000C;
inline constexpr uint32_t kBadSelector = 0xC103000D;
// Shared sections (reported in the registry class's facility, 0x12E).
inline constexpr uint32_t kSectionMapFailed = 0xC12E0001;
inline constexpr uint32_t kSectionCreateFailed = 0xC12E0002;
}  // namespace kvx::status::eventlog

// KVXLogEvent (event_log_api.h): stores (code, p1, p2) when the filter lets
// the code through. kSuccess whether stored or not; kLockWaitFailed; or the
// code of a failure while storing. Before the library has set itself up it
// stores nothing and returns kSuccess.

// Copies up to maxRecords (read as 16 bits) records into `records`, oldest
// first: on the first call (or with restart nonzero) from the oldest record
// held, afterwards only those stored since this process's previous call.
// Returns the number copied; *status receives kSuccess or the failure.
// `reserved` is ignored.
KVX_EXTERN_C uint16_t KVXGetEventLog(void* records, uint32_t maxRecords, int32_t restart, uint32_t reserved,
                                     uint32_t* status);

// Empties the ring. kDone, or the wait's result.
KVX_EXTERN_C int32_t KVXClearEventLog(void);

// Replaces the filter: facilityCount FacilityFilter entries, the default
// severity mask and codeCount event codes that pass whatever their facility
// says (counts and mask read as 16 bits), and writes it to the registry.
// Validation (nothing changes on failure): kBadSeverityMask,
// kTooManyFacilityFilters, kTooManyEventCodes, then per entry kBadFacility or
// kBadSeverityMask; kBadSelector for a selector other than kEventLogFilter.
// 0xC12E000A when the registry key can't be created (the filter is already
// in force); a failed registry write is logged as event 0xC12E000B and the
// call succeeds.
KVX_EXTERN_C uint32_t KVXSetEventFilter(uint32_t selector, const void* facilityFilters, uint32_t facilityCount,
                                        uint32_t defaultMask, const uint32_t* codes, uint32_t codeCount);

// Reads the filter. Capacities count entries (read as 16 bits);
// kFacilityBufferTooSmall or kCodeBufferTooSmall write nothing.
KVX_EXTERN_C uint32_t KVXGetEventFilter(uint32_t selector, void* facilityFilters, uint32_t facilityCapacity,
                                        uint16_t* facilityCount, uint16_t* defaultMask, uint32_t* codes,
                                        uint32_t codeCapacity, uint16_t* codeCount);

// The trace point: criteria is a full status code or a bare severity 0-3;
// mode is one of kTraceOff..kTraceStart. Inputs are not checked. Each returns
// kDone or the wait's result.
KVX_EXTERN_C int32_t KVXSetTracePointCriteria(uint32_t criteria, uint32_t mode);
KVX_EXTERN_C int32_t KVXGetTracePointCriteria(uint32_t* criteria, uint32_t* mode);
// Re-arms the trace point under its current mode.
KVX_EXTERN_C int32_t KVXResetTracePoint(void);
// *status: kTraceArmed, kTraceTriggered or kTraceStopped.
KVX_EXTERN_C int32_t KVXGetTracePointStatus(uint32_t* status);

// Fills *share (see EventLogShare). kSuccess, or why this process cannot use
// the log (as for the other status exports).
KVX_EXTERN_C uint32_t KVXGetEventLogShare(kvx::evlog::EventLogShare* share);
