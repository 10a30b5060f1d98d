/*
 * Runs a terminal device as a raw byte line whose reads can time out or be interrupted. Opening
 * sets raw mode and pairs the device with an eventfd; a read polls both descriptors, so an
 * interrupt ends the wait without disturbing the line. The object owns both descriptors, which
 * move and close together. Line settings can be changed later on the open descriptor.
 */
#include "kvx/platform/serial_port.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

#include "kvx/platform/platform_error.h"
#include "kvx/platform/wait_result.h"

namespace kvx::platform {

namespace {

struct Rate {
  uint32_t baud;
  speed_t speed;
};

constexpr Rate kRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// Only exact rates match: 9600 gives B9600, while 9601 returns false and leaves *speed untouched.
bool speedFor(uint32_t baud, speed_t* speed) {
  for (const Rate& rate : kRates) {
    if (rate.baud == baud) {
      *speed = rate.speed;
      return true;
    }
  }
  return false;
}

void closeDescriptor(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

// Builds everything in a local port, so *port is replaced only once every step has succeeded. On
// an early return the error number is taken from errno before the local's destructor closes what
// was opened.
uint32_t SerialPort::open(const std::string& path, uint32_t baud, SerialPort* port) {
  speed_t speed{};
  if (!speedFor(baud, &speed)) return error::kInvalidParameter;
  SerialPort opened;
  // O_NOCTTY keeps the device from becoming the controlling terminal. O_NONBLOCK keeps the open
  // from waiting for carrier and makes later reads and writes report EAGAIN instead of blocking.
  opened.fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (opened.fd_ < 0) return fromErrno(errno);
  if (!::isatty(opened.fd_)) return error::kNotSupported;

  termios settings{};
  if (::tcgetattr(opened.fd_, &settings) != 0) return fromErrno(errno);
  ::cfmakeraw(&settings);
  settings.c_cflag |= CLOCAL | CREAD;
  settings.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
  settings.c_iflag &= ~(IXON | IXOFF | IXANY);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (::cfsetispeed(&settings, speed) != 0 || ::cfsetospeed(&settings, speed) != 0) return fromErrno(errno);
  if (::tcsetattr(opened.fd_, TCSANOW, &settings) != 0) return fromErrno(errno);

  opened.wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (opened.wake_ < 0) return fromErrno(errno);
  *port = std::move(opened);
  return error::kSuccess;
}

SerialPort::SerialPort(SerialPort&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), wake_(std::exchange(other.wake_, -1)) {}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    wake_ = std::exchange(other.wake_, -1);
  }
  return *this;
}

SerialPort::~SerialPort() { close(); }

void SerialPort::close() noexcept {
  closeDescriptor(fd_);
  closeDescriptor(wake_);
}

void SerialPort::interrupt() {
  if (wake_ < 0) return;
  // The count stays in the eventfd until a read takes it, so an interrupt sent while nobody is
  // reading ends the next read at once.
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t written = ::write(wake_, &one, sizeof one);
}

SerialReadResult SerialPort::read(void* buffer, size_t capacity, size_t* length, uint32_t timeoutMs,
                                  uint32_t* error) {
  *length = 0;
  *error = 0;
  if (fd_ < 0) {
    *error = error::kInvalidHandle;
    return SerialReadResult::Failed;
  }
  pollfd watched[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
  // poll() takes a signed int and waits forever on a negative one, so large values are capped:
  // 3000000000 becomes 2147483647.
  const int timeout = timeoutMs == kInfinite ? -1 : static_cast<int>(std::min<uint32_t>(timeoutMs, 0x7FFFFFFF));
  int ready;
  do {
    ready = ::poll(watched, 2, timeout);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) {
    *error = fromErrno(errno);
    return SerialReadResult::Failed;
  }
  // Checked before the line, so steady input cannot hide an interrupt; input that came at the same
  // time stays queued for the next read. Reading the eventfd resets its count, so several
  // interrupts before this point give one Interrupted result.
  if (watched[1].revents & POLLIN) {
    uint64_t count = 0;
    [[maybe_unused]] ssize_t taken = ::read(wake_, &count, sizeof count);
    return SerialReadResult::Interrupted;
  }
  if (ready == 0) return SerialReadResult::TimedOut;
  if (watched[0].revents & POLLIN) {
    const ssize_t got = ::read(fd_, buffer, capacity);
    if (got > 0) {
      *length = static_cast<size_t>(got);
      return SerialReadResult::Data;
    }
    // The line reported input but the read took none. This comes back as TimedOut although the
    // timeout may not have passed, so the result does not prove that the time is up.
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return SerialReadResult::TimedOut;
    if (got == 0 || errno == EIO) return SerialReadResult::Closed;
    *error = fromErrno(errno);
    return SerialReadResult::Failed;
  }
  // POLLHUP or POLLERR without data: the line is gone.
  return SerialReadResult::Closed;
}

// Checks the request before touching the device, then edits the current settings rather than fresh
// ones, so the raw mode set by open() survives.
uint32_t SerialPort::configure(const SerialLineSettings& line) {
  if (fd_ < 0) return error::kInvalidHandle;
  speed_t speed{};
  if (!speedFor(line.baud, &speed) || line.dataBits < 5 || line.dataBits > 8 ||
      (line.stopBits != 1 && line.stopBits != 2))
    return error::kInvalidParameter;
  termios settings{};
  if (::tcgetattr(fd_, &settings) != 0) return fromErrno(errno);
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  // dataBits is known to be 5 to 8 here, so 7 picks index 2, CS7.
  settings.c_cflag |= kSizes[line.dataBits - 5];
  if (line.parity != SerialParity::None) settings.c_cflag |= PARENB;
  if (line.parity == SerialParity::Odd) settings.c_cflag |= PARODD;
  if (line.stopBits == 2) settings.c_cflag |= CSTOPB;
  if (line.ctsFlowControl) settings.c_cflag |= CRTSCTS;
  settings.c_iflag &= ~(IXON | IXOFF | IXANY);
  if (line.xonXoff) settings.c_iflag |= IXON | IXOFF;
  if (::cfsetispeed(&settings, speed) != 0 || ::cfsetospeed(&settings, speed) != 0) return fromErrno(errno);
  if (::tcsetattr(fd_, TCSANOW, &settings) != 0) return fromErrno(errno);
  return error::kSuccess;
}

uint32_t SerialPort::purge() {
  if (fd_ < 0) return error::kInvalidHandle;
  return ::tcflush(fd_, TCIOFLUSH) == 0 ? error::kSuccess : fromErrno(errno);
}

// Succeeds only once the device has accepted every byte. When its output queue is full it waits
// for room without a time limit, and interrupt() does not end that wait. On failure the caller is
// not told how many bytes had already gone out.
uint32_t SerialPort::write(const void* data, size_t length) {
  if (fd_ < 0) return error::kInvalidHandle;
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (length > 0) {
    const ssize_t put = ::write(fd_, bytes, length);
    if (put < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd writable{fd_, POLLOUT, 0};
        ::poll(&writable, 1, -1);
        continue;
      }
      return fromErrno(errno);
    }
    bytes += put;
    length -= static_cast<size_t>(put);
  }
  return error::kSuccess;
}

}  // namespace kvx::platform
