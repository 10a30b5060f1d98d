// The trace point: freezes the log around one chosen event so the records
// before and after it stay in the ring.
//
// Its state (criteria, mode, countdown, status) lives in the shared
// FilterBlock, so there is one trace point for all processes; callers hold
// the event log's lock. The countdown is how many more passing events may be
// stored after the trigger; wherever it is combined with the ring capacity N
// (the block's capacity field) it is taken as its low 16 bits.
#pragma once

#include <cstdint>

#include "shared_layout.h"

namespace kvx::evlog {

// The last stage of the filter decision for `code`: returns whether the
// event is stored, given the filter's decision `passes`. With mode 0 the
// decision stands. Armed: the trigger (criteria equal to the code, or to its
// severity) is stored whatever the filter said and starts the countdown.
// Triggered: the first event to find the countdown negative stops the log;
// until then each stored event lowers it. Stopped: nothing is stored.
bool traceStage(FilterBlock& block, uint32_t code, bool passes);

// Re-arms: status armed, countdown set for the current mode (N / 2, 0 or
// N - 1 for modes 1, 2, 3; unchanged for others).
void resetTracePoint(FilterBlock& block);

// New criteria (which re-arm when they differ from the stored ones), then the
// new mode, adjusting a running trace so that the trigger keeps the place the
// new mode gives it where the records already stored allow.
void setTracePointCriteria(FilterBlock& block, uint32_t criteria, uint32_t mode);

}  // namespace kvx::evlog
