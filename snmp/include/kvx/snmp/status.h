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

// The sub-agent runtime, its MIB trees and access objects (facility 0x148).
// Raised codes first, then the events it logs; traces carry parameters 0, 0
// unless a comment names them.
namespace subagent {
// Raised by CSubAgent::Initialize. The three of facility 0x148 are
// continuable; the last two carry the failing result as their parameter.
inline constexpr uint32_t kNoAccessObjects = 0xC1480000;
inline constexpr uint32_t kConnectFailed = 0xC1480001;
inline constexpr uint32_t kRegistrationFailed = 0xC1480002;
// A sub-agent name over 20 characters or a description over 80 (facility
// 0x192, the value of the library's allocation failure; not continuable).
inline constexpr uint32_t kNameTooLong = 0xC1920000;

// Argument checks of the table builders, raised without parameter.
inline constexpr uint32_t kTableRowsInvalid = 0xC1480003;
inline constexpr uint32_t kTextTableRowsInvalid = 0xC1480004;
inline constexpr uint32_t kRemoveTableRowsInvalid = 0xC1480005;
inline constexpr uint32_t kTableColumnsInvalid = 0xC1480006;
inline constexpr uint32_t kTextTableColumnsInvalid = 0xC1480007;
inline constexpr uint32_t kRemoveTableColumnsInvalid = 0xC1480008;
inline constexpr uint32_t kTableColumnDataMissing = 0xC1480009;
inline constexpr uint32_t kTextTableColumnDataMissing = 0xC148000A;
inline constexpr uint32_t kTableBaseOidMissing = 0xC148000B;
inline constexpr uint32_t kTextTableBaseOidMissing = 0xC148000C;
inline constexpr uint32_t kRemoveTableBaseOidMissing = 0xC148000D;
// Lookup misses, logged (never raised) with error severity.
inline constexpr uint32_t kMissNoSuchObject = 0xC148000E;
inline constexpr uint32_t kMissNoSuchInstance = 0xC148000F;
inline constexpr uint32_t kMissOutsideSubtree = 0xC1480010;
// Out of memory in an access object (the value of the conversion's code).
inline constexpr uint32_t kOutOfMemory = 0xC1480011;

// Traces (informational).
inline constexpr uint32_t kTraceInitialize = 0x41480000;
inline constexpr uint32_t kTraceTrap = 0x41480001;
inline constexpr uint32_t kTraceSubAgentCreated = 0x41480002;
inline constexpr uint32_t kTraceSubAgentDestroyed = 0x41480003;
inline constexpr uint32_t kTraceAccessCreated = 0x41480004;
inline constexpr uint32_t kTraceAccessInitialize = 0x41480005;
inline constexpr uint32_t kTraceBuildTable = 0x41480006;
inline constexpr uint32_t kTraceBuildTextTable = 0x41480007;
inline constexpr uint32_t kTraceRemoveTextTable = 0x41480008;
inline constexpr uint32_t kTraceTextIndex = 0x41480009;
inline constexpr uint32_t kTraceGet = 0x4148000A;
inline constexpr uint32_t kTraceGetNext = 0x4148000B;
inline constexpr uint32_t kTraceQuery = 0x4148000C;
inline constexpr uint32_t kTraceSet = 0x4148000D;
inline constexpr uint32_t kTraceCleanup = 0x4148000E;
inline constexpr uint32_t kTraceLookups = 0x4148000F;
inline constexpr uint32_t kTraceBinding = 0x41480010;  // parameter 1: the binding's position
inline constexpr uint32_t kTraceEndOfView = 0x41480011;
inline constexpr uint32_t kTraceReaderAccessCreated = 0x41480012;
inline constexpr uint32_t kTraceReaderAccessDestroyed = 0x41480013;
inline constexpr uint32_t kTraceSetRowCount = 0x41480014;
inline constexpr uint32_t kTraceRowCounted = 0x41480015;  // parameter 1: the count so far
inline constexpr uint32_t kTraceRowStored = 0x41480016;   // parameters: the row, its ID
inline constexpr uint32_t kTraceGetNextLookup = 0x41480019;
inline constexpr uint32_t kTraceExactLookup = 0x4148001A;
inline constexpr uint32_t kTraceVarbindsFromMsg = 0x4148001B;
inline constexpr uint32_t kTraceVarbindsProcessed = 0x4148001C;

// Successes.
inline constexpr uint32_t kConnected = 0x01480000;
inline constexpr uint32_t kRegistered = 0x01480001;  // parameters: the access index, the result
inline constexpr uint32_t kReleased = 0x01480002;    // parameter 1: the count of access objects
inline constexpr uint32_t kProcessed = 0x01480003;   // parameters: valid bindings, matched valid ones

// Warnings.
inline constexpr uint32_t kNoMatchingRows = 0x81480000;
inline constexpr uint32_t kUnregisterFailed = 0x81480001;  // parameters: the result, the access index
}  // namespace subagent

}  // namespace kvx::status
