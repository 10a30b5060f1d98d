// Pseudo-terminals: the controlling end of a terminal line whose other end
// is opened by path like any serial port. Serial peers in tests and
// simulations use them in place of a cable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kvx/platform/export.h"

namespace kvx::platform {

class KVX_EXPORT PseudoTerminal {
public:
  // A new pair; 0 or the error. The line's path is linePath().
  [[nodiscard]] static uint32_t open(PseudoTerminal* terminal);

  PseudoTerminal() noexcept = default;
  PseudoTerminal(PseudoTerminal&& other) noexcept;
  PseudoTerminal& operator=(PseudoTerminal&& other) noexcept;
  ~PseudoTerminal();

  const std::string& linePath() const { return linePath_; }
  // Writes all of `data` to the line; 0 or the error.
  [[nodiscard]] uint32_t write(const void* data, size_t length);
  // Waits up to `timeoutMs` for bytes from the line and reads what is
  // there; the count, 0 when nothing came.
  size_t read(void* buffer, size_t capacity, uint32_t timeoutMs);
  void close() noexcept;

private:
  int fd_ = -1;
  std::string linePath_;
};

}  // namespace kvx::platform
