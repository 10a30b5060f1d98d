// The mapping from the platform's power status to KVXPowerStatus's four
// outputs. Flags are compared as whole values: a combination of bits is
// "unavailable".
#pragma once

#include <cstdint>

#include "kvx/platform/power_status.h"

namespace kvx::devapi {

struct PowerOutputs {
  uint32_t acStatus;
  uint32_t mainBattery;
  uint32_t backupBattery;
  uint32_t fuelGauge;
};

[[nodiscard]] PowerOutputs unavailablePower();
[[nodiscard]] PowerOutputs mapPowerStatus(const kvx::platform::PowerStatus& status);

}  // namespace kvx::devapi
