// The one logging call of the runtime, exported by the event-log library.
//
// Stores one event (a status code and two 32-bit parameters) if the log's
// filter lets the code through, and returns a status code. The libraries
// below the event log do not call it by name: they report through
// kvx::platform::logEvent (kvx/platform/event_sink.h), where the event log
// installs this function when it is loaded.
#pragma once

#include <cstdint>

#include "kvx/platform/export.h"

KVX_EXTERN_C uint32_t KVXLogEvent(uint32_t code, uint32_t parameter1, uint32_t parameter2);
