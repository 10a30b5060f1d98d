// Carrying out a reader command on a reader device.
//
// When an engine has the device open (in any process of the instance), the
// command goes to that engine through the device's inbox, and the engine
// applies it to its device state and stores attributes in the registry.
// When none has it open, attribute commands (trigger, laser, auto-beep,
// auto-led, reset) are stored in the device's registry key, where the next
// engine to open the device reads them; beep, led and scanner act on an
// open device only and give READER_NOT_OPEN.
#pragma once

#include <cstdint>

#include "command_language.h"

namespace kvx::readercommand {

// 0, an engine code (engine_codes.h) or codes::kEngineUnreachable.
[[nodiscard]] uint32_t carryOut(const DeviceCommand& command);

}  // namespace kvx::readercommand
