/*
 * Wraps one IPv4 loopback datagram socket directly over the system's socket calls. The constructor
 * opens and binds it, receive notes the sender of each datagram in lastSender_, and reply uses
 * that address as its destination, so a receive has to come before the first reply. Failures show
 * only in results, as a port of 0, false or an empty optional.
 */
#include "udp_endpoint.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kvx::test {

UdpEndpoint::UdpEndpoint() {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // sin_port is still 0 here, which makes bind pick a free port; getsockname then reads back the
  // one chosen. If a step fails, port_ keeps its 0.
  if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port_ = ntohs(address.sin_port);
}

UdpEndpoint::~UdpEndpoint() {
  if (fd_ >= 0) ::close(fd_);
}

bool UdpEndpoint::sendTo(uint16_t port, const std::vector<uint8_t>& datagram) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
         static_cast<ssize_t>(datagram.size());
}

bool UdpEndpoint::reply(const std::vector<uint8_t>& datagram) {
  return ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&lastSender_),
                  sizeof lastSender_) == static_cast<ssize_t>(datagram.size());
}

std::optional<std::vector<uint8_t>> UdpEndpoint::receive(std::chrono::milliseconds timeout) {
  pollfd ready{fd_, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
  // Larger than the 65,507 bytes an IPv4 UDP payload can have, so nothing is cut off. An empty
  // datagram gives an empty vector, which differs from nullopt.
  std::vector<uint8_t> datagram(65536);
  socklen_t length = sizeof lastSender_;
  ssize_t received = ::recvfrom(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&lastSender_),
                                &length);
  if (received < 0) return std::nullopt;
  datagram.resize(static_cast<size_t>(received));
  return datagram;
}

}  // namespace kvx::test
