// Sending a whole buffer on a connected socket, for the platform's socket
// modules: send() may take part of it or be interrupted by a signal.
#pragma once

#include <sys/socket.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "socket_error.h"

namespace kvx::platform {

// 0 once every byte is sent, else the socket error of the send that failed.
// `flags` are send()'s; MSG_NOSIGNAL is always added, so a gone peer is an
// error rather than SIGPIPE.
inline uint32_t sendWhole(int fd, const void* data, size_t length, int flags) {
  const auto* bytes = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t sent = ::send(fd, bytes, length, flags | MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return lastSocketError();
    }
    bytes += sent;
    length -= static_cast<size_t>(sent);
  }
  return 0;
}

}  // namespace kvx::platform
