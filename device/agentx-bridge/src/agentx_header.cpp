/*
 * Converts between the raw bytes of AgentX PDUs and host values, builds Responses and judges
 * headers. Each multi-byte value follows the 0x10 flag in byte 2 of its own PDU, so that byte must
 * be in place before a field is read or written. Parsing and judging are separate steps:
 * readHeader() accepts any 20 bytes, and a caller runs headerFault() before relying on the result.
 */
#include "agentx_header.h"

#include <algorithm>

namespace kvx::agentx {

namespace {

// Puts the value together byte by byte, so neither the host's byte order nor alignment matters.
// Bytes 00 00 01 02 give 258 in network order and 0x02010000 in little-endian order. The caller
// ensures that four bytes exist at `offset`.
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

uint32_t readField(std::span<const uint8_t> pdu, size_t offset) {
  return field(pdu, offset, (pdu[2] & kNetworkByteOrder) != 0);
}

void writeField(std::span<uint8_t> pdu, size_t offset, uint32_t value) {
  uint8_t* p = pdu.data() + offset;
  if (pdu[2] & kNetworkByteOrder) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  } else {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

std::vector<uint8_t> responseTo(std::span<const uint8_t> request, uint16_t error) {
  const bool big = (request[2] & kNetworkByteOrder) != 0;
  std::vector<uint8_t> pdu(kHeaderSize + 8, 0);
  pdu[0] = 1;
  pdu[1] = kResponsePdu;
  pdu[2] = big ? kNetworkByteOrder : 0;
  // The ids are copied as raw bytes, which works only because the answer keeps the request's byte
  // order.
  for (size_t offset : {size_t{4}, size_t{8}, size_t{12}}) std::copy_n(request.begin() + offset, 4, pdu.begin() + offset);
  // The body is 8 bytes: 4 of sysUpTime, 2 of error, 2 of index. writeField() reads pdu[2], so the
  // flags must be set by now.
  writeField(pdu, 16, 8);
  // sysUpTime stays 0; res.error, then res.index 0.
  pdu[24] = static_cast<uint8_t>(big ? error >> 8 : error & 0xFF);
  pdu[25] = static_cast<uint8_t>(big ? error & 0xFF : error >> 8);
  return pdu;
}

std::optional<uint16_t> responseErrorOf(std::span<const uint8_t> response) {
  if (response.size() < kHeaderSize + 8) return std::nullopt;
  const bool big = (response[2] & kNetworkByteOrder) != 0;
  return static_cast<uint16_t>(big ? response[24] << 8 | response[25] : response[25] << 8 | response[24]);
}

std::string headerFault(const Header& header, size_t maxPduSize) {
  if (header.version != 1) return "version " + std::to_string(header.version) + " is not 1";
  if (header.type < kFirstType || header.type > kLastType) return "unknown type " + std::to_string(header.type);
  if (header.payloadLength % 4 != 0)
    return "payload length " + std::to_string(header.payloadLength) + " is not a multiple of 4";
  // `maxPduSize` must be at least kHeaderSize, or the unsigned subtraction wraps. With 1480 the
  // largest payload accepted is 1460 bytes.
  if (header.payloadLength > maxPduSize - kHeaderSize)
    return "payload length " + std::to_string(header.payloadLength) + " makes the PDU longer than " +
           std::to_string(maxPduSize) + " bytes";
  return {};
}

}  // namespace kvx::agentx
