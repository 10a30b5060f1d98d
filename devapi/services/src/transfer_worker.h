// The worker-thread transfers: what one worker carries, the table of open
// handles, and the seam through which the worker thread is started (tests
// put a starter in its place that refuses, to see the cleanup of a worker
// that never ran, or one that watches the thread end).
//
// Like a thread handle, a worker counts as ended only once its thread has
// ended: the libraries a transfer used (the TLS library among them) free
// their per-thread state as the thread exits, and a caller that waited and
// then leaves the process must not find that state still held.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "kvx/devapi_services.h"
#include "kvx/platform/thread.h"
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
  std::mutex lock;  // guards what follows (`server` once running)
  // The reference the slot holds; null once the worker let it go, so that
  // a progress question never reaches a released server.
  kvx::services::IFileTransfer* server = nullptr;
  std::condition_variable ended;
  bool done = false;  // the body has ended and set `exitCode`
  uint32_t exitCode = KVX_STILL_ACTIVE;
  kvx::platform::Thread thread;  // until a waiter takes it to join it
  bool joining = false;          // a waiter is joining `thread`

  // The worker's body: transfer, report, release, clear the slot, end.
  void run();
  // Waits up to `timeoutMs` (KVX_INFINITE: no limit) for the body to end,
  // then for the thread itself, which by then only unwinds. True once the
  // thread has ended.
  [[nodiscard]] bool waitEnded(uint32_t timeoutMs);
};

// Starts `body` on a new thread; an empty Thread when none could be started.
using WorkerStarter = std::function<kvx::platform::Thread(std::function<void()> body)>;

// Replaces the starter (an empty one restores the platform's); for tests.
void setWorkerStarterForTesting(WorkerStarter starter);
[[nodiscard]] kvx::platform::Thread startWorker(std::function<void()> body);

// The handle table: small values below 0x80000000, never 0.
[[nodiscard]] KVXHANDLE openHandle(std::shared_ptr<TransferWorker> worker);
[[nodiscard]] std::shared_ptr<TransferWorker> findHandle(KVXHANDLE handle);
[[nodiscard]] bool closeHandle(KVXHANDLE handle);

}  // namespace kvx::devapi
