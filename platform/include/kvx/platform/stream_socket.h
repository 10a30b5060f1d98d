// Stream sockets: TCP over IPv4 and the local IrDA transport (irda.h) share
// this handle, since a connection of either kind is read and written alike.
//
// A StreamSocket is a move-only owner of one connected descriptor. Every
// failure is a socket error number of platform_error.h, never errno. A
// peer that closed its end is reported as Closed by receive(), not as an
// error, so the caller decides what that means.
//
// shutdownBoth() may be called from another thread while one blocks in
// waitReadable() or receive() on the same socket: the blocked call then
// sees the socket readable and receive() returns Closed. That is how an
// owner stops a thread that reads; close() must wait until that thread is
// done with the descriptor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvx/platform/export.h"

namespace kvx::platform {

enum class StreamReceiveResult { Data, Closed, Failed };

// What ended a wait for a socket to become readable.
enum class ReadableEvent { Socket, Wake, TimedOut, Failed };

class KVX_EXPORT StreamSocket {
public:
  // A new, unconnected TCP socket in *socket; 0 or the socket error.
  [[nodiscard]] static uint32_t createTcp(StreamSocket* socket);

  StreamSocket() noexcept = default;
  StreamSocket(StreamSocket&& other) noexcept;
  StreamSocket& operator=(StreamSocket&& other) noexcept;
  ~StreamSocket();

  // Connects to an IPv4 address (network order) and port (host order),
  // blocking until the peer answers or refuses; 0 or the socket error.
  [[nodiscard]] uint32_t connectIpv4(uint32_t address, uint16_t port);

  // Sends all of `data` (blocking while the peer's window is full).
  // `doNotRoute` keeps the data off gateways, for peers on the local link.
  // 0 or the socket error; never raises SIGPIPE.
  [[nodiscard]] uint32_t sendAll(const void* data, size_t length, bool doNotRoute = false);

  // Reads what is there, at most `capacity` bytes, waiting for at least one.
  StreamReceiveResult receive(void* buffer, size_t capacity, size_t* length, uint32_t* error);

  void shutdownBoth() noexcept;
  void close() noexcept;
  // Closes so that the peer sees the connection reset rather than ended
  // (for peers that must fail hard, and for tests of that failure).
  void closeWithReset() noexcept;

  int descriptor() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

  // Takes ownership of a connected descriptor (for the transports of this
  // layer only).
  static StreamSocket adopt(int descriptor) {
    StreamSocket socket;
    socket.fd_ = descriptor;
    return socket;
  }

private:
  int fd_ = -1;
};

// Waits up to `timeoutMs` (kInfinite: no limit) until `socket` or `wake`
// (another descriptor, -1 for none) is readable; the socket wins when both
// are. A socket whose peer closed or failed counts as readable. *error is
// the socket error when Failed.
KVX_EXPORT ReadableEvent waitReadable(int socket, int wake, uint32_t timeoutMs, uint32_t* error);

// Waits up to `timeoutMs` for a peer on the listening descriptor `listener`
// and moves its connection into *socket: 0, the socket error, or
// kWsaTimedOut. Both listeners of the platform (TCP loopback, local IrDA)
// accept through it.
[[nodiscard]] KVX_EXPORT uint32_t acceptStream(int listener, uint32_t timeoutMs, StreamSocket* socket);

// A TCP listener on 127.0.0.1, for local peers (tests, the console).
class KVX_EXPORT TcpLoopbackListener {
public:
  // Listens on `port` (0: any free one); 0 or the socket error.
  [[nodiscard]] static uint32_t listen(uint16_t port, TcpLoopbackListener* listener);

  TcpLoopbackListener() noexcept = default;
  TcpLoopbackListener(TcpLoopbackListener&& other) noexcept;
  TcpLoopbackListener& operator=(TcpLoopbackListener&& other) noexcept;
  ~TcpLoopbackListener();

  uint16_t port() const { return port_; }
  // Waits up to `timeoutMs` for a peer; 0 with *socket connected, or the
  // socket error (10060 when the time ran out).
  [[nodiscard]] uint32_t accept(uint32_t timeoutMs, StreamSocket* socket);
  void close() noexcept;

private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace kvx::platform
