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
#include <string_view>

#include "kvx/platform/export.h"

namespace kvx::platform {

enum class SerialReadResult {
  Data,         // *length bytes were read
  TimedOut,     // nothing arrived in time
  Interrupted,  // interrupt() was called
  Closed,       // the line went away (hang-up, device removed, the other end of a pseudo-terminal closed)
  Failed,       // see *error
};

enum class SerialParity { None, Odd, Even };

// The line settings a port can be given after opening. Output flow control
// by CTS raises RTS in handshake; the host's terminals have no DSR/DTR
// handshake, so a port asked for it is set to CTS alone.
struct SerialLineSettings {
  uint32_t baud = 115200;
  uint8_t dataBits = 8;  // 5 to 8
  SerialParity parity = SerialParity::None;
  uint8_t stopBits = 1;  // 1 or 2
  bool ctsFlowControl = false;
  bool xonXoff = false;  // in both directions
};

// Where the port name `name` leads: "COMn" or "COMn:" (any case) is looked
// up as the value of that name, colon included, under
// HKLM\Software\Velmora\SerialPorts; any other name is a device path as
// it stands. 0, or 2 when a COM name has no mapping.
[[nodiscard]] KVX_EXPORT uint32_t resolveSerialPortName(std::u16string_view name, std::string* path);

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

  // Applies `settings` to the open line; 0, 87 for settings the line can't
  // take, or the error.
  [[nodiscard]] uint32_t configure(const SerialLineSettings& settings);
  // Throws away what was received and not read, and what was written and
  // not sent; 0 or the error.
  [[nodiscard]] uint32_t purge();

  void close() noexcept;
  explicit operator bool() const { return fd_ >= 0; }

private:
  int fd_ = -1;
  int wake_ = -1;  // eventfd that interrupt() signals
};

}  // namespace kvx::platform
