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
#include <vector>

namespace kvx::agentx {

inline constexpr size_t kHeaderSize = 20;
inline constexpr uint8_t kNetworkByteOrder = 0x10;
inline constexpr uint8_t kNonDefaultContext = 0x08;
// Where the header's 32-bit fields start.
inline constexpr size_t kSessionIdOffset = 4;
inline constexpr size_t kPacketIdOffset = 12;

// The PDU types the bridge tells apart.
enum PduType : uint8_t {
  kOpenPdu = 1,
  kClosePdu = 2,
  kRegisterPdu = 3,
  kUnregisterPdu = 4,
  kGetPdu = 5,
  kUndoSetPdu = 10,
  kCleanupSetPdu = 11,
  kResponsePdu = 18,
};

// The res.error values the bridge answers with itself.
inline constexpr uint16_t kNotOpen = 257;
inline constexpr uint16_t kDuplicateRegistration = 263;
inline constexpr uint16_t kUnknownRegistration = 264;
inline constexpr uint16_t kProcessingError = 268;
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

// A 32-bit field of the PDU at `offset`, in the byte order its header names.
uint32_t readField(std::span<const uint8_t> pdu, size_t offset);
// Overwrites a 32-bit field of the PDU at `offset`, in the byte order its
// header names; the rest of the PDU is left as it is.
void writeField(std::span<uint8_t> pdu, size_t offset, uint32_t value);

// The Response the master would give to `request` (whose header must be
// readable): same session, transaction and packet ids and byte order,
// sysUpTime 0, res.error `error`, res.index 0.
std::vector<uint8_t> responseTo(std::span<const uint8_t> request, uint16_t error);
// A Response's res.error; empty when the PDU is too short to hold one.
std::optional<uint16_t> responseErrorOf(std::span<const uint8_t> response);

// Why a header cannot start a PDU of at most `maxPduSize` bytes, or empty
// when it can: a version other than 1, a type outside 1..18, a payload
// length that is not a multiple of 4 or makes the PDU too big.
std::string headerFault(const Header& header, size_t maxPduSize);

}  // namespace kvx::agentx
