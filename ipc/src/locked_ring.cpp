#include "locked_ring.h"

#include "kvx/ipc/mailbox_codes.h"
#include "kvx/platform/status_exception.h"
#include "kvx/platform/wait_result.h"
#include "mailbox_trace.h"

namespace kvx::ipc {

namespace codes = kvx::status::mailbox;

LockedRing::LockedRing(const char* operation, platform::NamedMutex& mutex, platform::Event& event,
                       platform::SharedSection& section)
    : operation_(operation), mutex_(mutex), event_(event), ring_(section.bytes()) {}

void LockedRing::take(OnBroken onBroken) {
  const platform::WaitStatus wait = mutex_.wait(platform::kInfinite);
  if (!wait.acquired()) failStep(operation_, " - WaitForSingleObject failed.", codes::kWaitFailed, wait.error);
  held_ = true;
  if (wait == platform::WaitResult::Abandoned) recoverAfterAbandon(onBroken);
}

LockedRing::~LockedRing() {
  // Held since take(), so the release cannot be refused, and a destructor
  // has no one to tell.
  if (held_) (void)mutex_.release();
}

void LockedRing::recoverAfterAbandon(OnBroken onBroken) {
  traceStep(operation_, " - mutex abandoned by its owner.");
  if (!ring_.recover()) {
    if (onBroken == OnBroken::Raise) failBroken();
    emptyBroken();
    return;
  }
  // The dead holder may have been a writer that committed a message but
  // had not yet signalled it (writers signal once the mutex is free), or a
  // reader that took the last message but had not yet reset the event.
  if (ring_.count() > 0)
    setEvent();
  else
    resetEvent();
}

void LockedRing::emptyBroken() {
  ring_.empty();
  traceStep(operation_, " - message ring is broken, emptied.");
  resetEvent();
}

void LockedRing::failBroken() {
  emptyBroken();
  release();
  raiseFatal(codes::kRingFailure);
}

void LockedRing::resetEvent() {
  if (uint32_t error = event_.reset()) failStep(operation_, " - ResetEvent failed.", codes::kEventResetFailed, error);
}

void LockedRing::setEvent() {
  if (uint32_t error = event_.set()) failStep(operation_, " - SetEvent failed.", codes::kEventSetFailed, error);
}

void LockedRing::release() {
  held_ = false;
  if (uint32_t error = mutex_.release())
    failStep(operation_, " - ReleaseMutex failed.", codes::kMutexReleaseFailed, error);
}

}  // namespace kvx::ipc
