// What the encoder and the decoder share: the SEQUENCE tag, and the one way
// a coding check fails (its line to the debug output, then 0xC1940001,
// non-continuable and without a parameter).
#pragma once

#include <string_view>

#include "kvx/platform/debug_output.h"
#include "kvx/platform/status_exception.h"
#include "kvx/snmp/status.h"

namespace kvx::snmp::ber {

inline constexpr unsigned char kSequence = 0x30;

[[noreturn]] inline void fail(std::string_view line) {
  kvx::platform::debugOutput(line);
  kvx::raiseFatal(kvx::status::ber::kCodingFailed);
}

}  // namespace kvx::snmp::ber
