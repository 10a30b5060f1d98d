// The IrDA transport of this device, local to its instance.
//
// The host has no infrared stack, so IrDA is carried inside the device
// instance: a device "in range" is a peer process of the same instance that
// listens under a device name, announced by a presence file
// <instance>/irda/<device>.lock which it keeps locked while it lives. A
// service of that device is a local stream endpoint named after the
// instance, the device and the service. Discovery lists the devices whose
// presence is held (a presence left by a peer that died is removed on the
// way); connecting picks a device's service by name, as an infrared
// connection picks an IAS service.
//
// Connections are StreamSockets like TCP ones. Service names have at most
// kIrdaMaxServiceName bytes and device names at most kIrdaMaxDeviceName
// bytes of letters, digits, '.', '_' and '-'; longer or other names are
// refused with 10022 rather than cut, so a name never reaches another
// service than the one asked for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kvx/platform/export.h"
#include "kvx/platform/stream_socket.h"

namespace kvx::platform {

inline constexpr size_t kIrdaMaxServiceName = 24;
inline constexpr size_t kIrdaMaxDeviceName = 32;

// The devices in range now, ordered by name.
KVX_EXPORT std::vector<std::string> irdaDiscoverDevices();

// A new, unconnected IrDA stream socket; 0 or the socket error.
[[nodiscard]] KVX_EXPORT uint32_t irdaCreateSocket(StreamSocket* socket);

// Connects `socket` to `service` of `device`: 0, 10061 when the device does
// not offer the service (or left), 10022 for a name that is not allowed.
[[nodiscard]] KVX_EXPORT uint32_t irdaConnect(StreamSocket& socket, std::string_view device, std::string_view service);

// A service offered by this process under a device name. The device is in
// range from listen() until the last listener of that device name closes.
class KVX_EXPORT IrdaListener {
public:
  // 0, 10022 for a name that is not allowed, 10048 when the service of that
  // device is already offered, or the socket error.
  [[nodiscard]] static uint32_t listen(std::string_view device, std::string_view service, IrdaListener* listener);

  IrdaListener() noexcept = default;
  IrdaListener(IrdaListener&& other) noexcept;
  IrdaListener& operator=(IrdaListener&& other) noexcept;
  ~IrdaListener();

  // Waits up to `timeoutMs` (kInfinite: no limit) for a peer; 0 with
  // *socket connected, or the socket error (10060 when the time ran out).
  [[nodiscard]] uint32_t accept(uint32_t timeoutMs, StreamSocket* socket);
  void close() noexcept;
  explicit operator bool() const { return fd_ >= 0; }

private:
  int fd_ = -1;        // the listening endpoint
  int presence_ = -1;  // the locked presence file
};

}  // namespace kvx::platform
