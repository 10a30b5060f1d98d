// The status codes of the device API's file transfer, reader command,
// configuration info and power status (facility 0x191).
#pragma once

#include <cstdint>

namespace kvx::devapi::codes {

inline constexpr uint32_t kSuccess = 0x01910000;
inline constexpr uint32_t kGeneralFailure = 0xC1910001;

// File transfer.
inline constexpr uint32_t kFileTransferred = 0x01910002;
inline constexpr uint32_t kTransferInformational = 0x41910000;
inline constexpr uint32_t kTransferStatus0 = 0xC191000A;
inline constexpr uint32_t kTransferStatus3 = 0xC191000B;
inline constexpr uint32_t kTransferStatus4 = 0xC191000C;
inline constexpr uint32_t kTransferStatus5 = 0xC191000D;
inline constexpr uint32_t kTransferInvalidArgument = 0xC191000E;
inline constexpr uint32_t kTransferAccessDenied = 0xC191000F;
// A worker-thread transfer whose worker could not be started.
inline constexpr uint32_t kTransferNoWorker = 0xC1910010;

// Configuration info.
inline constexpr uint32_t kBufferTooSmall = 0xC1910015;
// The caller's buffer or size is missing, or the name is not terminated
// within the buffer.
inline constexpr uint32_t kConfigBadArgument = 0xC1910016;

// Power status values (success severity).
inline constexpr uint32_t kAcOffline = 0x01910018;
inline constexpr uint32_t kAcOnline = 0x01910019;
inline constexpr uint32_t kAcUnknown = 0x0191001A;
inline constexpr uint32_t kMainHigh = 0x0191001B;
inline constexpr uint32_t kMainLow = 0x0191001C;
inline constexpr uint32_t kMainCritical = 0x0191001D;
inline constexpr uint32_t kMainCharging = 0x0191001E;
inline constexpr uint32_t kMainNone = 0x0191001F;
inline constexpr uint32_t kMainUnknown = 0x01910020;
inline constexpr uint32_t kBackupHigh = 0x01910021;
inline constexpr uint32_t kBackupLow = 0x01910022;
inline constexpr uint32_t kBackupCritical = 0x01910023;
inline constexpr uint32_t kBackupCharging = 0x01910024;
inline constexpr uint32_t kBackupNone = 0x01910025;
inline constexpr uint32_t kBackupUnknown = 0x01910026;
inline constexpr uint32_t kFuelGaugeUnknown = 255;

}  // namespace kvx::devapi::codes
