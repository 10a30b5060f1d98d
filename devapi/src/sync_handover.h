// The synchronous hand-over: how a receive thread hands its result to an
// application thread waiting in KVXReceiveInputEx without a window.
//
// Process-wide: a lock, a manual-reset completion event, the last
// connection that delivered a message and the last error. One synchronous
// receive is in progress per process at a time; the first result after the
// reset wins. A delivering thread holds the lock for a moment around the
// signal (socket connections 50 ms before it), so that a result of another
// connection arriving at once does not replace it while the caller copies
// it; the caller copies under the same lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "connection_table.h"
#include "kvx/platform/event.h"

namespace kvx::devapi {

class SyncHandover {
public:
  static SyncHandover& instance();

  // Before a synchronous receive: a fresh completion event, no last
  // connection, last error 0.
  void reset();
  // From a receive thread.
  void deliver(const ConnectionPtr& record, bool success, uint32_t detail);
  // Waits up to `waitMs` (kInfinite: no limit) for the first result: on a
  // message, copies the delivering connection's record to *record and
  // returns kSuccess; on a failure returns its detail (10054 as
  // kConnectionReset); kTimedOut when none came. Clears the hand-over.
  uint32_t awaitResult(uint32_t waitMs, InputRecord* record);

private:
  std::mutex lock_;
  std::shared_ptr<platform::Event> completion_;
  ConnectionPtr lastConnection_;
  uint32_t lastError_ = 0;
};

}  // namespace kvx::devapi
