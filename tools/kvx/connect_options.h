// The arguments of `kvx connect`, read into what the device API takes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kvx::tools {

struct EomChoice {
  int32_t method = 2;
  char16_t eom1 = 13;
  char16_t eom2 = 10;
};

// Reads --eom: none, cr, lf, crlf, len-le, len-be, or one or two
// characters separated by a comma. A character is itself when it is one
// character long, else a byte value (decimal or 0x hex, 0-255) or one of
// the escapes \r \n \t \0. Throws CommandError naming --eom otherwise.
EomChoice parseEomOption(std::string_view text);

}  // namespace kvx::tools
