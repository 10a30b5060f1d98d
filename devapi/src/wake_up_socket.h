// The wake-up socket of a pending socket receive: a UDP socket on
// 127.0.0.1, on the first free port from 22222 to 22247, that a cancel
// reaches with the 4-byte datagram "BOO!".
//
// Only that exact datagram from 127.0.0.1 cancels. Anything else that
// reaches the port (any local program can send to it) is read and
// discarded, and the receive goes on waiting.
#pragma once

#include <cstdint>

namespace kvx::devapi {

class WakeUpSocket {
public:
  static constexpr uint16_t kFirstPort = 22222;
  static constexpr uint16_t kLastPort = 22247;

  // Binds the first free port; without one, the socket is empty and the
  // receive can't be cancelled.
  WakeUpSocket();
  ~WakeUpSocket();
  WakeUpSocket(const WakeUpSocket&) = delete;
  WakeUpSocket& operator=(const WakeUpSocket&) = delete;

  explicit operator bool() const { return handle_ >= 0; }
  int descriptor() const { return handle_; }
  uint16_t port() const { return port_; }

  // Reads the datagram that made the socket readable; true when it is the
  // cancel request.
  bool takeCancelRequest();

private:
  int handle_ = -1;
  uint16_t port_ = 0;
};

// Sends the cancel request to a wake-up socket's port.
void sendCancelRequest(uint16_t port);

}  // namespace kvx::devapi
