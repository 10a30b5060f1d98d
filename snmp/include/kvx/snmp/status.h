// Status codes raised and logged by the SNMP library.
//
// Every raise of the library is non-continuable and carries no parameter.
// The trace events are logged through KVXLogEvent with both parameters 0.
#pragma once

#include <cstdint>

namespace kvx::status {

// The list template (facility 0x198).
namespace list {
inline constexpr uint32_t kNodeAllocationFailed = 0xC1980000;
// An iteration past the end, a removal at the head, or an index out of range.
inline constexpr uint32_t kOutOfRange = 0xC1980001;
}  // namespace list

// SNMP values, object identifiers and messages (facility 0x192).
namespace snmp {
// A memory allocation failed, or getIDAt was given a position out of range.
inline constexpr uint32_t kAllocationFailed = 0xC1920000;
inline constexpr uint32_t kGetPositionOutOfRange = 0xC1920000;
inline constexpr uint32_t kSetPositionOutOfRange = 0xC1920001;
}  // namespace snmp

// BER coding (facility 0x194).
namespace ber {
inline constexpr uint32_t kElementAllocationFailed = 0xC1940000;
// Any malformed datagram, and an encoder PDU type it cannot write.
inline constexpr uint32_t kCodingFailed = 0xC1940001;
}  // namespace ber

// The UDP transport of the SNMP target (facility 0x194, shared with BER).
namespace transport {
inline constexpr uint32_t kHostLookupFailed = 0xC1940002;
// A datagram send or receive failed.
inline constexpr uint32_t kDatagramFailed = 0xC1940003;
// sendAndWait was entered while a request of the same target was pending.
inline constexpr uint32_t kResponsePending = 0xC1940005;
}  // namespace transport

// UTF-8 conversion (facility 0x148, shared with the sub-agent runtime).
namespace conversion {
inline constexpr uint32_t kWorkAreaAllocationFailed = 0xC1480011;
inline constexpr uint32_t kTraceUcs2ToUtf8 = 0x41480017;
inline constexpr uint32_t kTraceUtf8ToUcs2 = 0x41480018;
}  // namespace conversion

}  // namespace kvx::status
