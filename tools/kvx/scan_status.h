// What `kvx scan --status` prints about one reader device: the engine's
// own account when an application has the device open, else the settings
// kept in the registry. For people, or as one JSON object per device.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "kvx/reader/label_channel.h"

namespace kvx::tools {

// `live` is the open device's status, or nothing for a closed device.
void printScanStatus(std::ostream& out, const std::u16string& device,
                     const std::optional<kvx::reader::channel::DeviceStatus>& live, bool json);

}  // namespace kvx::tools
