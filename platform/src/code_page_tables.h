// The two code pages the device cannot do without, built in.
//
// The ANSI page 1252 and the OEM page 437 are the defaults that every
// fallback ends on, so they must exist even where the system's conversion
// library lacks them. Both are ASCII in their low half; only the high
// halves (bytes 0x80-0xFF) are tables.
#pragma once

#include <array>
#include <cstdint>

namespace kvx::platform::detail {

// The UTF-16 characters of bytes 0x80-0xFF of page `number`, or nullptr
// when the page is not built in.
const std::array<char16_t, 128>* builtInHighHalf(uint32_t number);

}  // namespace kvx::platform::detail
