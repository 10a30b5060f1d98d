// Serial ports: a terminal device opened raw (8 data bits, no parity, one
// stop bit, no flow control, no echo, no line editing or character
// translation), so every byte the line carries reaches the reader as sent.
//
// A SerialPort is a move-only handle. read() waits for bytes; interrupt()
// may be called from any thread and makes a read that is waiting (or the
// next one) return Interrupted, which is how an owner stops the thread that
// reads. Failures are error numbers of platform_error.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kvx/platform/export.h"

namespace kvx::platform {

enum class SerialReadResult {
  Data,         // *length bytes were read
  TimedOut,     // nothing arrived in time
  Interrupted,  // interrupt() was called
  Closed,       // the line went away (hang-up, device removed, the other end of a pseudo-terminal closed)
  Failed,       // see *error
};

class KVX_EXPORT SerialPort {
public:
  // Opens `path` at `baud` (a standard rate from 50 to 4000000). Errors:
  // kInvalidParameter for a rate that is not standard, kFileNotFound,
  // kAccessDenied, kNotSupported for a file that is not a terminal, or the
  // translation of errno.
  static uint32_t open(const std::string& path, uint32_t baud, SerialPort* port);

  SerialPort() noexcept = default;
  SerialPort(SerialPort&& other) noexcept;
  SerialPort& operator=(SerialPort&& other) noexcept;
  ~SerialPort();

  // Waits up to `timeoutMs` (kInfinite: no limit) for bytes and reads what
  // is there, at most `capacity`.
  SerialReadResult read(void* buffer, size_t capacity, size_t* length, uint32_t timeoutMs, uint32_t* error);
  // Writes all of `data`; 0 or the error number.
  uint32_t write(const void* data, size_t length);
  // Thread-safe; sticky until a read reports it.
  void interrupt();

  void close() noexcept;
  explicit operator bool() const { return fd_ >= 0; }

private:
  int fd_ = -1;
  int wake_ = -1;  // eventfd that interrupt() signals
};

}  // namespace kvx::platform
