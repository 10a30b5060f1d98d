// Unix-domain stream sockets: a local byte stream to a program that listens
// on a path (the device agent's AgentX socket), and the listening side for
// tests and stand-ins.
//
// Failures are socket error numbers of platform_error.h, never errno. A
// path longer than the socket address can hold (107 bytes) is refused with
// kWsaInvalid before anything is created: a cut path would name another
// file. Sends never raise SIGPIPE; a peer that went away is kWsaConnectionReset
// or kWsaShutdown.
//
// Objects own their descriptor and close it when destroyed; they move but do
// not copy. One object may be read on one thread while another thread sends
// on it or calls shutdown(), which wakes the reader with end of stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kvx/platform/export.h"
#include "kvx/platform/wait_result.h"

namespace kvx::platform {

// The longest path a Unix socket address takes.
inline constexpr size_t kMaxUnixSocketPath = 107;

class KVX_EXPORT UnixStream {
public:
  UnixStream() noexcept = default;
  UnixStream(UnixStream&& other) noexcept;
  UnixStream& operator=(UnixStream&& other) noexcept;
  ~UnixStream();
  UnixStream(const UnixStream&) = delete;
  UnixStream& operator=(const UnixStream&) = delete;

  // Connects to the socket at `path`; 0 and a connected *stream, or the
  // socket error (kWsaConnectionRefused when nobody listens there, which is
  // also what a missing file gives).
  [[nodiscard]] static uint32_t connect(const std::string& path, UnixStream* stream);
  // Two streams connected to each other, with no path: a wake-up channel
  // between threads of one process. 0 or the socket error.
  [[nodiscard]] static uint32_t pair(UnixStream* first, UnixStream* second);

  bool valid() const { return fd_ >= 0; }
  // The descriptor, for waitReadable(); the object keeps owning it.
  int handle() const { return fd_; }

  // Sends all `length` bytes (blocking until they are taken); 0 or the error.
  [[nodiscard]] uint32_t sendAll(const void* data, size_t length);
  // Reads what is there, at most `capacity` bytes, waiting for at least one.
  // 0 with *received 0 means the peer closed the stream.
  [[nodiscard]] uint32_t receive(void* buffer, size_t capacity, size_t* received);
  // Ends both directions: the peer sees end of stream, a reader here too.
  void shutdown() noexcept;
  void close() noexcept;

private:
  friend class UnixListener;
  explicit UnixStream(int fd) noexcept : fd_(fd) {}
  int fd_ = -1;
};

// A listening socket at a path. The socket file is created by listen() and
// removed when the listener is destroyed.
class KVX_EXPORT UnixListener {
public:
  UnixListener() noexcept = default;
  UnixListener(UnixListener&& other) noexcept;
  UnixListener& operator=(UnixListener&& other) noexcept;
  ~UnixListener();
  UnixListener(const UnixListener&) = delete;
  UnixListener& operator=(const UnixListener&) = delete;

  // Listens at `path` (owner-only permissions); an existing file there is
  // kWsaAddressInUse. 0 and a listening *listener, or the socket error.
  [[nodiscard]] static uint32_t listen(const std::string& path, UnixListener* listener);

  bool valid() const { return fd_ >= 0; }
  int handle() const { return fd_; }
  // Waits up to `timeoutMs` (kInfinite: no limit) for a connection: 0 and
  // the stream, kWsaTimedOut, or another socket error.
  [[nodiscard]] uint32_t accept(uint32_t timeoutMs, UnixStream* stream);

private:
  int fd_ = -1;
  std::string path_;
};

// Waits up to `timeoutMs` (kInfinite: no limit, 0: just look) until at least one of `handles` is
// readable, has hung up or failed; (*ready)[i] tells which. Negative
// handles are skipped. Returns 0 (also on time-out: then nothing is ready)
// or the socket error.
[[nodiscard]] KVX_EXPORT uint32_t waitReadable(std::span<const int> handles, uint32_t timeoutMs,
                                               std::vector<bool>* ready);

}  // namespace kvx::platform
