// Words for the results of the device API's file transfer, reader command,
// configuration info and power status, so that the console never prints a
// bare number: "NAME (0x...): text".
#pragma once

#include <cstdint>
#include <string>

namespace kvx::tools {

[[nodiscard]] std::string describeServiceCode(uint32_t code);

// The console's exit code for a failed result: 3 when the host or the
// server refused (its own failure), 1 otherwise.
[[nodiscard]] int exitCodeOfServiceFailure(uint32_t code);

}  // namespace kvx::tools
