// net-snmp's own library as the other side of the wire: builds SNMP
// version 1 datagrams from a neutral description and parses datagrams back
// into one, so tests can compare the library's codec with it byte for byte.
// The net-snmp headers stay inside the implementation.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvx::test {

struct PeerVar {
  std::vector<uint32_t> name;
  unsigned char type = 0x05;      // BER tag of the value
  int64_t number = 0;             // INTEGER, Counter, Gauge, TimeTicks
  std::vector<uint8_t> bytes;     // OCTET STRING, IpAddress
  std::vector<uint32_t> objectId;  // OBJECT IDENTIFIER
};

struct PeerPdu {
  unsigned char command = 0xA0;  // wire tag: 0xA0-0xA3, 0xA4 for the trap
  int32_t requestId = 0;
  int32_t errorStatus = 0;
  int32_t errorIndex = 0;
  std::string community = "public";
  std::vector<PeerVar> vars;
  // Trap fields.
  std::vector<uint32_t> enterprise;
  std::array<uint8_t, 4> agentAddress{};
  int32_t genericTrap = 0;
  int32_t specificTrap = 0;
  uint32_t timeStamp = 0;
};

// The datagram net-snmp writes for the PDU; empty when it refuses.
std::vector<uint8_t> netSnmpBuild(const PeerPdu& pdu);
// What net-snmp reads from a datagram; nothing when it refuses it.
std::optional<PeerPdu> netSnmpParse(const std::vector<uint8_t>& datagram);

}  // namespace kvx::test
