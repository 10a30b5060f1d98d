// kvx connect label: the labels of one reader device, through a LABEL
// connection of the device API, one line each (connect_output.h).
//
// Failures are thrown as CommandError ("connect: ..."): the device can't be
// opened (1), no label within the timeout (4), a read failed (1).
#pragma once

#include <cstdint>
#include <string>

#include "connect_output.h"

namespace kvx::tools {

struct LabelSessionOptions {
  std::string device;      // a subkey of ADCDevices, or default
  int32_t timeoutMs = -1;  // per label; -1 waits for ever
  uint64_t count = 0;      // labels to take before ending; 0 for no limit
  ConnectOutput output = ConnectOutput::People;
};

void runLabelSession(const LabelSessionOptions& options);

}  // namespace kvx::tools
