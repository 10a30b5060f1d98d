// The event log's shared state as every process sees it: the names of the
// sections and the lock, their layouts, and where the registry keeps the
// settings. Layouts are fixed: other processes (and other builds) read them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvx/evlog.h"

namespace kvx::evlog {

inline constexpr char16_t kLockName[] = u"KVXSNMPTrapMuxObject";
inline constexpr char16_t kQueueSectionName[] = u"EVTLOG_LOG_QUEUE";
inline constexpr char16_t kCapacitySectionName[] = u"EVTLOG_QUEUELOG_SIZE";
inline constexpr char16_t kFilterSectionName[] = u"EVTLOG_LOG_FILTR2";

// Registry: HKEY_LOCAL_MACHINE\Software\Velmora\EventLog.
inline constexpr char16_t kEventLogKeyPath[] = u"Software\\Velmora\\EventLog";
inline constexpr char16_t kQueueSizeValue[] = u"QueueSize";
inline constexpr char16_t kEventFilterValue[] = u"EventFilter";

inline constexpr uint16_t kDefaultCapacity = 400;
// What a first start with no stored filter lets through: warnings and errors.
inline constexpr uint16_t kDefaultSeverityMask = kWarningBit | kErrorBit;

// The head of section "EVTLOG_LOG_QUEUE"; the record slots follow it.
struct QueueHeader {
  int32_t oldest;     // -1 when the ring is empty
  int32_t newest;     // lastIndex when the ring is empty
  int32_t lastIndex;  // capacity - 1
  uint16_t count;     // 0..capacity
  uint16_t capacity;
};
static_assert(sizeof(QueueHeader) == 16);
static_assert(offsetof(QueueHeader, newest) == 4 && offsetof(QueueHeader, lastIndex) == 8);
static_assert(offsetof(QueueHeader, count) == 12 && offsetof(QueueHeader, capacity) == 14);

inline constexpr size_t kQueueSlotsOffset = sizeof(QueueHeader);
// The section is created with 24 bytes to spare after the last slot. The
// first 8 of them count the records, so that a reader can tell how many it
// missed (the header alone cannot: a slot index says nothing of how often
// the ring went round). A new section is zero-filled, so both start at 0.
struct QueueCounters {
  uint32_t appended;     // records stored since the section was made, modulo 2^32
  uint32_t clearedUpTo;  // `appended` when the ring was last cleared
};
static_assert(sizeof(QueueCounters) == 8);
inline constexpr size_t kQueueSectionOverhead = 40;
constexpr size_t queueSectionSize(uint32_t capacity) {
  return size_t{capacity} * sizeof(EventRecord) + kQueueSectionOverhead;
}
// The capacity a queue section of `size` bytes has room for.
constexpr size_t capacityOfQueueSection(size_t size) {
  return size < kQueueSectionOverhead ? 0 : (size - kQueueSectionOverhead) / sizeof(EventRecord);
}

// Section "EVTLOG_QUEUELOG_SIZE": the capacity the first process chose, in the
// low 16 bits.
inline constexpr size_t kCapacitySectionSize = 4;

inline constexpr size_t kFilterNameCharacters = 16;  // 15 and the terminator

// Section "EVTLOG_LOG_FILTR2", and also the registry value that keeps it.
struct FilterBlock {
  FacilityFilter facilityFilters[kMaxFacilityFilters];
  uint16_t facilityCount;
  uint16_t defaultMask;
  uint32_t codes[kMaxEventCodes];
  uint16_t codeCount;
  char16_t valueName[kFilterNameCharacters];  // the registry value that holds this block
  uint16_t unused1;
  uint32_t traceCriteria;
  uint32_t traceMode;
  int32_t traceCountdown;
  uint32_t traceStatus;
  uint16_t capacity;  // copied from the capacity section
  uint16_t unused2;
};
static_assert(sizeof(FilterBlock) == 180);
static_assert(offsetof(FilterBlock, facilityCount) == 40 && offsetof(FilterBlock, defaultMask) == 42);
static_assert(offsetof(FilterBlock, codes) == 44 && offsetof(FilterBlock, codeCount) == 124);
static_assert(offsetof(FilterBlock, valueName) == 126 && offsetof(FilterBlock, unused1) == 158);
static_assert(offsetof(FilterBlock, traceCriteria) == 160 && offsetof(FilterBlock, traceMode) == 164);
static_assert(offsetof(FilterBlock, traceCountdown) == 168 && offsetof(FilterBlock, traceStatus) == 172);
static_assert(offsetof(FilterBlock, capacity) == 176 && offsetof(FilterBlock, unused2) == 178);

inline constexpr uint32_t kInitialTraceCriteria = 0x41040004;

}  // namespace kvx::evlog
