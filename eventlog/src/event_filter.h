// The event filter held in the shared FilterBlock: which codes the log
// stores, and replacing and reading the filter.
//
// The block is shared with other processes and is also read back from the
// registry, so its counts and its value name are checked wherever they are
// used: a count beyond its array is cut to the array's size and a value name
// without room for its terminator (or an empty one) becomes "EventFilter".
// Callers hold the event log's lock.
#pragma once

#include <cstdint>
#include <string>

#include "shared_layout.h"

namespace kvx::evlog {

// The first state of a new block: the trace point's first values and a
// capacity field of 0. The filter itself stays empty (all zero).
void initializeFilterBlock(FilterBlock& block);

// What a block gets when no stored filter could be read: the value name
// "EventFilter" and no facility filters or event codes.
void resetFilterLists(FilterBlock& block);

// Writes the checks above back into the block. True when it had to change
// something; the repair goes to the debug output.
bool repairFilterBlock(FilterBlock& block);

// The registry value name the block is kept under.
std::u16string filterValueName(FilterBlock& block);

// The filter's decision for `code`, before the trace point has its say: the
// first facility filter naming the code's facility decides by its mask;
// without one the default mask decides; a code the mask turns away still
// passes when it is one of the event codes.
bool filterPasses(FilterBlock& block, uint32_t code);

// A caller's new filter. Counts and mask are taken as 16-bit values; the
// entries are read only once the counts are known to fit.
struct FilterRequest {
  const void* facilityFilters;  // facilityCount FacilityFilter entries, any alignment
  uint16_t facilityCount;
  uint16_t defaultMask;
  const uint32_t* codes;  // codeCount codes
  uint16_t codeCount;
};

// kSuccess, or the first failure in this order: default mask above 15,
// more than 10 facility filters, more than 20 codes, then for each entry a
// facility above 4095 or a mask above 15.
uint32_t validateFilter(const FilterRequest& request);

// Stores a validated filter into the block (the trace fields stay).
void storeFilter(FilterBlock& block, const FilterRequest& request);

// Where a caller wants the filter copied. Capacities count entries.
struct FilterOutput {
  void* facilityFilters;
  uint16_t facilityCapacity;
  uint16_t* facilityCount;
  uint16_t* defaultMask;
  uint32_t* codes;
  uint16_t codeCapacity;
  uint16_t* codeCount;
};

// Copies the filter out: kSuccess, or kFacilityBufferTooSmall /
// kCodeBufferTooSmall with nothing written.
uint32_t copyFilter(FilterBlock& block, const FilterOutput& output);

}  // namespace kvx::evlog
