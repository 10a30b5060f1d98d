// KVXTransmitFileEx and KVXReceiveFileEx: the server is created and named
// the host on the caller's thread; a worker thread runs the transfer, fills
// the caller's status record, releases the server and clears the caller's
// slot, and ends with the result as its exit code.
#include "transfer_worker.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <utility>

#include "com_scope.h"
#include "kvx/devapi_service_codes.h"
#include "kvx/platform/text.h"
#include "kvx/platform/wait_result.h"
#include "transfer_results.h"

namespace kvx::devapi {
namespace {

using kvx::com::HRESULT;
using kvx::services::IFileTransfer;

// The slot is read by the caller's thread while the worker clears it.
void storeSlot(void** slot, void* value) { std::atomic_ref<void*>(*slot).store(value, std::memory_order_release); }
void* loadSlot(void** slot) { return std::atomic_ref<void*>(*slot).load(std::memory_order_acquire); }

bool empty(const char16_t* text) { return !text || !*text; }

KVXHANDLE startTransfer(TransferDirection direction, const char16_t* server, const char16_t* clientFileName,
                        const char16_t* serverFileName, void** serverObject, void* status) {
  if (empty(server) || empty(clientFileName) || empty(serverFileName)) return codes::kTransferInvalidArgument;
  // Without a slot there is nowhere to keep the server.
  if (!serverObject) return codes::kTransferInvalidArgument;
  if (loadSlot(serverObject)) return codes::kTransferAccessDenied;  // a transfer is in progress

  ComScope com;
  if (kvx::com::FAILED(com.result())) return static_cast<uint32_t>(com.result());
  IFileTransfer* created = nullptr;
  HRESULT hr = kvx::com::CoCreateInstance(kvx::services::kFileTransferClsid, nullptr, kvx::com::CLSCTX_INPROC_SERVER,
                                          IFileTransfer::iid, reinterpret_cast<void**>(&created));
  if (kvx::com::FAILED(hr) || !created) {
    storeSlot(serverObject, nullptr);
    return static_cast<uint32_t>(kvx::com::FAILED(hr) ? hr : kvx::com::E_UNEXPECTED);
  }
  storeSlot(serverObject, created);
  auto releaseSlot = [&] {
    created->Release();
    storeSlot(serverObject, nullptr);
  };
  hr = created->SetServer(server, 0);
  if (kvx::com::FAILED(hr)) {
    releaseSlot();
    return static_cast<uint32_t>(hr);
  }

  auto worker = std::make_shared<TransferWorker>();
  try {
    worker->direction = direction;
    worker->clientFileName = clientFileName;
    worker->serverFileName = serverFileName;
  } catch (const std::bad_alloc&) {
    releaseSlot();
    return static_cast<uint32_t>(kvx::com::E_OUTOFMEMORY);
  }
  worker->serverObject = serverObject;
  worker->status = static_cast<kvx::services::TransferStatus*>(status);
  worker->server = created;
  const KVXHANDLE handle = openHandle(worker);
  kvx::platform::Thread thread = startWorker([worker] { worker->run(); });
  if (!thread) {
    // Nothing else will ever release the server: the slot must not claim a
    // transfer that is not running.
    (void)closeHandle(handle);
    releaseSlot();
    return codes::kTransferNoWorker;
  }
  // Kept for the waiters; if the handle is closed first, the last owner of
  // the record lets the thread go (or, on the thread itself, detaches it).
  std::lock_guard guard(worker->lock);
  worker->thread = std::move(thread);
  return handle;
}

}  // namespace

void TransferWorker::run() {
  // `server` changes only below, on this thread.
  const HRESULT hr = direction == TransferDirection::Send
                         ? server->PutFile(clientFileName.c_str(), serverFileName.c_str())
                         : server->GetFile(clientFileName.c_str(), serverFileName.c_str());
  const uint32_t result = workerResultCode(hr);
  if (status) {
    std::memset(status, 0, sizeof *status);
    status->size = kvx::services::kTransferStatusSize;
    (void)server->GetStatus(status);  // the caller reads the record, whatever it holds
  }
  kvx::services::IFileTransfer* released = nullptr;
  {
    std::lock_guard guard(lock);
    released = std::exchange(server, nullptr);
  }
  released->Release();
  storeSlot(serverObject, nullptr);
  std::lock_guard guard(lock);
  exitCode = result;
  done = true;
  ended.notify_all();
}

bool TransferWorker::waitEnded(uint32_t timeoutMs) {
  std::unique_lock guard(lock);
  const auto bodyEnded = [&] { return done; };
  if (timeoutMs == KVX_INFINITE) ended.wait(guard, bodyEnded);
  else if (!ended.wait_for(guard, std::chrono::milliseconds(timeoutMs), bodyEnded)) return false;
  if (thread) {
    // The body has returned; the thread only unwinds, so this wait is short
    // whatever the caller's limit.
    kvx::platform::Thread ending = std::move(thread);
    joining = true;
    guard.unlock();
    if (!ending.join(kvx::platform::kInfinite)) ending.detach();
    guard.lock();
    joining = false;
    ended.notify_all();
  } else {
    ended.wait(guard, [&] { return !joining; });
  }
  return true;
}

}  // namespace kvx::devapi

using kvx::devapi::TransferDirection;

KVX_DEVAPI_SERVICES_API KVXHANDLE KVXTransmitFileEx(const char16_t* server, const char16_t* clientFileName,
                                                    const char16_t* serverFileName, void** serverObject,
                                                    void* status) {
  return kvx::devapi::startTransfer(TransferDirection::Send, server, clientFileName, serverFileName, serverObject,
                                    status);
}

KVX_DEVAPI_SERVICES_API KVXHANDLE KVXReceiveFileEx(const char16_t* server, const char16_t* clientFileName,
                                                   const char16_t* serverFileName, void** serverObject,
                                                   void* status) {
  return kvx::devapi::startTransfer(TransferDirection::Fetch, server, clientFileName, serverFileName, serverObject,
                                    status);
}

namespace {
constexpr uint32_t kInvalidHandle = 6;
}

KVX_DEVAPI_SERVICES_API uint32_t KVXWaitTransfer(KVXHANDLE handle, uint32_t timeoutMs) {
  auto worker = kvx::devapi::findHandle(handle);
  if (!worker) return kInvalidHandle;
  return worker->waitEnded(timeoutMs) ? KVX_WAIT_OBJECT_0 : KVX_WAIT_TIMEOUT;
}

KVX_DEVAPI_SERVICES_API uint32_t KVXGetTransferExitCode(KVXHANDLE handle, uint32_t* exitCode) {
  auto worker = kvx::devapi::findHandle(handle);
  if (!worker || !exitCode) return kInvalidHandle;
  std::lock_guard guard(worker->lock);
  *exitCode = worker->exitCode;
  return 0;
}

KVX_DEVAPI_SERVICES_API uint32_t KVXGetTransferProgress(KVXHANDLE handle, void* status) {
  constexpr uint32_t kNoMoreData = 0x26;
  auto worker = kvx::devapi::findHandle(handle);
  if (!worker || !status) return kInvalidHandle;
  std::lock_guard guard(worker->lock);
  if (!worker->server) return kNoMoreData;
  return static_cast<uint32_t>(worker->server->GetStatus(static_cast<kvx::services::TransferStatus*>(status)));
}

KVX_DEVAPI_SERVICES_API uint32_t KVXCloseTransferHandle(KVXHANDLE handle) {
  return kvx::devapi::closeHandle(handle) ? 0 : kInvalidHandle;
}
