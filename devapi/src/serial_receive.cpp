// One receive on a SERIAL connection: a message already buffered, or a
// polling read that collects bytes until the line has been quiet for a
// while after the first ones.
#include <cstdint>

#include "eom_parsing.h"
#include "kvx/devapi.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/platform_error.h"
#include "kvx/platform/serial_port.h"
#include "receive_sources.h"

namespace kvx::devapi {

namespace {

// The read polls every 100 ms and counts each turn as 110 ms of its clock,
// so the idle rule and the timeout are measured on that clock, not on the
// wall. A message ends when more than 200 ms of it pass without new bytes.
constexpr uint32_t kPollPauseMs = 100;
constexpr uint32_t kClockPerPollMs = 110;
constexpr uint32_t kIdleEndMs = 200;

struct SerialRead {
  size_t total = 0;
  bool failed = false;
  uint32_t error = 0;
};

SerialRead readUntilQuiet(ConnectionRecord& record, uint8_t* buffer) {
  SerialRead read;
  const int32_t timeoutMs = record.timeoutMs.load();
  uint32_t clock = 0;
  uint32_t lastBytesAt = 0;
  while (record.running.load() && record.readInProgress.load()) {
    size_t got = 0;
    if (read.total < kRawBufferBytes) {
      uint32_t error = 0;
      const platform::SerialReadResult result =
          record.port.read(buffer + read.total, kRawBufferBytes - read.total, &got, 0, &error);
      if (result == platform::SerialReadResult::Failed || result == platform::SerialReadResult::Closed) {
        read.failed = true;
        read.error = error != 0 ? error : platform::error::kGenFailure;
      }
    }
    if (got > 0) {
      read.total += got;
      lastBytesAt = clock;
    } else if (read.total > 0 && clock - lastBytesAt > kIdleEndMs) {
      break;
    }
    platform::sleepMilliseconds(kPollPauseMs);
    clock += kClockPerPollMs;
    if (timeoutMs >= 0 && clock > static_cast<uint32_t>(timeoutMs)) break;
  }
  return read;
}

}  // namespace

ReceiveOutcome receiveFromSerial(ConnectionRecord& record) {
  {
    std::lock_guard state(record.stateLock);
    if (record.input.bufferedMessages > 0) {
      const ParseResult parsed = takeBufferedMessage(record.input);
      return parsed.message ? ReceiveOutcome::message() : ReceiveOutcome::failure(parsed.detail);
    }
  }
  record.readInProgress.store(true);
  uint8_t bytes[kRawBufferBytes];
  const SerialRead read = readUntilQuiet(record, bytes);
  // A cleared flag means the receive was cancelled (or the connection is
  // closing): nothing is delivered.
  if (!record.readInProgress.exchange(false)) return ReceiveOutcome::nothing();

  std::lock_guard state(record.stateLock);
  if (read.total == 0) {
    record.input.dataLength = 0;
    return ReceiveOutcome::failure(status::devapi::kTimedOut);
  }
  if (read.failed) return ReceiveOutcome::failure(read.error);
  const ParseResult parsed = parseChunk(record.input, std::span<const uint8_t>(bytes, read.total));
  return parsed.message ? ReceiveOutcome::message() : ReceiveOutcome::failure(parsed.detail);
}

}  // namespace kvx::devapi
