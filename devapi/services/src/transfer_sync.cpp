// KVXTransmitFile and KVXReceiveFile: one server per call, created, named
// the host, run and released on the caller's thread.
#include <cstring>

#include "com_scope.h"
#include "kvx/com/com_ptr.h"
#include "kvx/devapi_services.h"
#include "kvx/services/file_transfer.h"
#include "transfer_results.h"

namespace kvx::devapi {
namespace {

using kvx::com::ComPtr;
using kvx::com::HRESULT;
using kvx::services::IFileTransfer;

enum class Direction { Send, Fetch };

// Blocks the caller until the transfer ends. Failures before the transfer starts return their raw
// HRESULT; only the transfer's own result is mapped to status codes.
uint32_t transferNow(Direction direction, const char16_t* server, const char16_t* clientFileName,
                     const char16_t* serverFileName) {
  // Declared before the server pointer so that it is destroyed after it: the server is released
  // while COM is still initialised on this thread.
  ComScope com;
  if (kvx::com::FAILED(com.result())) return static_cast<uint32_t>(com.result());
  ComPtr<IFileTransfer> transfer;
  HRESULT hr = kvx::com::CoCreateInstance(kvx::services::kFileTransferClsid, nullptr, kvx::com::CLSCTX_INPROC_SERVER,
                                          IFileTransfer::iid, transfer.putVoid());
  if (kvx::com::FAILED(hr)) return static_cast<uint32_t>(hr);
  hr = transfer->SetServer(server, 0);
  if (kvx::com::FAILED(hr)) return static_cast<uint32_t>(hr);

  hr = direction == Direction::Send ? transfer->PutFile(clientFileName, serverFileName)
                                    : transfer->GetFile(clientFileName, serverFileName);
  // Success and specific errors are final here. Only E_FAIL goes on to the status record, which
  // must be read before the server is released.
  if (hr != kvx::com::E_FAIL) return transferResultCode(hr);
  // The server says why through its status record.
  kvx::services::TransferStatus status;
  // The server expects a cleared record with its size field set to 216 before it fills in the
  // rest.
  std::memset(&status, 0, sizeof status);
  status.size = kvx::services::kTransferStatusSize;
  hr = transfer->GetStatus(&status);
  if (kvx::com::FAILED(hr)) return static_cast<uint32_t>(hr);
  // For example, a host without the file leaves status 3, which becomes kTransferStatus3, while 6
  // (the device's own file) becomes kGeneralFailure.
  return statusValueCode(status.status);
}

}  // namespace
}  // namespace kvx::devapi

using kvx::devapi::Direction;

KVX_DEVAPI_SERVICES_API uint32_t KVXTransmitFile(const char16_t* server, const char16_t* clientFileName,
                                                 const char16_t* serverFileName) {
  return kvx::devapi::transferNow(Direction::Send, server, clientFileName, serverFileName);
}

KVX_DEVAPI_SERVICES_API uint32_t KVXReceiveFile(const char16_t* server, const char16_t* clientFileName,
                                                const char16_t* serverFileName) {
  return kvx::devapi::transferNow(Direction::Fetch, server, clientFileName, serverFileName);
}
