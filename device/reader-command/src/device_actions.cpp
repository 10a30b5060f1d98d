/*
 * Carries out one parsed command, either through the engine that has the device open or, when
 * there is none, by writing the device's stored settings. carryOut resolves the name, tries to
 * connect and sends the control request; storeOffline is the way out when the connection or the
 * delivery reports that the device is not open.
 */
#include "device_actions.h"

#include "command_codes.h"
#include "kvx/reader/device_channel.h"
#include "kvx/reader/device_settings.h"
#include "kvx/reader/engine_codes.h"
#include "kvx/reader/reader_devices.h"

namespace kvx::readercommand {
namespace {

namespace r = kvx::reader;
namespace b = kvx::barcode;
using r::channel::ControlAction;

constexpr uint32_t kEngineAnswerMs = 5000;

// The command on a device no engine has open.
uint32_t storeOffline(const std::u16string& device, const r::channel::ControlRequest& control) {
  switch (static_cast<ControlAction>(control.action)) {
    case ControlAction::SetAttribute:
      // Any value other than 0 is stored as -1, the same form the engine writes.
      return r::storeFlag(device, control.id, control.value ? -1 : 0) == 0 ? 0 : r::codes::kSettingsFailed;
    case ControlAction::ResetAttributes: {
      // Sets what the engine's own ResetAttributes sets, in the same order: the default grid, then
      // the five flags to on. Keep the two lists alike, or a reset would depend on whether the
      // device is open.
      if (r::storeGrid(device, r::defaultGrid()) != 0) return r::codes::kSettingsFailed;
      for (int32_t id : {b::kAttributeTriggerEnable, b::kAttributeLaserPower, b::kAttributeAutoGoodReadLed,
                         b::kAttributeAutoDataValidLed, b::kAttributeAutoBeep})
        if (r::storeFlag(device, id, -1) != 0) return r::codes::kSettingsFailed;
      return 0;
    }
    default:
      return r::codes::kNotOpen;
  }
}

}  // namespace

uint32_t carryOut(const DeviceCommand& command) {
  const std::optional<std::u16string> device = r::resolveDevice(command.device);
  if (!device) return r::codes::kUnknownDevice;
  r::DeviceChannel::ConnectError error{};
  r::DeviceChannel channel = r::DeviceChannel::connect(*device, &error);
  if (error == r::DeviceChannel::ConnectError::UnknownDevice) return r::codes::kUnknownDevice;
  if (error == r::DeviceChannel::ConnectError::None) {
    const r::ControlResult result = channel.control(command.control, kEngineAnswerMs);
    // An answered request returns the engine's own result, which may itself be an error code.
    if (result.delivery == r::Delivery::Answered) return result.result;
    // An engine that closed the device meanwhile left it to the registry.
    if (result.delivery != r::Delivery::NotOpen) return codes::kEngineUnreachable;
  } else if (error != r::DeviceChannel::ConnectError::NotOpen) {
    return codes::kEngineUnreachable;
  }
  // Reached when no engine had the device open, either at connecting or by the time the request
  // was delivered.
  return storeOffline(*device, command.control);
}

}  // namespace kvx::readercommand
