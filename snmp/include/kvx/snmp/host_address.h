// kvx_HostAddress and kvx_InetAddress: the address of an SNMP peer.
//
// kvx_HostAddress is the abstract address; kvx_InetAddress is its IPv4 form:
// family 1, 32 bits in network byte order and a port in host order. Two
// addresses are equal when their address bytes are: ports are not compared,
// so a reply from any port of the agent's host matches.
//
// Host names: a text that contains "." and starts with a decimal digit is a
// dotted address and is converted without any lookup; anything else goes to
// the resolver, and the first IPv4 address listed is taken. Only the first
// 80 bytes of the name in the device's ANSI code page are used. A failed
// conversion or lookup (and the text "255.255.255.255") writes no line and
// raises 0xC1940002, non-continuable, without parameters.
#pragma once

#include <cstdint>

#include "kvx/platform/export.h"

class KVX_EXPORT kvx_HostAddress {
public:
  virtual ~kvx_HostAddress();
  // A new copy that the caller deletes.
  virtual kvx_HostAddress* clone() const = 0;
  virtual bool equals(const kvx_HostAddress* other) const = 0;

protected:
  kvx_HostAddress() = default;
  kvx_HostAddress(const kvx_HostAddress&) = default;
  kvx_HostAddress& operator=(const kvx_HostAddress&) = default;
};

class KVX_EXPORT kvx_InetAddress : public kvx_HostAddress {
public:
  static constexpr uint32_t kFamilyIpv4 = 1;

  // The address of the name "LocalHost", looked up like any other name.
  static kvx_InetAddress* getLocalHost();
  // A new address with port 0 for the text; raises 0xC1940002 on failure.
  static kvx_InetAddress* getByName(const char16_t* text);

  // address in network byte order, port in host order.
  kvx_InetAddress(uint32_t address, uint32_t port);

  // A new 4-byte array (delete[] it), first octet first.
  unsigned char* getAddress() const;
  kvx_InetAddress* clone() const override;
  // True for this very object, or another IPv4 address with the same bytes.
  bool equals(const kvx_HostAddress* other) const override;

  uint32_t getFamily() const { return family_; }
  uint32_t getNetworkAddress() const { return address_; }
  uint32_t getPort() const { return port_; }
  void setPort(uint32_t port) { port_ = port; }

private:
  uint32_t family_;
  uint32_t address_;
  uint32_t port_;
};
