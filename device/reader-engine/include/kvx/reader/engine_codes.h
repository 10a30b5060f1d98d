// The reader engine's result codes: facility 0x104, severity error. Success
// is 0. Each code has a name and a sentence for the console and the
// documentation (docs/reader-engine.md lists the same table).
#pragma once

#include <cstdint>
#include <string>

namespace kvx::reader {

inline constexpr uint32_t kEngineFacility = 0x104;

namespace codes {
inline constexpr uint32_t kUnknownDevice = 0xC1040001;
inline constexpr uint32_t kDeviceBusy = 0xC1040002;
inline constexpr uint32_t kNotOpen = 0xC1040003;
inline constexpr uint32_t kAlreadyOpen = 0xC1040004;
inline constexpr uint32_t kBadMode = 0xC1040005;
inline constexpr uint32_t kBadArgument = 0xC1040006;
inline constexpr uint32_t kBadReadInfo = 0xC1040007;
inline constexpr uint32_t kReadPending = 0xC1040008;
inline constexpr uint32_t kTimedOut = 0xC1040010;
inline constexpr uint32_t kBufferTooSmall = 0xC1040011;
inline constexpr uint32_t kUnknownAttribute = 0xC1040020;
inline constexpr uint32_t kAttributeSize = 0xC1040021;
inline constexpr uint32_t kAttributeSetOnly = 0xC1040022;
inline constexpr uint32_t kAttributeValue = 0xC1040023;
inline constexpr uint32_t kSettingsFailed = 0xC1040024;
inline constexpr uint32_t kBadLed = 0xC1040030;
inline constexpr uint32_t kBadBeep = 0xC1040031;
inline constexpr uint32_t kChannelFailed = 0xC1040040;
inline constexpr uint32_t kCancelled = 0xC1040046;
}  // namespace codes

struct EngineCodeInfo {
  uint32_t code;
  const char* name;
  const char* text;
};

// The entry for `code`, or null for a code that is not the engine's.
const EngineCodeInfo* findEngineCode(uint32_t code);

// "NAME (0xC1040001): text", or the bare hexadecimal code.
std::string describeEngineCode(uint32_t code);

}  // namespace kvx::reader
