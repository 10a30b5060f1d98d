// Results of the device API library (facility 0x191).
//
// Exports return one of these; a failed receive also carries a detail code:
// kTimedOut, kMessageIncomplete, kRawBufferOverflow, or a platform error
// number (10054: the peer reset or closed the connection).
#pragma once

#include <cstdint>

namespace kvx::status::devapi {

inline constexpr uint32_t kSuccess = 0x01910000;
// An empty table for transmit or EOM, nothing armed, a port or socket
// failure, no address or IrDA device, an address or service name too long.
inline constexpr uint32_t kFailed = 0xC1910001;
inline constexpr uint32_t kOutOfMemory = 0xC1910002;
inline constexpr uint32_t kTimedOut = 0xC1910003;
inline constexpr uint32_t kMessageIncomplete = 0xC1910004;
// An EOM method outside 0-4, or no connection of the given name.
inline constexpr uint32_t kBadMethodOrName = 0xC1910005;
// The serial port can't be opened; also a receive armed on an empty table.
inline constexpr uint32_t kPortOpenFailed = 0xC1910006;
inline constexpr uint32_t kNoConnectionsToReceive = 0xC1910007;
inline constexpr uint32_t kReaderNotRegistered = 0xC1910012;
// The wedge functions' name for the same code: no reader device of that
// name under ADCDevices.
inline constexpr uint32_t kNoSuchReaderDevice = kReaderNotRegistered;
// The wedge functions' SNMP target can't be created.
inline constexpr uint32_t kTargetCreateFailed = 0xC1910011;
inline constexpr uint32_t kMessageTooLong = 0xC1910014;
inline constexpr uint32_t kRawBufferOverflow = 0xC1910015;
inline constexpr uint32_t kTableFull = 0xC1910016;
inline constexpr uint32_t kUnknownOrigin = 0xC1910017;
inline constexpr uint32_t kSocketCreateFailed = 0xC1910018;
inline constexpr uint32_t kConnectFailed = 0xC1910019;
inline constexpr uint32_t kReaderOpenRefused = 0xC191001A;
inline constexpr uint32_t kReaderCreateFailed = 0xC191001B;
inline constexpr uint32_t kPortConfigureFailed = 0xC191001D;
inline constexpr uint32_t kConnectionReset = 0xC191001E;
// Wedge arguments refused before anything is sent: a device name of 64
// characters or more, a text of more than 127 ANSI bytes.
inline constexpr uint32_t kDeviceNameTooLong = 0xC1910020;
inline constexpr uint32_t kWedgeTextTooLong = 0xC1910021;
// The agent answered a wedge set with an SNMP error status: the base with
// the status in the low byte (agentError). The version 1 statuses by name.
inline constexpr uint32_t kAgentErrorBase = 0xC1910100;
inline constexpr uint32_t kAgentTooBig = 0xC1910101;
inline constexpr uint32_t kAgentNoSuchName = 0xC1910102;
inline constexpr uint32_t kAgentBadValue = 0xC1910103;
inline constexpr uint32_t kAgentReadOnly = 0xC1910104;
inline constexpr uint32_t kAgentGenErr = 0xC1910105;
// Statuses above 255 (no agent sends them) all become 0xC19101FF.
constexpr uint32_t agentError(uint32_t snmpErrorStatus) {
  return kAgentErrorBase | (snmpErrorStatus > 0xFF ? 0xFFu : snmpErrorStatus);
}

}  // namespace kvx::status::devapi
