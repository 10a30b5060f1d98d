// Reading, writing and counting messages.
#include "kvx/ipc/local_mailbox.h"
#include "kvx/ipc/mailbox_codes.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/status_exception.h"
#include "kvx/platform/wait_result.h"
#include "locked_ring.h"
#include "mailbox_state.h"
#include "mailbox_trace.h"
#include "msg_buffer.h"

using kvx::ipc::failStep;
using kvx::ipc::LockedRing;
using kvx::ipc::RingResult;
using kvx::ipc::traceStep;
using kvx::platform::WaitResult;
namespace codes = kvx::status::mailbox;
namespace state = kvx::ipc::state;

namespace {

// What is left of `timeout` milliseconds that began at tick `start`.
uint32_t timeLeft(uint32_t start, uint32_t timeout) {
  if (timeout == kvx::platform::kInfinite) return timeout;
  const uint32_t elapsed = kvx::platform::tickCount() - start;
  return elapsed >= timeout ? 0 : timeout - elapsed;
}

}  // namespace

kvx_IPC::Status kvx_LocalMailbox::read(void* buffer, int32_t bufferLength, int32_t* bytesRead, uint32_t timeout) {
  static constexpr char op[] = "read";
  traceStep(op);
  if (!buffer) failStep(op, " - invalid pointer - data.", codes::kInvalidPointer);
  if (bufferLength < 1) failStep(op, " - invalid data length.", codes::kInvalidLength);
  if (!bytesRead) failStep(op, " - invalid pointer - data read.", codes::kInvalidPointer);
  if (state_ != state::kOwner) failStep(op, " - invalid state.", codes::kInvalidState);

  // Writers signal the event after they let go of the mutex (see write()),
  // so a reader that took their message in the meantime can find the event
  // signalled over an empty ring. It puts the event down and waits again,
  // for what is left of its time.
  const uint32_t start = kvx::platform::tickCount();
  for (;;) {
    kvx::platform::WaitStatus arrival = event_.wait(0);
    if (arrival == WaitResult::Timeout && timeout != 0) {
      // Before going to sleep, give the processor away once: a writer that
      // waits for it gets to put its next message in, and this read takes
      // it without a sleep and a wake-up, each of which costs far more than
      // the yield. Spinning instead would keep that writer off a shared
      // processor.
      kvx::platform::sleepMilliseconds(0);
      arrival = event_.wait(timeLeft(start, timeout));
    }
    if (arrival == WaitResult::Timeout) {
      traceStep(op, " - timed out.");
      return TimedOut;
    }
    if (!arrival.acquired()) failStep(op, " - WaitForSingleObject failed.", codes::kWaitFailed, arrival.error);

    LockedRing locked(op, mutex_, event_, section_);
    locked.take();
    int32_t remaining = 0;
    const RingResult result = locked.ring().readMsg(buffer, bufferLength, *bytesRead, remaining);
    if (result == RingResult::Broken) locked.failBroken();
    // The event means "messages held", so it goes down with the last one,
    // under the mutex, whether that message was delivered or discarded.
    if (remaining == 0) locked.resetEvent();
    if (result == RingResult::Empty) {
      locked.release();
      continue;
    }
    if (result == RingResult::BufferTooSmall) failStep(op, " - buffer is too small.", codes::kBufferTooSmall);
    locked.release();
    return Success;
  }
}

kvx_IPC::Status kvx_LocalMailbox::write(const void* data, int32_t length) {
  static constexpr char op[] = "write";
  traceStep(op);
  if (!data) failStep(op, " - invalid pointer - data.", codes::kInvalidPointer);
  if (length < 1) failStep(op, " - invalid data length.", codes::kInvalidLength);
  if (static_cast<int64_t>(length) > static_cast<int64_t>(maxMsgs_) * maxMsgSize_)
    failStep(op, " - message is too big.", codes::kTooBig);
  if (state_ != state::kWriter && state_ != state::kOwner) failStep(op, " - invalid state.", codes::kInvalidState);

  LockedRing locked(op, mutex_, event_, section_);
  locked.take();
  const RingResult result = locked.ring().writeMsg(data, length);
  if (result == RingResult::Broken) locked.failBroken();
  // Signalled only once the mutex is free: a reader woken while the writer
  // still held it would go straight back to sleep on the mutex, and every
  // message would cost it two wake-ups instead of one.
  locked.release();
  if (result == RingResult::Success) locked.setEvent();
  switch (result) {
    case RingResult::Full: return Full;
    case RingResult::Closed: return Closed;
    default: return Success;
  }
}

int32_t kvx_LocalMailbox::getMsgCount() {
  static constexpr char op[] = "getMsgCount";
  traceStep(op);
  if (state_ != state::kOwner) failStep(op, " - invalid state.", codes::kInvalidState);
  LockedRing locked(op, mutex_, event_, section_);
  locked.take();
  const int32_t count = locked.ring().count();
  locked.release();
  return count;
}
