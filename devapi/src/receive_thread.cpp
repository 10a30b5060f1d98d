/*
 * Runs one loop per connection: wait for the request event, do one receive for the connection's
 * kind, then pass the outcome to deliverResult. Arming a connection that already has its thread
 * only sets the event again.
 */
#include "receive_thread.h"

#include "kvx/devapi.h"
#include "receive_sources.h"
#include "result_delivery.h"

namespace kvx::devapi {

namespace {

ReceiveOutcome receiveOnce(ConnectionRecord& record) {
  switch (record.kind()) {
    case kOriginLabel: return receiveFromLabel(record);
    case kOriginSerial: return receiveFromSerial(record);
    case kOriginIrda:
    case kOriginTcpip: return receiveFromSocket(record);
    default: return ReceiveOutcome::nothing();
  }
}

void runReceiveThread(const ConnectionPtr& record) {
  while (record->running.load()) {
    [[maybe_unused]] platform::WaitStatus woken = record->receiveRequest.wait(platform::kInfinite);
    // The wait has no timeout, so whoever clears running must also signal the event; this check
    // then leaves before another receive starts.
    if (!record->running.load()) break;
    const ReceiveOutcome outcome = receiveOnce(*record);
    // A connection being closed delivers nothing more: its owner is busy
    // closing it and may be the very thread a window result would go to.
    if (outcome.kind == ReceiveOutcome::Kind::Nothing || !record->running.load()) continue;
    {
      std::lock_guard state(record->stateLock);
      record->input.connectionId = record->id;
    }
    deliverResult(record, outcome);
  }
}

}  // namespace

bool hasReceiveThread(const ConnectionRecord& record) {
  return record.kind() == kOriginLabel || record.kind() == kOriginSerial || record.kind() == kOriginIrda ||
         record.kind() == kOriginTcpip;
}

bool startReceiveThread(const ConnectionPtr& record) {
  // Set before the thread starts, or its loop could find the flag false and end at once.
  record->running.store(true);
  record->receiveRequest = platform::Event::createUnnamed(platform::EventReset::Auto, true);
  record->receiveThread = platform::Thread::start([record] { runReceiveThread(record); });
  if (!record->receiveThread) {
    record->running.store(false);
    return false;
  }
  return true;
}

}  // namespace kvx::devapi
