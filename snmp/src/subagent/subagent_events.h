// The sub-agent runtime's events: one short call per event, with the
// parameters the trace list of kvx/snmp/status.h names.
#pragma once

#include <cstdint>

#include "kvx/platform/event_sink.h"
#include "kvx/snmp/status.h"

namespace kvx::snmp::subagent {

inline void logEvent(uint32_t code, uint32_t parameter1 = 0, uint32_t parameter2 = 0) {
  kvx::platform::logEvent(code, parameter1, parameter2);
}

}  // namespace kvx::snmp::subagent
