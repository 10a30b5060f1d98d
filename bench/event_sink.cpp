// A KVXLogEvent that discards, for benchmarks run without the event log.
#include <cstdint>

#include "kvx/platform/export.h"

KVX_EXTERN_C uint32_t KVXLogEvent(uint32_t, uint32_t, uint32_t) { return 0x01030001; }
