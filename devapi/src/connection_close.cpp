#include "connection_close.h"

#include "connection_table.h"
#include "kvx/devapi.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/message_queue.h"
#include "label_cancel.h"

namespace kvx::devapi {

namespace {

constexpr uint32_t kReceiveThreadGraceMs = 10000;
constexpr uint32_t kJoinSliceMs = 10;
// How often a LABEL receive's Read is asked again to end while closing
// waits: a Read that began just after the previous request is not ended by
// it.
constexpr uint32_t kLabelCancelRepeatMs = 100;

// Waits for the receive thread while running what other threads send to
// this one: a receive thread may be blocked handing its result to a window
// of the closing thread, and would otherwise wait for the closer that waits
// for it.
bool waitForReceiveThread(ConnectionRecord& record) {
  const uint32_t start = platform::tickCount();
  uint32_t lastCancel = start;
  for (;;) {
    if (record.receiveThread.join(kJoinSliceMs)) return true;
    platform::MSG ignored;
    platform::peekMessage(&ignored, nullptr, 0, 0, platform::PM_NOREMOVE);
    const uint32_t now = platform::tickCount();
    if (now - start >= kReceiveThreadGraceMs) return false;
    if (record.kind() == kOriginLabel && now - lastCancel >= kLabelCancelRepeatMs) {
      cancelLabelRead(record);
      lastCancel = now;
    }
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
  //
  // A LABEL receive may wait in a Read with no timeout: it is ended before
  // the reader is released, as releasing the engine under a Read that still
  // runs in it would pull the device out from under that Read.
  switch (record.kind()) {
    case kOriginLabel: cancelLabelRead(record); break;
    case kOriginSerial: {
      [[maybe_unused]] uint32_t purged = record.port.purge();
      break;
    }
    case kOriginIrda:
    case kOriginTcpip: record.socket.shutdownBoth(); break;
    default: break;
  }
  if (record.receiveThread && !waitForReceiveThread(record)) {
    record.receiveThread.detach();
    return;
  }
  record.reader.reset();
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
