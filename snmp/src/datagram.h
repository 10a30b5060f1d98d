// The datagram classes of the SNMP target (internal to the library).
//
// kvx_DatagramPacket holds one datagram's bytes and, optionally, an address:
// the sender of a received datagram, or the destination of one to send.
//
// kvx_DatagramSocket wraps a UDP handle of the caller's. It binds the handle
// to any local address and port if it can (a bound handle keeps its
// binding) and never closes it. send() and receive() write their debug line
// and raise 0xC1940003 (non-continuable, no parameter) when the platform
// fails; a receive that times out returns null, and an empty datagram is
// returned as a packet of length 0.
#pragma once

#include <cstdint>
#include <memory>

#include "kvx/snmp/buffer.h"
#include "kvx/snmp/host_address.h"

namespace kvx::snmp {

class kvx_DatagramPacket {
public:
  // Copies length bytes; the address (may be null) is adopted.
  kvx_DatagramPacket(const unsigned char* data, int length, kvx_HostAddress* address);

  const unsigned char* getData() const { return data_.get(); }
  unsigned char* getData() { return data_.get(); }
  int getLength() const { return length_; }
  const kvx_HostAddress* getAddress() const { return address_.get(); }

private:
  std::unique_ptr<unsigned char[]> data_;
  int length_;
  std::unique_ptr<kvx_HostAddress> address_;
};

class kvx_DatagramSocket {
public:
  // The largest UDP payload over IPv4, so that every datagram is read whole:
  // a reply cut to a smaller buffer would not decode and would be lost as if
  // the agent had never answered.
  static constexpr int kReceiveBufferSize = 65507;

  // Wraps the handle without owning it.
  explicit kvx_DatagramSocket(int handle);
  ~kvx_DatagramSocket();
  kvx_DatagramSocket(const kvx_DatagramSocket&) = delete;
  kvx_DatagramSocket& operator=(const kvx_DatagramSocket&) = delete;

  // To the packet's address and port; a packet without one cannot be sent.
  void send(const kvx_DatagramPacket& packet);
  // The next datagram, or null when none arrives within timeoutMs (0: no
  // limit). The caller deletes the packet.
  kvx_DatagramPacket* receive(uint32_t timeoutMs);

private:
  int handle_;
  bool ownsHandle_;
  std::unique_ptr<kvx_InetAddress> localAddress_;
  std::unique_ptr<unsigned char[]> buffer_;  // kReceiveBufferSize bytes
};

}  // namespace kvx::snmp
