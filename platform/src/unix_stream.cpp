/*
 * Provides local stream connections over Unix domain sockets. A UnixStream comes from connect,
 * pair or a listener's accept, and a UnixListener from listen; each owns its descriptor, with -1
 * meaning none, and moving hands it over. The listener also owns its socket file. Calls report 0
 * or an error code, and the timed waits use remainingMs so that an interrupted wait does not start
 * over in full.
 */
#include "kvx/platform/unix_stream.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "kvx/platform/clock.h"
#include "kvx/platform/platform_error.h"
#include "socket_error.h"
#include "socket_send.h"

namespace kvx::platform {

namespace {

bool makeAddress(const std::string& path, sockaddr_un* address) {
  // A NUL inside the path would end it early and name a different file, and an empty path names
  // none.
  if (path.empty() || path.size() > kMaxUnixSocketPath || path.find('\0') != std::string::npos) return false;
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path, path.data(), path.size());
  return true;
}

// Milliseconds left of a wait that began at `start`, as poll() takes them;
// -1 waits without limit.
int remainingMs(uint32_t start, uint32_t timeoutMs) {
  if (timeoutMs == kInfinite) return -1;
  const uint32_t elapsed = tickCount() - start;
  // With a limit of 500 and 620 already gone this gives 0, so poll still looks once without
  // blocking.
  return elapsed >= timeoutMs ? 0 : static_cast<int>(timeoutMs - elapsed);
}

}  // namespace

// The source gives up its descriptor; otherwise both destructors would close the same number.
UnixStream::UnixStream(UnixStream&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

UnixStream& UnixStream::operator=(UnixStream&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

UnixStream::~UnixStream() { close(); }

// *stream is assigned only on success, so a failed attempt leaves an existing connection in place.
uint32_t UnixStream::connect(const std::string& path, UnixStream* stream) {
  sockaddr_un address;
  if (!makeAddress(path, &address)) return error::kWsaInvalid;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return lastSocketError();
  int rc;
  do rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // A path with no socket behind it is the same to the caller as one
    // nobody listens on: the program it names is not there.
    const uint32_t failure = errno == ENOENT ? error::kWsaConnectionRefused : lastSocketError();
    ::close(fd);
    return failure;
  }
  *stream = UnixStream(fd);
  return 0;
}

// Both ends are connected from the start and need no path or listener.
uint32_t UnixStream::pair(UnixStream* first, UnixStream* second) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return lastSocketError();
  *first = UnixStream(fds[0]);
  *second = UnixStream(fds[1]);
  return 0;
}

uint32_t UnixStream::sendAll(const void* data, size_t length) {
  if (fd_ < 0) return error::kWsaNotSocket;
  return sendWhole(fd_, data, length, 0);
}

// Success with *received at 0 means the peer has finished sending, provided capacity was not 0.
// One call may return less than the peer sent at once, since a stream keeps no message boundaries.
uint32_t UnixStream::receive(void* buffer, size_t capacity, size_t* received) {
  *received = 0;
  if (fd_ < 0) return error::kWsaNotSocket;
  ssize_t got;
  do got = ::recv(fd_, buffer, capacity, 0);
  while (got < 0 && errno == EINTR);
  if (got < 0) return lastSocketError();
  *received = static_cast<size_t>(got);
  return 0;
}

// Ends traffic both ways but keeps the descriptor, so a thread blocked in receive wakes up while
// the number cannot yet be reused for something else. close() releases it.
void UnixStream::shutdown() noexcept {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void UnixStream::close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  // Forgetting the number makes a second close, or the destructor after it, do nothing.
  fd_ = -1;
}

UnixListener::UnixListener(UnixListener&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
  other.path_.clear();
}

UnixListener& UnixListener::operator=(UnixListener&& other) noexcept {
  if (this != &other) {
    this->~UnixListener();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
    other.path_.clear();
  }
  return *this;
}

// The descriptor and the socket file go together; a moved-from listener has -1 here and removes
// nothing.
UnixListener::~UnixListener() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  fd_ = -1;
}

uint32_t UnixListener::listen(const std::string& path, UnixListener* listener) {
  sockaddr_un address;
  if (!makeAddress(path, &address)) return error::kWsaInvalid;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return lastSocketError();
  // The socket file takes the mode the umask leaves; owner-only from the
  // start, so nobody else can connect between bind and chmod.
  const mode_t previous = ::umask(077);
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // Saved at once, because later calls may overwrite errno before the failure is reported.
  const int bindErrno = errno;
  ::umask(previous);
  if (bound != 0 || ::listen(fd, 16) != 0) {
    const uint32_t failure = socketErrorFromErrno(bound != 0 ? bindErrno : errno);
    ::close(fd);
    // The file is removed only if this call created it. When bind fails because the path exists,
    // that file belongs to someone else and stays.
    if (bound == 0) ::unlink(path.c_str());
    return failure;
  }
  listener->~UnixListener();
  listener->fd_ = fd;
  listener->path_ = path;
  return 0;
}

// Waits for one connection; kInfinite removes the limit. The time left is worked out anew on each
// round, so retries do not lengthen the wait.
uint32_t UnixListener::accept(uint32_t timeoutMs, UnixStream* stream) {
  if (fd_ < 0) return error::kWsaNotSocket;
  const uint32_t start = tickCount();
  for (;;) {
    pollfd entry{fd_, POLLIN, 0};
    const int count = ::poll(&entry, 1, remainingMs(start, timeoutMs));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return lastSocketError();
    if (count == 0) return error::kWsaTimedOut;
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // The client may have gone between poll and accept4; that is no failure of the listener, so
      // the wait goes on.
      if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
      return lastSocketError();
    }
    *stream = UnixStream(fd);
    return 0;
  }
}

// Entry i of *ready answers for handles[i]. A timeout is not an error: the result is 0 and every
// entry is false.
uint32_t waitReadable(std::span<const int> handles, uint32_t timeoutMs, std::vector<bool>* ready) {
  ready->assign(handles.size(), false);
  std::vector<pollfd> entries;
  entries.reserve(handles.size());
  // poll skips negative descriptors, so a closed handle can keep its place in the list and is
  // reported as not ready.
  for (int handle : handles) entries.push_back(pollfd{handle, POLLIN, 0});
  const uint32_t start = tickCount();
  int count;
  do count = ::poll(entries.data(), entries.size(), remainingMs(start, timeoutMs));
  while (count < 0 && errno == EINTR);
  if (count < 0) return lastSocketError();
  // Hang-ups and errors count as ready too, so that the caller's next read meets the condition
  // instead of waiting on.
  for (size_t i = 0; i < entries.size(); ++i)
    (*ready)[i] = entries[i].fd >= 0 && (entries[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
  return 0;
}

}  // namespace kvx::platform
