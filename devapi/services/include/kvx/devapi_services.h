// The device API's file transfer, reader command, configuration info and
// power status: plain exported functions with C linkage. Strings are
// UTF-16 (char16_t), owned by the caller for the duration of the call.
// Results are 32-bit status codes (facility 0x191) or, where a COM call of
// the device's servers failed, that call's COM result as it stands.
//
// File transfer. KVXTransmitFile sends a device file to a host,
// KVXReceiveFile fetches one; both return when the file has moved. The
// worker-thread forms return at once with a KVXHANDLE:
//   - a value with bit 31 set (as 32 bits) is not a handle but the result
//     of a setup that failed (KVX_IS_TRANSFER_HANDLE tells);
//   - otherwise the caller waits on it (KVXWaitTransfer), reads the
//     transfer's result as its exit code (KVXGetTransferExitCode) and closes
//     it (KVXCloseTransferHandle).
// `serverObject` is the caller's slot for the server: it must hold null on
// entry, holds the server while the transfer runs and is set to null by the
// worker when the transfer ended. It and `status` (which may be null) must
// stay valid until the worker has ended; the names are copied.
//
// KVXGetConfigInfo: `buffer` holds the item's name on entry and its value
// on success; `size` is the buffer's capacity in bytes on entry and the
// value's length in characters (without the terminator) on success.
#pragma once

#include <cstdint>

#include "kvx/devapi_service_codes.h"

#define KVX_DEVAPI_SERVICES_API extern "C" __attribute__((visibility("default")))

// A worker-thread transfer, or the failed setup's result (see above).
typedef uintptr_t KVXHANDLE;
#define KVX_IS_TRANSFER_HANDLE(h) ((h) != 0 && ((h) & 0x80000000u) == 0)
// KVXGetTransferExitCode's exit code while the worker still runs.
#define KVX_STILL_ACTIVE 259u
// KVXWaitTransfer's results.
#define KVX_WAIT_OBJECT_0 0u
#define KVX_WAIT_TIMEOUT 258u
#define KVX_INFINITE 0xFFFFFFFFu

KVX_DEVAPI_SERVICES_API uint32_t KVXTransmitFile(const char16_t* server, const char16_t* clientFileName,
                                                 const char16_t* serverFileName);
KVX_DEVAPI_SERVICES_API uint32_t KVXReceiveFile(const char16_t* server, const char16_t* clientFileName,
                                                const char16_t* serverFileName);

// `serverObject` is an IFileTransfer** in COM terms; `status` points to a
// 216-byte TransferStatus (kvx/services/transfer_status.h) or is null.
KVX_DEVAPI_SERVICES_API KVXHANDLE KVXTransmitFileEx(const char16_t* server, const char16_t* clientFileName,
                                                    const char16_t* serverFileName, void** serverObject,
                                                    void* status);
KVX_DEVAPI_SERVICES_API KVXHANDLE KVXReceiveFileEx(const char16_t* server, const char16_t* clientFileName,
                                                   const char16_t* serverFileName, void** serverObject,
                                                   void* status);
// KVX_WAIT_OBJECT_0 when the worker has ended (its thread included, so
// what the thread held is freed), KVX_WAIT_TIMEOUT when it still runs
// after `timeoutMs` (KVX_INFINITE: no limit), 6 for a value that is not an
// open handle.
KVX_DEVAPI_SERVICES_API uint32_t KVXWaitTransfer(KVXHANDLE handle, uint32_t timeoutMs);
// 0 and the transfer's result (KVX_STILL_ACTIVE while it runs), or 6 for a
// value that is not an open handle.
KVX_DEVAPI_SERVICES_API uint32_t KVXGetTransferExitCode(KVXHANDLE handle, uint32_t* exitCode);
// Fills `status` (a TransferStatus whose size field is 216) with the
// server's account of the running transfer: status value 1 and the bytes
// moved so far. Once the worker has let the server go, the record is left
// alone and the result is 38 (no more data): the caller's own record, if it
// gave one, holds the outcome. 0, the server's COM result, 38, or 6 for a
// value that is not an open handle.
KVX_DEVAPI_SERVICES_API uint32_t KVXGetTransferProgress(KVXHANDLE handle, void* status);
// Forgets the handle; a worker still running finishes on its own. 0, or 6.
KVX_DEVAPI_SERVICES_API uint32_t KVXCloseTransferHandle(KVXHANDLE handle);

KVX_DEVAPI_SERVICES_API uint32_t KVXCommand(const char16_t* command);
KVX_DEVAPI_SERVICES_API uint32_t KVXGetConfigInfo(char16_t* buffer, uint32_t* size);
KVX_DEVAPI_SERVICES_API uint32_t KVXPowerStatus(uint32_t* acStatus, uint32_t* mainBattery, uint32_t* backupBattery,
                                                uint32_t* fuelGauge);
