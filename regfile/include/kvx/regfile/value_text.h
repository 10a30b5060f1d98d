// Values as people type and read them on the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::regfile {

// REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ or REG_QWORD, in any case.
std::optional<uint32_t> parseTypeName(std::string_view name);
// The name of a type, or its number in hexadecimal ("0xb") for others.
std::string typeName(uint32_t type);

struct BadValueData : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// The bytes to store for DATA arguments (UTF-8) of a text or byte type:
//   REG_SZ, REG_EXPAND_SZ  one text (none: empty), stored UTF-16LE with its terminator;
//   REG_BINARY             hex digit pairs, optionally separated by ',', ':' or spaces;
//   REG_MULTI_SZ           the items, each argument also split at a literal "\0".
// Throws BadValueData with a message for anything else, REG_DWORD included:
// a program reads numbers the way it reads its other number arguments and
// stores dwordData() of the result.
std::vector<uint8_t> valueDataFromArguments(uint32_t type, const std::vector<std::string>& items);

// The stored bytes of a REG_DWORD: four, little-endian.
std::vector<uint8_t> dwordData(uint32_t value);
// The stored bytes of a REG_QWORD: eight, little-endian.
std::vector<uint8_t> qwordData(uint64_t value);

// Data as one line of text: strings up to their terminator, multi-strings
// joined by "\0", a 4-byte DWORD and an 8-byte QWORD as 0x-hexadecimal, anything else as
// uppercase hex digits.
std::string describeValueData(uint32_t type, const std::vector<uint8_t>& data);

}  // namespace kvx::regfile
