// UDP datagrams over the loopback, whatever their size.
#include "kvx/platform/udp_socket.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvx::platform {
namespace {

// A socket bound to 127.0.0.1 on a port of the system's choice.
class LoopbackSocket {
public:
  LoopbackSocket() {
    EXPECT_EQ(udpOpen(&handle_), 0u);
    // Port 0 lets the system pick a free port, so port() has to ask the socket which one it got.
    EXPECT_EQ(udpBind(handle_, parseDottedQuad("127.0.0.1"), 0), 0u);
  }
  ~LoopbackSocket() { udpClose(handle_); }
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;

  int handle() const { return handle_; }
  uint16_t port() const { return udpLocalPort(handle_); }

private:
  int handle_ = kInvalidUdpSocket;
};

TEST(UdpSocket, EveryDatagramIsReceivedWholeEvenAnEmptyOne) {
  // 65,507 bytes: the largest UDP payload over IPv4.
  const size_t sizes[] = {0, 1, 1401, 65507};
  LoopbackSocket sender, receiver;
  // One buffer, as large as the largest datagram, serves each size, so no receive can be short of
  // room.
  std::vector<unsigned char> buffer(65507);
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    std::vector<unsigned char> datagram(size, 0x5A);
    ASSERT_EQ(udpSendTo(sender.handle(), datagram.data(), size, parseDottedQuad("127.0.0.1"), receiver.port()), 0u);
    UdpDatagramInfo info;
    // An empty datagram must also come back as Received with length 0, distinct from a timeout.
    ASSERT_EQ(udpReceive(receiver.handle(), buffer.data(), buffer.size(), 5000, &info), UdpReceiveResult::Received);
    EXPECT_EQ(info.length, size);
    EXPECT_EQ(info.error, 0u);
    EXPECT_EQ(info.address, parseDottedQuad("127.0.0.1"));
    // The sender is bound too, so its own port is what the receiver sees as the source.
    EXPECT_EQ(info.port, sender.port());
    // Only the first info.length bytes belong to this datagram; the rest of the buffer is not
    // compared.
    EXPECT_EQ(std::vector<unsigned char>(buffer.begin(), buffer.begin() + static_cast<long>(info.length)), datagram);
  }
}

}  // namespace
}  // namespace kvx::platform
