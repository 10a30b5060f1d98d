/*
 * Turns host names and dotted quads into IPv4 addresses held in network byte order, and copies and
 * compares them. getByName converts the text to bytes, cuts it to length, then either parses it or
 * asks the resolver. A failure of either raises kHostLookupFailed instead of returning null, and
 * the caller owns the object it gets.
 */
#include "kvx/snmp/host_address.h"

#include <cstring>
#include <string>

#include "ansi_text.h"
#include "kvx/platform/status_exception.h"
#include "kvx/platform/udp_socket.h"
#include "kvx/snmp/status.h"

namespace {

// The resolver was given at most this many bytes of a name.
constexpr size_t kMaxNameBytes = 80;
constexpr uint32_t kNoAddress = 0xFFFFFFFFu;

bool looksDotted(const std::string& name) {
  return !name.empty() && name[0] >= '0' && name[0] <= '9' && name.find('.') != std::string::npos;
}

}  // namespace

kvx_HostAddress::~kvx_HostAddress() = default;

kvx_InetAddress::kvx_InetAddress(uint32_t address, uint32_t port)
    : family_(kFamilyIpv4), address_(address), port_(port) {}

kvx_InetAddress* kvx_InetAddress::getLocalHost() { return getByName(u"LocalHost"); }

kvx_InetAddress* kvx_InetAddress::getByName(const char16_t* text) {
  std::string name = kvx::snmp::utf16ToAnsi(text ? std::u16string_view(text) : std::u16string_view());
  if (name.size() > kMaxNameBytes) name.resize(kMaxNameBytes);
  // An embedded NUL ends the name, as it would in the resolver.
  name.resize(std::strlen(name.c_str()));
  uint32_t address = kNoAddress;
  if (looksDotted(name)) {
    address = kvx::platform::parseDottedQuad(name.c_str());
    if (address == kNoAddress) kvx::raiseFatal(kvx::status::transport::kHostLookupFailed);
  } else if (name.empty() || kvx::platform::lookupIpv4(name.c_str(), &address) != 0) {
    kvx::raiseFatal(kvx::status::transport::kHostLookupFailed);
  }
  return new kvx_InetAddress(address, 0);
}

unsigned char* kvx_InetAddress::getAddress() const {
  auto* bytes = new unsigned char[4];
  std::memcpy(bytes, &address_, 4);  // network order is first octet first
  return bytes;
}

kvx_InetAddress* kvx_InetAddress::clone() const { return new kvx_InetAddress(*this); }

bool kvx_InetAddress::equals(const kvx_HostAddress* other) const {
  if (other == this) return true;
  auto* inet = dynamic_cast<const kvx_InetAddress*>(other);
  return inet && inet->family_ == kFamilyIpv4 && inet->address_ == address_;
}
