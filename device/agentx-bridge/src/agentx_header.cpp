#include "agentx_header.h"

namespace kvx::agentx {

namespace {

uint32_t field(std::span<const uint8_t> bytes, size_t offset, bool bigEndian) {
  const uint8_t* p = bytes.data() + offset;
  if (bigEndian) return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
  return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

// AgentX PDU types run from Open (1) to Response (18).
constexpr uint8_t kFirstType = 1;
constexpr uint8_t kLastType = 18;

}  // namespace

std::optional<Header> readHeader(std::span<const uint8_t> bytes) {
  if (bytes.size() < kHeaderSize) return std::nullopt;
  Header header;
  header.version = bytes[0];
  header.type = bytes[1];
  header.flags = bytes[2];
  const bool bigEndian = (header.flags & kNetworkByteOrder) != 0;
  header.sessionId = field(bytes, 4, bigEndian);
  header.transactionId = field(bytes, 8, bigEndian);
  header.packetId = field(bytes, 12, bigEndian);
  header.payloadLength = field(bytes, 16, bigEndian);
  return header;
}

std::string headerFault(const Header& header, size_t maxPduSize) {
  if (header.version != 1) return "version " + std::to_string(header.version) + " is not 1";
  if (header.type < kFirstType || header.type > kLastType) return "unknown type " + std::to_string(header.type);
  if (header.payloadLength % 4 != 0)
    return "payload length " + std::to_string(header.payloadLength) + " is not a multiple of 4";
  if (header.payloadLength > maxPduSize - kHeaderSize)
    return "payload length " + std::to_string(header.payloadLength) + " makes the PDU longer than " +
           std::to_string(maxPduSize) + " bytes";
  return {};
}

}  // namespace kvx::agentx
