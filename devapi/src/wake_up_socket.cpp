/*
 * Lets one thread end another's socket wait by sending a datagram to a loopback port the waiter
 * listens on. The waiter constructs a WakeUpSocket, publishes its port and waits on its
 * descriptor. sendCancelRequest opens a short-lived socket to reach that port, and
 * takeCancelRequest decides whether what arrived counts as a cancel.
 */
#include "wake_up_socket.h"

#include <cstring>

#include "kvx/platform/udp_socket.h"

namespace kvx::devapi {

namespace {

constexpr char kCancelRequest[4] = {'B', 'O', 'O', '!'};

uint32_t loopbackAddress() {
  static const uint32_t address = platform::parseDottedQuad("127.0.0.1");
  return address;
}

}  // namespace

WakeUpSocket::WakeUpSocket() {
  for (uint32_t port = kFirstPort; port <= kLastPort; ++port) {
    int handle = platform::kInvalidUdpSocket;
    // A failed open ends the search, while a failed bind closes this handle and moves on to the
    // next port. If no port is bound, handle_ stays -1 and port_ stays 0.
    if (platform::udpOpen(&handle) != 0) return;
    if (platform::udpBind(handle, loopbackAddress(), static_cast<uint16_t>(port)) == 0) {
      handle_ = handle;
      port_ = static_cast<uint16_t>(port);
      return;
    }
    platform::udpClose(handle);
  }
}

WakeUpSocket::~WakeUpSocket() { platform::udpClose(handle_); }

bool WakeUpSocket::takeCancelRequest() {
  // One byte more than the request, so a longer datagram shows as longer.
  char datagram[sizeof kCancelRequest + 1] = {};
  platform::UdpDatagramInfo info;
  // Receiving takes the datagram off the socket whatever it holds, so a stray one doesn't make the
  // next wait return at once.
  if (platform::udpReceive(handle_, datagram, sizeof datagram, 0, &info) != platform::UdpReceiveResult::Received)
    return false;
  return info.address == loopbackAddress() && info.length == sizeof kCancelRequest &&
         std::memcmp(datagram, kCancelRequest, sizeof kCancelRequest) == 0;
}

void sendCancelRequest(uint16_t port) {
  int handle = platform::kInvalidUdpSocket;
  if (platform::udpOpen(&handle) != 0) return;
  [[maybe_unused]] uint32_t ignored =
      platform::udpSendTo(handle, kCancelRequest, sizeof kCancelRequest, loopbackAddress(), port);
  platform::udpClose(handle);
}

}  // namespace kvx::devapi
