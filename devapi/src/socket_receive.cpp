// One receive on an IRDA or TCPIP connection: a message already buffered,
// or a wait for the socket (or a cancel) and one read of what came.
#include <cstdint>

#include "eom_parsing.h"
#include "kvx/devapi.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/platform_error.h"
#include "kvx/platform/stream_socket.h"
#include "kvx/platform/wait_result.h"
#include "receive_sources.h"
#include "wake_up_socket.h"

namespace kvx::devapi {

namespace {

enum class Readiness { Readable, Cancelled, TimedOut, Failed };

uint32_t remainingMs(int32_t timeoutMs, uint32_t start) {
  if (timeoutMs < 0) return platform::kInfinite;
  const uint32_t elapsed = platform::tickCount() - start;
  return elapsed >= static_cast<uint32_t>(timeoutMs) ? 0 : static_cast<uint32_t>(timeoutMs) - elapsed;
}

// Waits for the socket until the timeout, a cancel or a failure. Stray
// datagrams on the wake-up port are dropped and the wait goes on for what
// is left of the timeout.
Readiness waitForSocket(ConnectionRecord& record, uint32_t* error) {
  WakeUpSocket wake;
  record.wakePort.store(wake.port());
  const int32_t timeoutMs = record.timeoutMs.load();
  const uint32_t start = platform::tickCount();
  Readiness readiness;
  for (;;) {
    const platform::ReadableEvent event = platform::waitReadable(record.socket.descriptor(), wake.descriptor(),
                                                                 remainingMs(timeoutMs, start), error);
    if (event == platform::ReadableEvent::Wake && !wake.takeCancelRequest()) continue;
    readiness = event == platform::ReadableEvent::Socket  ? Readiness::Readable
                : event == platform::ReadableEvent::Wake  ? Readiness::Cancelled
                : event == platform::ReadableEvent::Failed ? Readiness::Failed
                                                           : Readiness::TimedOut;
    break;
  }
  record.wakePort.store(0);
  return readiness;
}

}  // namespace

ReceiveOutcome receiveFromSocket(ConnectionRecord& record) {
  {
    std::lock_guard state(record.stateLock);
    if (record.input.bufferedMessages > 0) {
      const ParseResult parsed = takeBufferedMessage(record.input);
      return parsed.message ? ReceiveOutcome::message() : ReceiveOutcome::failure(parsed.detail);
    }
  }
  uint32_t error = 0;
  switch (waitForSocket(record, &error)) {
    case Readiness::Failed: return ReceiveOutcome::failure(error);
    case Readiness::Cancelled: return ReceiveOutcome::nothing();
    case Readiness::TimedOut: return ReceiveOutcome::failure(status::devapi::kTimedOut);
    case Readiness::Readable: break;
  }

  uint8_t chunk[kRawBufferBytes];
  size_t length = 0;
  switch (record.socket.receive(chunk, sizeof chunk, &length, &error)) {
    case platform::StreamReceiveResult::Data: {
      // Requests made while this receive waited are dropped: this read
      // answers them.
      [[maybe_unused]] uint32_t ignored = record.receiveRequest.reset();
      std::lock_guard state(record.stateLock);
      const ParseResult parsed = parseChunk(record.input, std::span<const uint8_t>(chunk, length));
      return parsed.message ? ReceiveOutcome::message() : ReceiveOutcome::failure(parsed.detail);
    }
    case platform::StreamReceiveResult::Failed: return ReceiveOutcome::failure(error);
    case platform::StreamReceiveResult::Closed:
      // The peer ended the connection. Saying nothing would leave the
      // caller waiting for a message that can never come; it learns the
      // connection is gone as it would from a reset.
      return ReceiveOutcome::failure(platform::error::kWsaConnectionReset);
  }
  return ReceiveOutcome::nothing();
}

}  // namespace kvx::devapi
