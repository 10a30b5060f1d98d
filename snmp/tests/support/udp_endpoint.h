// A UDP socket on 127.0.0.1 for tests that talk to an SNMP peer: sends
// datagrams to a loopback port and receives with a time-out, remembering
// who sent the last one so that a reply can go back.
#pragma once

#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <optional>
#include <vector>

namespace kvx::test {

class UdpEndpoint {
public:
  // Bound to 127.0.0.1 on a port of the system's choice.
  UdpEndpoint();
  ~UdpEndpoint();
  UdpEndpoint(const UdpEndpoint&) = delete;
  UdpEndpoint& operator=(const UdpEndpoint&) = delete;

  uint16_t port() const { return port_; }
  int handle() const { return fd_; }

  bool sendTo(uint16_t port, const std::vector<uint8_t>& datagram);
  // Sends to whoever sent the last datagram received.
  bool reply(const std::vector<uint8_t>& datagram);
  // The next datagram, or nothing when none arrives in time.
  std::optional<std::vector<uint8_t>> receive(std::chrono::milliseconds timeout);

private:
  int fd_ = -1;
  uint16_t port_ = 0;
  sockaddr_in lastSender_{};
};

}  // namespace kvx::test
