// The 20-byte header that starts every AgentX PDU: all the bridge needs to
// know about the protocol to cut the stream from the agent into PDUs and to
// refuse a PDU whose header lies. The body is never looked at: PDUs pass
// through unchanged.
//
//   byte 0 version (1), 1 type, 2 flags, 3 reserved, then four 32-bit
//   fields: sessionID, transactionID, packetID, payload_length, in network
//   byte order when flags has 0x10, else little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kvx::agentx {

inline constexpr size_t kHeaderSize = 20;
inline constexpr uint8_t kNetworkByteOrder = 0x10;
// The largest PDU a mailbox carries, header included.
inline constexpr size_t kMaxPduSize = 1500;

struct Header {
  uint8_t version = 0;
  uint8_t type = 0;
  uint8_t flags = 0;
  uint32_t sessionId = 0;
  uint32_t transactionId = 0;
  uint32_t packetId = 0;
  uint32_t payloadLength = 0;

  size_t pduSize() const { return kHeaderSize + payloadLength; }
};

// Reads the header at the start of `bytes`; empty when fewer than 20 bytes.
std::optional<Header> readHeader(std::span<const uint8_t> bytes);

// Why a header cannot start a PDU of at most `maxPduSize` bytes, or empty
// when it can: a version other than 1, a type outside 1..18, a payload
// length that is not a multiple of 4 or makes the PDU too big.
std::string headerFault(const Header& header, size_t maxPduSize);

}  // namespace kvx::agentx
