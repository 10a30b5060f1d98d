/*
 * Wraps IPv4 datagram sockets and name lookup in plain functions over a descriptor that the caller
 * owns, from udpOpen to udpClose. Addresses are passed in network byte order, while ports are in
 * host order and converted here. Functions that return uint32_t errors use 0 for success;
 * udpReceive puts its error in the info structure.
 */
#include "kvx/platform/udp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "kvx/platform/clock.h"
#include "kvx/platform/platform_error.h"
#include "socket_error.h"

namespace kvx::platform {

namespace {

sockaddr_in makeAddress(uint32_t address, uint16_t port) {
  sockaddr_in result{};
  result.sin_family = AF_INET;
  result.sin_addr.s_addr = address;
  result.sin_port = htons(port);
  return result;
}

}  // namespace

uint32_t udpOpen(int* handle) {
  *handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  return *handle < 0 ? lastSocketError() : 0;
}

void udpClose(int handle) {
  if (handle >= 0) ::close(handle);
}

// Port 0 lets the system pick a free port, which udpLocalPort can then read back.
uint32_t udpBind(int handle, uint32_t address, uint16_t port) {
  sockaddr_in local = makeAddress(address, port);
  if (::bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return lastSocketError();
  return 0;
}

// 0 stands for failure and also for a socket not bound yet.
uint16_t udpLocalPort(int handle) {
  sockaddr_in local{};
  socklen_t size = sizeof local;
  if (::getsockname(handle, reinterpret_cast<sockaddr*>(&local), &size) != 0) return 0;
  return ntohs(local.sin_port);
}

uint32_t udpSendTo(int handle, const void* data, size_t length, uint32_t address, uint16_t port) {
  sockaddr_in peer = makeAddress(address, port);
  ssize_t sent = ::sendto(handle, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
  return sent < 0 ? lastSocketError() : 0;
}

// A timeout of 0 waits without limit. The info is cleared first, so after a timeout it holds no
// sender and no error.
UdpReceiveResult udpReceive(int handle, void* buffer, size_t capacity, uint32_t timeoutMs, UdpDatagramInfo* info) {
  *info = UdpDatagramInfo{};
  // A signal cuts poll short; the wait goes on for what remains of it.
  const uint32_t start = tickCount();
  for (;;) {
    int waitMs = -1;
    if (timeoutMs != 0) {
      // Unsigned subtraction stays right when the count wraps: from 0xFFFFFFF0 to 0x10 is 32.
      uint32_t elapsed = tickCount() - start;
      if (elapsed >= timeoutMs) return UdpReceiveResult::TimedOut;
      waitMs = static_cast<int>(timeoutMs - elapsed);
    }
    pollfd ready{handle, POLLIN, 0};
    int count = ::poll(&ready, 1, waitMs);
    if (count == 0) return UdpReceiveResult::TimedOut;
    if (count < 0) {
      if (errno == EINTR) continue;
      info->error = lastSocketError();
      return UdpReceiveResult::Failed;
    }
    break;
  }
  sockaddr_in sender{};
  socklen_t size = sizeof sender;
  ssize_t received = ::recvfrom(handle, buffer, capacity, 0, reinterpret_cast<sockaddr*>(&sender), &size);
  if (received < 0) {
    info->error = lastSocketError();
    return UdpReceiveResult::Failed;
  }
  // A datagram longer than the buffer is cut to capacity and its rest is dropped. An empty
  // datagram is a valid receipt with length 0.
  info->length = static_cast<size_t>(received);
  info->address = sender.sin_addr.s_addr;
  info->port = ntohs(sender.sin_port);
  return UdpReceiveResult::Received;
}

// The result is in network byte order, as makeAddress expects; text that does not parse gives
// INADDR_NONE.
uint32_t parseDottedQuad(const char* text) { return ::inet_addr(text); }

uint32_t lookupIpv4(const char* name, uint32_t* address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps getaddrinfo from listing the same address once for each type.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  int result = ::getaddrinfo(name, nullptr, &hints, &found);
  if (result != 0) return socketErrorFromAddrInfo(result);
  // Stands unless the loop finds an IPv4 entry; the first one wins, and *address is left alone if
  // there is none.
  uint32_t error = error::kWsaNoData;
  for (addrinfo* entry = found; entry; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET) {
      *address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
      error = 0;
      break;
    }
  }
  ::freeaddrinfo(found);
  return error;
}

}  // namespace kvx::platform
