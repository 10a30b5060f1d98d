/*
 * Passes one receive result from a receive thread to a waiting application thread through a single
 * process-wide object. The order is reset, then deliver on the receive thread and awaitResult on
 * the waiting one, which takes the result and clears the state. The fields are read and written
 * under lock_, but the wait itself runs outside it so that deliver can get in.
 */
#include "sync_handover.h"

#include "kvx/devapi.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/platform_error.h"

namespace kvx::devapi {

namespace {

constexpr uint32_t kSocketPauseBeforeSignalMs = 50;
constexpr uint32_t kLabelPauseAfterSignalMs = 100;

}  // namespace

SyncHandover& SyncHandover::instance() {
  // Lives as long as the library: receive threads that outlast a close
  // may still deliver while the process ends.
  static SyncHandover* handover = new SyncHandover;
  return *handover;
}

void SyncHandover::reset() {
  std::lock_guard guard(lock_);
  completion_ = std::make_shared<platform::Event>(platform::Event::createUnnamed(platform::EventReset::Manual, false));
  lastConnection_.reset();
  lastError_ = 0;
}

// The result is stored before the event is set, so a woken waiter finds it. Both pauses run with
// lock_ held, which keeps the waiter from copying until deliver returns. The caller must not hold
// the record's stateLock: awaitResult takes lock_ first and stateLock second, so the reverse order
// could deadlock.
void SyncHandover::deliver(const ConnectionPtr& record, bool success, uint32_t detail) {
  std::lock_guard guard(lock_);
  lastConnection_ = success ? record : nullptr;
  lastError_ = success ? 0 : detail;
  const uint32_t kind = record->kind();
  if (kind == kOriginIrda || kind == kOriginTcpip) platform::sleepMilliseconds(kSocketPauseBeforeSignalMs);
  if (completion_) [[maybe_unused]] uint32_t ignored = completion_->set();
  if (kind == kOriginLabel) platform::sleepMilliseconds(kLabelPauseAfterSignalMs);
}

uint32_t SyncHandover::awaitResult(uint32_t waitMs, InputRecord* record) {
  std::shared_ptr<platform::Event> completion;
  {
    // The copied pointer keeps the event alive during the wait even if reset replaces it. Without
    // a reset beforehand there is no event, and the call ends at once with kTimedOut.
    std::lock_guard guard(lock_);
    completion = completion_;
  }
  const bool completed = completion && completion->wait(waitMs).acquired();

  std::lock_guard guard(lock_);
  uint32_t result = status::devapi::kTimedOut;
  if (completed && lastConnection_) {
    std::lock_guard state(lastConnection_->stateLock);
    *record = lastConnection_->input;
    result = status::devapi::kSuccess;
  } else if (completed) {
    result = lastError_ == platform::error::kWsaConnectionReset ? status::devapi::kConnectionReset : lastError_;
  }
  lastConnection_.reset();
  lastError_ = 0;
  completion_.reset();
  return result;
}

}  // namespace kvx::devapi
