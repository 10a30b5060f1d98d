// The device's power status, in the original platform's terms: AC line
// status, battery flags and life percentages.
//
// Source. An override file in the instance (power.override), when present,
// stands for the hardware: machines without a battery and tests set it with
// `kvx power set`. Otherwise the status is read from the power supplies
// under /sys/class/power_supply (the root can be moved for tests):
//   - AC: any supply of type Mains or USB; online when one has online = 1,
//     offline when all have 0, unknown when there is none;
//   - main battery: the first supply of type Battery whose name does not
//     contain "backup"; backup battery: the first whose name does;
//   - a battery's flag: charging (8) while its status is "Charging",
//     otherwise by capacity: critical (4) at 5 % or less, low (2) at 20 % or
//     less, high (1) above; no battery (128) when there is none or its
//     `present` is 0; unknown (255) when it has no capacity.
// The flags are single values, never combined.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "kvx/platform/export.h"

namespace kvx::platform {

inline constexpr uint8_t kAcOffline = 0;
inline constexpr uint8_t kAcOnline = 1;
inline constexpr uint8_t kAcUnknown = 255;

inline constexpr uint8_t kBatteryHigh = 1;
inline constexpr uint8_t kBatteryLow = 2;
inline constexpr uint8_t kBatteryCritical = 4;
inline constexpr uint8_t kBatteryCharging = 8;
inline constexpr uint8_t kBatteryNone = 128;
inline constexpr uint8_t kBatteryUnknown = 255;
inline constexpr uint8_t kPercentUnknown = 255;

struct PowerStatus {
  uint8_t acLineStatus = kAcUnknown;
  uint8_t batteryFlag = kBatteryUnknown;
  uint8_t batteryLifePercent = kPercentUnknown;
  uint8_t backupBatteryFlag = kBatteryUnknown;
  uint8_t backupBatteryLifePercent = kPercentUnknown;
};

// The flag of a battery at `percent` (0-100, or kPercentUnknown).
KVX_EXPORT uint8_t batteryFlagFor(uint8_t percent, bool charging);

// The status now; nothing when neither the override nor the power-supply
// folder can be read.
[[nodiscard]] KVX_EXPORT std::optional<PowerStatus> readPowerStatus();

// What `kvx power set` asks for. Unset fields are unknown.
struct PowerOverride {
  std::optional<bool> acOnline;
  std::optional<int> battery;  // percent 0-100, or -1: no battery
  bool charging = false;
  std::optional<int> backup;   // percent 0-100, or -1: no backup battery
};

// The override in force, if any (a malformed file counts as none).
[[nodiscard]] KVX_EXPORT std::optional<PowerOverride> readPowerOverride();
// Writes the override (whole, owner-only): 0 or the platform error number;
// 87 for a percentage out of range.
[[nodiscard]] KVX_EXPORT uint32_t writePowerOverride(const PowerOverride& settings);
// Removes it: 0, or the error number (none standing is no error).
[[nodiscard]] KVX_EXPORT uint32_t clearPowerOverride();
KVX_EXPORT PowerStatus powerStatusOf(const PowerOverride& settings);

// Where the power supplies are read; an empty path restores
// /sys/class/power_supply. For tests.
KVX_EXPORT void setPowerSupplyRootForTesting(const std::filesystem::path& root);

}  // namespace kvx::platform
