// KVXPowerStatus: the platform's power status as status codes.
#include "power_status_call.h"

#include "kvx/devapi_services.h"

namespace kvx::devapi {
namespace {

// The code of a battery flag, from the first of six consecutive codes
// (high, low, critical, charging, none, unavailable).
uint32_t batteryCode(uint8_t flag, uint32_t highCode) {
  // The whole byte must match: 8 gives highCode + 3, but 9 (1 and 8 together) falls to the
  // default, as do 0 and 255, and gives highCode + 5.
  switch (flag) {
    case 1: return highCode;
    case 2: return highCode + 1;
    case 4: return highCode + 2;
    case 8: return highCode + 3;
    case 128: return highCode + 4;
    default: return highCode + 5;
  }
}

}  // namespace

// Stands in for a reading when the platform gives none, so the caller still gets defined codes.
PowerOutputs unavailablePower() {
  return {codes::kAcUnknown, codes::kMainUnknown, codes::kBackupUnknown, codes::kFuelGaugeUnknown};
}

PowerOutputs mapPowerStatus(const kvx::platform::PowerStatus& status) {
  PowerOutputs out;
  out.acStatus = status.acLineStatus == 0   ? codes::kAcOffline
                 : status.acLineStatus == 1 ? codes::kAcOnline
                                            : codes::kAcUnknown;
  out.mainBattery = batteryCode(status.batteryFlag, codes::kMainHigh);
  out.backupBattery = batteryCode(status.backupBatteryFlag, codes::kBackupHigh);
  // Unlike the other three outputs, the percentage is passed on as read, not turned into a code.
  out.fuelGauge = status.batteryLifePercent;
  return out;
}

}  // namespace kvx::devapi

KVX_DEVAPI_SERVICES_API uint32_t KVXPowerStatus(uint32_t* acStatus, uint32_t* mainBattery, uint32_t* backupBattery,
                                                uint32_t* fuelGauge) {
  // A null pointer skips that output, so a caller may ask for just some of the four.
  auto publish = [&](const kvx::devapi::PowerOutputs& out) {
    if (acStatus) *acStatus = out.acStatus;
    if (mainBattery) *mainBattery = out.mainBattery;
    if (backupBattery) *backupBattery = out.backupBattery;
    if (fuelGauge) *fuelGauge = out.fuelGauge;
  };
  // Publishing the unknown codes before the read means a failed read still leaves every requested
  // output set, not holding the caller's old values.
  publish(kvx::devapi::unavailablePower());
  const std::optional<kvx::platform::PowerStatus> status = kvx::platform::readPowerStatus();
  if (!status) return kvx::devapi::codes::kGeneralFailure;
  publish(kvx::devapi::mapPowerStatus(*status));
  return kvx::devapi::codes::kSuccess;
}
