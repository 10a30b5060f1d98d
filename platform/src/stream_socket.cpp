/*
 * Wraps blocking IPv4 TCP sockets and a loopback listener as movable owners of their descriptors,
 * reporting failures as socket error numbers. Waiting is kept apart from transfer: waitReadable
 * polls a socket, with an optional wake descriptor, against a deadline, and accepting is built on
 * it. Receiving has no timeout of its own, so a caller that needs one waits first.
 */
#include "kvx/platform/stream_socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "kvx/platform/clock.h"
#include "kvx/platform/platform_error.h"
#include "kvx/platform/wait_result.h"
#include "socket_error.h"
#include "socket_send.h"

namespace kvx::platform {

namespace {

// The address must already be in network byte order, while the port is given in host order and
// converted here.
sockaddr_in ipv4Address(uint32_t address, uint16_t port) {
  sockaddr_in result{};
  result.sin_family = AF_INET;
  result.sin_addr.s_addr = address;
  result.sin_port = htons(port);
  return result;
}

// Milliseconds left of `timeoutMs` since `start`, as poll() takes them.
int remainingMs(uint32_t start, uint32_t timeoutMs) {
  if (timeoutMs == kInfinite) return -1;
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32
  // ms.
  const uint32_t elapsed = tickCount() - start;
  return elapsed >= timeoutMs ? 0 : static_cast<int>(std::min<uint32_t>(timeoutMs - elapsed, 0x7FFFFFFF));
}

}  // namespace

uint32_t StreamSocket::createTcp(StreamSocket* socket) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return lastSocketError();
  *socket = adopt(fd);
  return 0;
}

StreamSocket::StreamSocket(StreamSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

StreamSocket& StreamSocket::operator=(StreamSocket&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

StreamSocket::~StreamSocket() { close(); }

uint32_t StreamSocket::connectIpv4(uint32_t address, uint16_t port) {
  if (fd_ < 0) return error::kWsaNotSocket;
  const sockaddr_in peer = ipv4Address(address, port);
  int result;
  do {
    result = ::connect(fd_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : lastSocketError();
}

uint32_t StreamSocket::sendAll(const void* data, size_t length, bool doNotRoute) {
  if (fd_ < 0) return error::kWsaNotSocket;
  return sendWhole(fd_, data, length, doNotRoute ? MSG_DONTROUTE : 0);
}

StreamReceiveResult StreamSocket::receive(void* buffer, size_t capacity, size_t* length, uint32_t* error) {
  *length = 0;
  *error = 0;
  if (fd_ < 0) {
    *error = error::kWsaNotSocket;
    return StreamReceiveResult::Failed;
  }
  ssize_t got;
  do {
    got = ::recv(fd_, buffer, capacity, 0);
  } while (got < 0 && errno == EINTR);
  if (got > 0) {
    *length = static_cast<size_t>(got);
    return StreamReceiveResult::Data;
  }
  // Zero bytes means that the peer has finished sending, provided capacity is not zero.
  if (got == 0) return StreamReceiveResult::Closed;
  *error = lastSocketError();
  return StreamReceiveResult::Failed;
}

// Ends traffic both ways but keeps the descriptor open, so its number cannot be reused while
// another thread is still in a call on it. That thread's blocked receive returns.
void StreamSocket::shutdownBoth() noexcept {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void StreamSocket::close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void StreamSocket::closeWithReset() noexcept {
  if (fd_ < 0) return;
  // Lingering for zero seconds makes close() drop unsent data and reset the connection instead of
  // ending it in order.
  const linger abortive{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
  close();
}

// Waits for the socket or, when wake is not negative, for either descriptor. If both are ready the
// socket wins. The wake descriptor is not read here, so it stays ready until the caller drains it.
ReadableEvent waitReadable(int socket, int wake, uint32_t timeoutMs, uint32_t* error) {
  *error = 0;
  const uint32_t start = tickCount();
  for (;;) {
    pollfd watched[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
    // The time left is worked out again on each pass, so signals do not stretch the wait:
    // interrupted 300 ms into a 1000 ms wait, it polls for 700 more.
    const int count = ::poll(watched, wake >= 0 ? 2 : 1, remainingMs(start, timeoutMs));
    if (count < 0) {
      if (errno == EINTR) continue;
      *error = lastSocketError();
      return ReadableEvent::Failed;
    }
    if (count == 0) return ReadableEvent::TimedOut;
    if (watched[0].revents & POLLNVAL) {
      *error = error::kWsaNotSocket;
      return ReadableEvent::Failed;
    }
    // Hang-ups and errors count as readable too; the receive or accept that follows reports what
    // happened.
    if (watched[0].revents != 0) return ReadableEvent::Socket;
    return ReadableEvent::Wake;
  }
}

uint32_t TcpLoopbackListener::listen(uint16_t port, TcpLoopbackListener* listener) {
  TcpLoopbackListener made;
  made.fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (made.fd_ < 0) return lastSocketError();
  // Lets the port be bound again while old connections on it are still in TIME_WAIT.
  const int reuse = 1;
  ::setsockopt(made.fd_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in local = ipv4Address(htonl(INADDR_LOOPBACK), port);
  if (::bind(made.fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return lastSocketError();
  if (::listen(made.fd_, 64) != 0) return lastSocketError();
  socklen_t size = sizeof local;
  if (::getsockname(made.fd_, reinterpret_cast<sockaddr*>(&local), &size) != 0) return lastSocketError();
  // Read back from the socket because port 0 asks the kernel to choose one; this is then the real
  // number.
  made.port_ = ntohs(local.sin_port);
  *listener = std::move(made);
  return 0;
}

TcpLoopbackListener::TcpLoopbackListener(TcpLoopbackListener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), port_(std::exchange(other.port_, 0)) {}

TcpLoopbackListener& TcpLoopbackListener::operator=(TcpLoopbackListener&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    port_ = std::exchange(other.port_, 0);
  }
  return *this;
}

TcpLoopbackListener::~TcpLoopbackListener() { close(); }

uint32_t acceptStream(int listener, uint32_t timeoutMs, StreamSocket* socket) {
  uint32_t error = 0;
  switch (waitReadable(listener, -1, timeoutMs, &error)) {
    case ReadableEvent::Socket: break;
    case ReadableEvent::Failed: return error;
    // No wake descriptor was passed, so the only outcome left is a timeout.
    default: return error::kWsaTimedOut;
  }
  // An accepted socket does not inherit close-on-exec from the listener, so it is asked for here.
  const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return lastSocketError();
  *socket = StreamSocket::adopt(fd);
  return 0;
}

uint32_t TcpLoopbackListener::accept(uint32_t timeoutMs, StreamSocket* socket) {
  return acceptStream(fd_, timeoutMs, socket);
}

// Leaves port_ as it was; only the descriptor is reset, which makes a second call harmless.
void TcpLoopbackListener::close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace kvx::platform
