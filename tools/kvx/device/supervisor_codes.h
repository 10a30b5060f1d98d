// Events of the device supervisor (facility 0x1A0, device services), stored
// in the event log. The first parameter is the service's position in the
// start order (0 the agent, 1 the bridge, then the sub-agents in registry
// order).
#pragma once

#include <cstdint>

#include "kvx/status_codes.h"

namespace kvx::status::device {

static_assert(kvx::facility(0x41A00001) == kvx::facilities::kDeviceServices);
// A service started; the second parameter is its pid.
inline constexpr uint32_t kServiceStarted = 0x41A00001;
// A service ended without being asked to and will be started again; the
// second parameter is its exit code, or 0x100 + the signal that ended it.
inline constexpr uint32_t kServiceEnded = 0x81A00002;
// A service could not be started at all (its program cannot run); the
// second parameter is the platform error number.
inline constexpr uint32_t kServiceStartFailed = 0xC1A00003;
// The device's services were started (parameters 0) or stopped (1).
inline constexpr uint32_t kDeviceStarted = 0x41A00004;
inline constexpr uint32_t kDeviceStopped = 0x41A00005;

}  // namespace kvx::status::device
