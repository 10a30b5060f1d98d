// Linked into programs that exercise a library's own work with no use for
// its events (fuzz targets, benchmarks): every event the process reports is
// dropped from start-up on, in front of the event log if it is loaded. An
// object library, so the static override is linked without being named.
#include <cstdint>

#include "kvx/platform/event_sink.h"

namespace {

uint32_t discard(uint32_t, uint32_t, uint32_t) { return kvx::platform::kEventNotStored; }

kvx::platform::EventSinkOverride eventsDiscarded(&discard);

}  // namespace
