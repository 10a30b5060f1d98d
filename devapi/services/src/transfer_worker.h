// The worker-thread transfers: what one worker carries, the table of open
// handles, and the seam through which the worker thread is started (tests
// put a starter in its place that refuses, to see the cleanup of a worker
// that never ran).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "kvx/devapi_services.h"
#include "kvx/services/file_transfer.h"

namespace kvx::devapi {

enum class TransferDirection { Send, Fetch };

// One worker-thread transfer. The names are copies, so a caller that
// starts a second transfer, or frees its strings early, cannot change what
// a running worker moves; the slot and the status record are the caller's.
struct TransferWorker {
  TransferDirection direction = TransferDirection::Send;
  std::u16string clientFileName;
  std::u16string serverFileName;
  void** serverObject = nullptr;
  kvx::services::TransferStatus* status = nullptr;
  std::mutex lock;  // guards `server` (once running), `done` and `exitCode`
  // The reference the slot holds; null once the worker let it go, so that
  // a progress question never reaches a released server.
  kvx::services::IFileTransfer* server = nullptr;
  std::condition_variable ended;
  bool done = false;
  uint32_t exitCode = KVX_STILL_ACTIVE;

  // The worker's body: transfer, report, release, clear the slot, end.
  void run();
};

// Starts `body` on a new thread; false when no thread could be started.
using WorkerStarter = std::function<bool(std::function<void()> body)>;

// Replaces the starter (an empty one restores the platform's); for tests.
void setWorkerStarterForTesting(WorkerStarter starter);
[[nodiscard]] bool startWorker(std::function<void()> body);

// The handle table: small values below 0x80000000, never 0.
[[nodiscard]] KVXHANDLE openHandle(std::shared_ptr<TransferWorker> worker);
[[nodiscard]] std::shared_ptr<TransferWorker> findHandle(KVXHANDLE handle);
[[nodiscard]] bool closeHandle(KVXHANDLE handle);

}  // namespace kvx::devapi
