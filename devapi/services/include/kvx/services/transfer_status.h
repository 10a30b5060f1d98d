// TransferStatus: the 216-byte record in which the file-transfer server
// describes its last transfer. Packed, little-endian, laid out the same on
// every build.
//
// The caller clears the record and sets `size` to 216 before asking; the
// server fills the rest. Only `size` and `status` are read by the device
// API; the other fields are this server's own and documented in
// docs/file-transfer.md.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvx::services {

// What `status` holds: the outcome of the last transfer.
enum TransferStatusValue : uint32_t {
  kTransferNoConnection = 0,   // the host could not be reached (name, connection, TLS)
  kTransferNotFinished = 1,    // no transfer has ended yet: none started, or one runs
  kTransferDone = 2,           // the whole file moved
  kTransferRemoteRefused = 3,  // the host has no such file, or refused to store it
  kTransferLoginRefused = 4,   // the host refused the credentials
  kTransferBrokenOff = 5,      // the transfer started and broke off
  kTransferDeviceFile = 6,     // the device's own file could not be read or written
  kTransferBadRequest = 7,     // a name or the server was not usable (E_INVALIDARG)
};

inline constexpr uint16_t kTransferStatusSize = 216;
inline constexpr size_t kTransferErrorUnits = 88;

#pragma pack(push, 1)
struct TransferStatus {
  uint16_t size;             // 0: 216, set by the caller
  uint16_t direction;        // 2: 0 none yet, 1 fetched from the host, 2 sent to the host
  uint32_t reserved;         // 4: 0
  uint32_t status;           // 8: a TransferStatusValue
  uint32_t protocolCode;     // 12: the last reply of the host (FTP or HTTP code), 0 when none
  uint64_t bytesMoved;       // 16: bytes transferred by the last transfer
  uint64_t bytesExpected;    // 24: the file's size when known before the end, else 0
  uint32_t elapsedMs;        // 32: how long the last transfer took
  uint32_t libraryCode;      // 36: the transfer library's own error number, 0 when none
  char16_t lastError[kTransferErrorUnits];  // 40: why it failed, terminated; empty on success
};
#pragma pack(pop)

static_assert(sizeof(TransferStatus) == 216);
static_assert(offsetof(TransferStatus, size) == 0);
static_assert(offsetof(TransferStatus, status) == 8);
static_assert(offsetof(TransferStatus, bytesMoved) == 16);
static_assert(offsetof(TransferStatus, lastError) == 40);

}  // namespace kvx::services
