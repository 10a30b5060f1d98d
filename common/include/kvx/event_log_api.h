// The one logging call of the runtime, defined by the event-log library.
//
// Stores one event (a status code and two 32-bit parameters) if the log's
// filter lets the code through, and returns a status code. Code compiled
// into several libraries (the registry class) calls it through this
// declaration; each library links the event log, and test programs that use
// that code without it define their own recording KVXLogEvent.
#pragma once

#include <cstdint>

#include "kvx/platform/export.h"

KVX_EXTERN_C uint32_t KVXLogEvent(uint32_t code, uint32_t parameter1, uint32_t parameter2);
