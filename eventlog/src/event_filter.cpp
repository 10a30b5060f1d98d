/*
 * Decides which event codes pass into the ring and moves the filter between callers' buffers and
 * the block that processes share. A new filter goes through validateFilter and then storeFilter,
 * in that order, because storeFilter checks nothing itself. Readers don't rely on the block having
 * been repaired: they cut the counts on every read, while repairFilterBlock makes the same
 * corrections permanent. The block is read and written field by field, whereas callers' arrays are
 * copied with memcpy.
 */
#include "event_filter.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "kvx/platform/debug_output.h"
#include "kvx/platform/shared_field.h"

namespace kvx::evlog {

using platform::loadField;
using platform::storeField;

namespace {

namespace codes = kvx::status::eventlog;

// The count is loaded once and cut in the local copy, so the loop that uses it stays inside the
// array whatever the block holds. A stored 12 is used as 10.
uint16_t facilityCountOf(FilterBlock& block) {
  return std::min<uint16_t>(loadField(block.facilityCount), kMaxFacilityFilters);
}

uint16_t codeCountOf(FilterBlock& block) { return std::min<uint16_t>(loadField(block.codeCount), kMaxEventCodes); }

// The length of the value name, or 0 when it is empty or has no terminator
// inside its field. Checked on every logged event, so it allocates nothing.
size_t usableNameLength(FilterBlock& block) {
  for (size_t i = 0; i < kFilterNameCharacters; ++i)
    if (loadField(block.valueName[i]) == u'\0') return i;
  // No terminator was found, which gives the same 0 as an empty name, so callers need only one
  // test.
  return 0;
}

// Writes the whole field, padding with zeros, so nothing of a longer old name remains. The name
// must be shorter than the field to leave room for its terminator.
void writeName(FilterBlock& block, std::u16string_view name) {
  for (size_t i = 0; i < kFilterNameCharacters; ++i)
    storeField(block.valueName[i], i < name.size() ? name[i] : u'\0');
}

// The top two bits of a code are its severity: 0xC1030002 gives 3, which selects bit 8, so mask 8
// lets it through and mask 7 does not.
bool maskHasSeverity(uint16_t mask, uint32_t code) { return (mask & (1u << (code >> 30))) != 0; }

}  // namespace

void initializeFilterBlock(FilterBlock& block) {
  storeField(block.traceCriteria, kInitialTraceCriteria);
  storeField(block.traceMode, kTraceOff);
  storeField(block.traceCountdown, int32_t{0});
  storeField(block.traceStatus, kTraceArmed);
  // A placeholder: setting up stores the ring's real capacity here once the ring is open.
  storeField(block.capacity, uint16_t{0});
}

// Leaves defaultMask alone; setting up stores the default filter right after this.
void resetFilterLists(FilterBlock& block) {
  writeName(block, kEventFilterValue);
  storeField(block.facilityCount, uint16_t{0});
  storeField(block.codeCount, uint16_t{0});
}

bool repairFilterBlock(FilterBlock& block) {
  const uint16_t facilityCount = loadField(block.facilityCount);
  const uint16_t codeCount = loadField(block.codeCount);
  const bool nameBad = usableNameLength(block) == 0;
  if (facilityCount <= kMaxFacilityFilters && codeCount <= kMaxEventCodes && !nameBad) return false;

  storeField(block.facilityCount, std::min<uint16_t>(facilityCount, kMaxFacilityFilters));
  storeField(block.codeCount, std::min<uint16_t>(codeCount, kMaxEventCodes));
  if (nameBad) writeName(block, kEventFilterValue);
  // Reports the counts as they were found, before the cut.
  platform::debugOutputf("EventLog: filter block repaired: %u facility filters, %u event codes%s\r\n", facilityCount,
                         codeCount, nameBad ? ", value name unterminated or empty" : "");
  return true;
}

std::u16string filterValueName(FilterBlock& block) {
  std::u16string name;
  for (size_t i = 0; i < kFilterNameCharacters; ++i) {
    const char16_t c = loadField(block.valueName[i]);
    if (c == u'\0') return name.empty() ? std::u16string(kEventFilterValue) : name;
    name.push_back(c);
  }
  return std::u16string(kEventFilterValue);
}

bool filterPasses(FilterBlock& block, uint32_t code) {
  // For example, 0xC1030002 yields facility 0x103.
  const uint32_t facility = (code >> 16) & 0x0FFFu;
  const uint16_t facilityCount = facilityCountOf(block);
  bool decided = false;
  bool passes = false;
  // Stops at the first match, so a later entry for the same facility has no effect.
  for (uint16_t i = 0; i < facilityCount && !decided; ++i) {
    if (loadField(block.facilityFilters[i].facility) != facility) continue;
    decided = true;
    passes = maskHasSeverity(loadField(block.facilityFilters[i].mask), code);
  }
  if (!decided) passes = maskHasSeverity(loadField(block.defaultMask), code);
  if (passes) return true;

  // Codes are compared in full, severity included: listing 0xC1030002 does not let 0x81030002
  // pass.
  const uint16_t codeCount = codeCountOf(block);
  for (uint16_t i = 0; i < codeCount; ++i)
    if (loadField(block.codes[i]) == code) return true;
  return false;
}

uint32_t validateFilter(const FilterRequest& request) {
  if (request.defaultMask > kMaxSeverityMask) return codes::kBadSeverityMask;
  if (request.facilityCount > kMaxFacilityFilters) return codes::kTooManyFacilityFilters;
  if (request.codeCount > kMaxEventCodes) return codes::kTooManyEventCodes;
  const auto* entries = static_cast<const unsigned char*>(request.facilityFilters);
  // With a count of 0 the pointer is never read, so it may be null, as it is for the default
  // filter.
  for (uint16_t i = 0; i < request.facilityCount; ++i) {
    FacilityFilter entry;
    std::memcpy(&entry, entries + size_t{i} * sizeof entry, sizeof entry);
    if (entry.facility > kMaxFacility) return codes::kBadFacility;
    if (entry.mask > kMaxSeverityMask) return codes::kBadSeverityMask;
  }
  return codes::kSuccess;
}

void storeFilter(FilterBlock& block, const FilterRequest& request) {
  const auto* entries = static_cast<const unsigned char*>(request.facilityFilters);
  for (uint16_t i = 0; i < request.facilityCount; ++i) {
    FacilityFilter entry;
    std::memcpy(&entry, entries + size_t{i} * sizeof entry, sizeof entry);
    storeField(block.facilityFilters[i].facility, entry.facility);
    storeField(block.facilityFilters[i].mask, entry.mask);
  }
  for (uint16_t i = 0; i < request.codeCount; ++i) {
    uint32_t code;
    std::memcpy(&code, request.codes + i, sizeof code);
    storeField(block.codes[i], code);
  }
  storeField(block.defaultMask, request.defaultMask);
  // The counts follow the entries, so a larger count is not stored before the entries it takes in.
  // Old entries beyond a smaller count stay in the block but are no longer consulted.
  storeField(block.facilityCount, request.facilityCount);
  storeField(block.codeCount, request.codeCount);
}

uint32_t copyFilter(FilterBlock& block, const FilterOutput& output) {
  const uint16_t facilityCount = facilityCountOf(block);
  const uint16_t codeCount = codeCountOf(block);
  // Both capacities are checked before the first write; when both are too small, the facility
  // buffer is the one reported.
  if (output.facilityCapacity < facilityCount) return codes::kFacilityBufferTooSmall;
  if (output.codeCapacity < codeCount) return codes::kCodeBufferTooSmall;

  auto* entries = static_cast<unsigned char*>(output.facilityFilters);
  for (uint16_t i = 0; i < facilityCount; ++i) {
    const FacilityFilter entry{loadField(block.facilityFilters[i].facility), loadField(block.facilityFilters[i].mask)};
    std::memcpy(entries + size_t{i} * sizeof entry, &entry, sizeof entry);
  }
  for (uint16_t i = 0; i < codeCount; ++i) {
    const uint32_t code = loadField(block.codes[i]);
    std::memcpy(output.codes + i, &code, sizeof code);
  }
  *output.facilityCount = facilityCount;
  *output.defaultMask = loadField(block.defaultMask);
  *output.codeCount = codeCount;
  return codes::kSuccess;
}

}  // namespace kvx::evlog
