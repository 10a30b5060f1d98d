// The handles of worker-thread transfers. A handle names the worker's
// record, which the running worker shares: closing the handle early leaves
// the worker to finish on its own.
#include <map>

#include "kvx/platform/thread.h"
#include "transfer_worker.h"

namespace kvx::devapi {
namespace {

struct HandleTable {
  std::mutex lock;
  std::map<KVXHANDLE, std::shared_ptr<TransferWorker>> open;
  KVXHANDLE last = 0;
};

HandleTable& handles() {
  static HandleTable* table = new HandleTable;  // outlives workers still running at exit
  return *table;
}

std::mutex starterLock;
WorkerStarter& starterOverride() {
  static WorkerStarter* starter = new WorkerStarter;
  return *starter;
}

}  // namespace

void setWorkerStarterForTesting(WorkerStarter starter) {
  std::lock_guard guard(starterLock);
  starterOverride() = std::move(starter);
}

kvx::platform::Thread startWorker(std::function<void()> body) {
  WorkerStarter starter;
  {
    std::lock_guard guard(starterLock);
    starter = starterOverride();
  }
  if (starter) return starter(std::move(body));
  return kvx::platform::Thread::start(std::move(body), kvx::platform::kThreadPriorityNormal);
}

KVXHANDLE openHandle(std::shared_ptr<TransferWorker> worker) {
  HandleTable& table = handles();
  std::lock_guard guard(table.lock);
  // Multiples of 4 like the original platform's handles, wrapping before
  // bit 31 so that a handle is never taken for a status code.
  do {
    table.last = (table.last + 4) & 0x7FFFFFFCu;
  } while (table.last == 0 || table.open.count(table.last));
  table.open.emplace(table.last, std::move(worker));
  return table.last;
}

std::shared_ptr<TransferWorker> findHandle(KVXHANDLE handle) {
  HandleTable& table = handles();
  std::lock_guard guard(table.lock);
  auto it = table.open.find(handle);
  return it == table.open.end() ? nullptr : it->second;
}

bool closeHandle(KVXHANDLE handle) {
  HandleTable& table = handles();
  std::lock_guard guard(table.lock);
  return table.open.erase(handle) == 1;
}

}  // namespace kvx::devapi
