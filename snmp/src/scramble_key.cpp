#include "scramble_key.h"

namespace kvx::snmp {

std::array<uint8_t, 5> defaultScrambleKey() { return kShippedScrambleKey; }

}  // namespace kvx::snmp
