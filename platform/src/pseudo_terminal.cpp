/*
 * Owns the controlling end of a pseudo-terminal and moves raw bytes through it. A terminal is set
 * up in a local object and handed over only when complete, with linePath_ naming the end to be
 * opened by the other side. The descriptor has a single owner and -1 stands for none, so moving or
 * closing twice does no harm.
 */
#include "kvx/platform/pseudo_terminal.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

#include "kvx/platform/platform_error.h"

namespace kvx::platform {

uint32_t PseudoTerminal::open(PseudoTerminal* terminal) {
  PseudoTerminal made;
  made.fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (made.fd_ < 0) return fromErrno(errno);
  // The other end cannot be opened before both calls succeed. On failure, errno is converted
  // before the destructor of `made` closes the descriptor.
  if (::grantpt(made.fd_) != 0 || ::unlockpt(made.fd_) != 0) return fromErrno(errno);
  char name[128] = {};
  if (::ptsname_r(made.fd_, name, sizeof name) != 0) return fromErrno(errno);
  made.linePath_ = name;
  // The controlling end passes bytes through untouched too.
  termios settings{};
  if (::tcgetattr(made.fd_, &settings) == 0) {
    ::cfmakeraw(&settings);
    ::tcsetattr(made.fd_, TCSANOW, &settings);
  }
  *terminal = std::move(made);
  return error::kSuccess;
}

PseudoTerminal::PseudoTerminal(PseudoTerminal&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), linePath_(std::move(other.linePath_)) {}

PseudoTerminal& PseudoTerminal::operator=(PseudoTerminal&& other) noexcept {
  if (this != &other) {
    // Frees the descriptor held so far, which would otherwise leak when overwritten.
    close();
    fd_ = std::exchange(other.fd_, -1);
    linePath_ = std::move(other.linePath_);
  }
  return *this;
}

PseudoTerminal::~PseudoTerminal() { close(); }

uint32_t PseudoTerminal::write(const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (length > 0) {
    const ssize_t put = ::write(fd_, bytes, length);
    if (put < 0) {
      if (errno == EINTR) continue;
      return fromErrno(errno);
    }
    // The kernel may accept only part: if 4 of 10 bytes go out, the next round sends the remaining
    // 6.
    bytes += put;
    length -= static_cast<size_t>(put);
  }
  return error::kSuccess;
}

size_t PseudoTerminal::read(void* buffer, size_t capacity, uint32_t timeoutMs) {
  pollfd readable{fd_, POLLIN, 0};
  // Timeout, poll failure and a hang-up with nothing left to read all give 0, as do end of file
  // and a failed read below.
  if (::poll(&readable, 1, static_cast<int>(timeoutMs)) != 1 || !(readable.revents & POLLIN)) return 0;
  const ssize_t got = ::read(fd_, buffer, capacity);
  return got > 0 ? static_cast<size_t>(got) : 0;
}

void PseudoTerminal::close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace kvx::platform
