#include "connection_close.h"

#include "connection_table.h"
#include "kvx/devapi.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/message_queue.h"

namespace kvx::devapi {

namespace {

constexpr uint32_t kReceiveThreadGraceMs = 10000;
constexpr uint32_t kJoinSliceMs = 10;

// Waits for the receive thread while running what other threads send to
// this one: a receive thread may be blocked handing its result to a window
// of the closing thread, and would otherwise wait for the closer that waits
// for it.
bool waitForReceiveThread(platform::Thread& thread) {
  const uint32_t start = platform::tickCount();
  for (;;) {
    if (thread.join(kJoinSliceMs)) return true;
    platform::MSG ignored;
    platform::peekMessage(&ignored, nullptr, 0, 0, platform::PM_NOREMOVE);
    if (platform::tickCount() - start >= kReceiveThreadGraceMs) return false;
  }
}

}  // namespace

void closeConnection(ConnectionRecord& record) {
  if (record.receiveThread) {
    record.running.store(false);
    record.readInProgress.store(false);
    [[maybe_unused]] uint32_t ignored = record.receiveRequest.set();
  }
  // Shutting a socket down wakes a receive that waits on it. Descriptors
  // are closed only once the thread is done with them, so a number the
  // system hands out again never reaches a stale reader.
  switch (record.kind()) {
    case kOriginSerial: {
      [[maybe_unused]] uint32_t purged = record.port.purge();
      break;
    }
    case kOriginIrda:
    case kOriginTcpip: record.socket.shutdownBoth(); break;
    default: break;
  }
  if (record.receiveThread && !waitForReceiveThread(record.receiveThread)) {
    record.receiveThread.detach();
    return;
  }
  record.port.close();
  record.socket.close();
}

}  // namespace kvx::devapi

using namespace kvx::devapi;

uint32_t KVXCloseConnectionsEx(uint32_t connIds) {
  if (connIds == 0) return 0;
  ConnectionTable& table = connectionTable();
  if (table.empty()) return 1;
  for (const ConnectionPtr& record : table.select(connIds)) {
    closeConnection(*record);
    table.remove(record->id);
  }
  return 0;
}

void KVXCloseAllConnections() {
  ConnectionTable& table = connectionTable();
  std::vector<ConnectionPtr> records = table.removeAll();
  table.markNotReady();
  for (const ConnectionPtr& record : records) closeConnection(*record);
}

void KVXCloseAllConnectionsEx() { KVXCloseAllConnections(); }
