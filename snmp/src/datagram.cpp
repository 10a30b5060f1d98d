/*
 * Sends and receives UDP datagrams over a handle that stays the caller's. Received bytes land
 * first in the socket's one buffer and are then copied into a new packet with the sender's
 * address, so a packet stays valid after the next receive, while two receives on one socket must
 * not overlap. Platform failures end in datagramFailed, which does not return.
 */
#include "datagram.h"

#include <cstring>

#include "kvx/platform/debug_output.h"
#include "kvx/platform/status_exception.h"
#include "kvx/platform/udp_socket.h"
#include "kvx/snmp/status.h"

namespace kvx::snmp {

namespace {
[[noreturn]] void datagramFailed(const char* line) {
  kvx::platform::debugOutput(line);
  kvx::raiseFatal(kvx::status::transport::kDatagramFailed);
}
}  // namespace

// A zero or negative length still allocates one byte, so getData() is not null, and data is then
// not read.
kvx_DatagramPacket::kvx_DatagramPacket(const unsigned char* data, int length, kvx_HostAddress* address)
    : data_(new unsigned char[length > 0 ? length : 1]), length_(length > 0 ? length : 0), address_(address) {
  if (length_ > 0) std::memcpy(data_.get(), data, static_cast<size_t>(length_));
}

kvx_DatagramSocket::kvx_DatagramSocket(int handle)
    : handle_(handle),
      ownsHandle_(false),
      buffer_(std::make_unique_for_overwrite<unsigned char[]>(kReceiveBufferSize)) {
  // An already bound handle refuses, and keeps the binding it has. The
  // local address stays "any": nothing reads the port, and asking the
  // system for it would cost a call on every request.
  (void)kvx::platform::udpBind(handle_, 0, 0);
  localAddress_ = std::make_unique<kvx_InetAddress>(0, 0);
}

kvx_DatagramSocket::~kvx_DatagramSocket() {
  if (ownsHandle_) kvx::platform::udpClose(handle_);
}

void kvx_DatagramSocket::send(const kvx_DatagramPacket& packet) {
  auto* destination = dynamic_cast<const kvx_InetAddress*>(packet.getAddress());
  // A null address and one of another class both give a null cast, and the send fails before the
  // platform is called.
  if (!destination ||
      kvx::platform::udpSendTo(handle_, packet.getData(), static_cast<size_t>(packet.getLength()),
                               destination->getNetworkAddress(),
                               static_cast<uint16_t>(destination->getPort())) != 0) {
    datagramFailed("unable to Sendto socket\n");
  }
}

kvx_DatagramPacket* kvx_DatagramSocket::receive(uint32_t timeoutMs) {
  kvx::platform::UdpDatagramInfo info;
  switch (kvx::platform::udpReceive(handle_, buffer_.get(), kReceiveBufferSize, timeoutMs, &info)) {
    case kvx::platform::UdpReceiveResult::TimedOut:
      return nullptr;
    case kvx::platform::UdpReceiveResult::Failed:
      // Needs no break, since this call does not return.
      datagramFailed("unable to recvfrom socket\n");
    case kvx::platform::UdpReceiveResult::Received:
      break;
  }
  return new kvx_DatagramPacket(buffer_.get(), static_cast<int>(info.length),
                                new kvx_InetAddress(info.address, info.port));
}

}  // namespace kvx::snmp
