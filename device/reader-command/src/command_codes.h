// The reader-command server's own results: facility 0x105, severity error.
// The reader engine's codes (facility 0x104) come back unchanged when the
// engine refused an action.
#pragma once

#include <cstdint>

namespace kvx::readercommand::codes {

inline constexpr uint32_t kUnknownCommand = 0xC1050001;  // the command's first word is not a command
inline constexpr uint32_t kBadArgument = 0xC1050002;     // a word after the command is missing or wrong
inline constexpr uint32_t kUnknownItem = 0xC1050003;     // no configuration item of that name
inline constexpr uint32_t kNotOpened = 0xC1050004;       // Open was not called (or failed)
inline constexpr uint32_t kItemUnavailable = 0xC1050005; // the system cannot tell the item's value now
inline constexpr uint32_t kEngineUnreachable = 0xC1050006;  // the engine that has the device did not answer

}  // namespace kvx::readercommand::codes
