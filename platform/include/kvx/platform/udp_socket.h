// UDP over IPv4: the few socket calls the SNMP target needs.
//
// Handles are plain descriptors so that a caller can hand its own socket to
// a library that sends and receives through it without owning it. Addresses
// are 32 bits in network byte order, ports in host order. Every failure is
// reported as a socket error number of platform_error.h, never as errno.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvx/platform/export.h"

namespace kvx::platform {

inline constexpr int kInvalidUdpSocket = -1;

// A new UDP socket in *handle; returns 0 or the socket error.
[[nodiscard]] KVX_EXPORT uint32_t udpOpen(int* handle);
KVX_EXPORT void udpClose(int handle);
// Binds to the given address and port (0 for any); returns 0 or the error.
[[nodiscard]] KVX_EXPORT uint32_t udpBind(int handle, uint32_t address, uint16_t port);
// The locally bound port, or 0 when the handle is unbound or invalid.
KVX_EXPORT uint16_t udpLocalPort(int handle);
// Sends one datagram; returns 0 or the socket error.
[[nodiscard]] KVX_EXPORT uint32_t udpSendTo(int handle, const void* data, size_t length, uint32_t address, uint16_t port);

enum class [[nodiscard]] UdpReceiveResult { Received, TimedOut, Failed };

struct UdpDatagramInfo {
  size_t length = 0;      // bytes stored (a longer datagram is cut short)
  uint32_t address = 0;   // the sender, network order
  uint16_t port = 0;      // the sender's port, host order
  uint32_t error = 0;     // the socket error when Failed
};

// Waits until a datagram is readable, at most timeoutMs milliseconds (0: no
// limit), and reads one into buffer. An empty datagram is Received with
// length 0: anyone who can reach the port can send one, so it says nothing
// about the socket.
KVX_EXPORT UdpReceiveResult udpReceive(int handle, void* buffer, size_t capacity, uint32_t timeoutMs,
                                       UdpDatagramInfo* info);

// The dotted-quad conversion: the address in network order, or all ones for
// text that is not a dotted address (as for 255.255.255.255 itself).
KVX_EXPORT uint32_t parseDottedQuad(const char* text);
// Resolves a host name to its first IPv4 address; returns 0 or the socket
// error of the failed lookup.
[[nodiscard]] KVX_EXPORT uint32_t lookupIpv4(const char* name, uint32_t* address);

}  // namespace kvx::platform
