// Status codes: the one way every part of the runtime reports a result.
//
// A status code is 32 bits: severity in bits 30-31 (0 success,
// 1 informational, 2 warning, 3 error), facility in bits 16-27, code in bits
// 0-15. Nothing else is read. Each library's own codes are named in its own
// header; this file holds the shape, the facilities and the codes shared by
// several libraries.
#pragma once

#include <cstdint>

namespace kvx {

enum class Severity : uint32_t { Success = 0, Informational = 1, Warning = 2, Error = 3 };

constexpr Severity severity(uint32_t status) { return static_cast<Severity>(status >> 30); }
constexpr uint32_t facility(uint32_t status) { return (status >> 16) & 0x0FFFu; }
constexpr uint32_t codeOf(uint32_t status) { return status & 0xFFFFu; }
constexpr bool isError(uint32_t status) { return severity(status) == Severity::Error; }
constexpr bool isSuccess(uint32_t status) { return severity(status) == Severity::Success; }

constexpr uint32_t makeStatus(Severity s, uint32_t facility, uint32_t code) {
  return (static_cast<uint32_t>(s) << 30) | ((facility & 0x0FFFu) << 16) | (code & 0xFFFFu);
}

// Facilities of the runtime's components.
namespace facilities {
inline constexpr uint32_t kEventLog = 0x103;
inline constexpr uint32_t kRegistry = 0x12E;
inline constexpr uint32_t kSubAgent = 0x148;
inline constexpr uint32_t kDeviceApi = 0x191;
inline constexpr uint32_t kSnmpValues = 0x192;
inline constexpr uint32_t kSnmpTransport = 0x194;
inline constexpr uint32_t kMailbox = 0x197;
inline constexpr uint32_t kList = 0x198;
inline constexpr uint32_t kBarCode = 0x199;
// The device's services under their supervisor (kvx device).
inline constexpr uint32_t kDeviceServices = 0x1A0;
}  // namespace facilities

// Codes of the registry class (facility 0x12E), all of severity error.
namespace status::registry {
inline constexpr uint32_t kKeyTooLarge = 0xC12E0003;
inline constexpr uint32_t kSetKeyCreateFailed = 0xC12E0004;
inline constexpr uint32_t kSetKeyValueFailed = 0xC12E0005;
inline constexpr uint32_t kTextLengthOutOfRange = 0xC12E0006;
inline constexpr uint32_t kClsidConversionFailed = 0xC12E0007;
inline constexpr uint32_t kDeleteOpenFailed = 0xC12E0008;
inline constexpr uint32_t kDeleteFailed = 0xC12E0009;
inline constexpr uint32_t kCreateFailed = 0xC12E000A;
inline constexpr uint32_t kSetValueFailed = 0xC12E000B;
inline constexpr uint32_t kQueryValueFailed = 0xC12E000C;
inline constexpr uint32_t kWrongValueType = 0xC12E000D;
inline constexpr uint32_t kOpenFailed = 0xC12E000E;
inline constexpr uint32_t kEnumerationFailed = 0xC12E000F;
inline constexpr uint32_t kKeyInfoFailed = 0xC12E0033;
}  // namespace status::registry

}  // namespace kvx
