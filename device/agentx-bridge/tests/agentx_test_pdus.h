// AgentX PDUs written and read by hand for the bridge's tests, in either
// byte order, so the tests do not lean on any AgentX library: what the
// agent makes of them is the proof.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "agentx_header.h"

namespace kvx::agentx::test {

enum TestPduType : uint8_t { kOpen = 1, kClose = 2, kRegister = 3, kUnregister = 4, kGet = 5, kResponse = 18 };

class PduWriter {
public:
  PduWriter(uint8_t type, bool bigEndian, uint32_t sessionId, uint32_t transactionId, uint32_t packetId)
      : big_(bigEndian) {
    bytes_ = {1, type, static_cast<uint8_t>(bigEndian ? kNetworkByteOrder : 0), 0};
    u32(sessionId);
    u32(transactionId);
    u32(packetId);
    u32(0);  // payload length, filled in by finish()
  }

  PduWriter& u8(uint8_t value) {
    bytes_.push_back(value);
    return *this;
  }
  PduWriter& u16(uint16_t value) {
    for (int i = 0; i < 2; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (big_ ? 8 - 8 * i : 8 * i)));
    return *this;
  }
  PduWriter& u32(uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (big_ ? 24 - 8 * i : 8 * i)));
    return *this;
  }
  // An OID without prefix compression.
  PduWriter& oid(const std::vector<uint32_t>& ids, bool include = false) {
    u8(static_cast<uint8_t>(ids.size())).u8(0).u8(include ? 1 : 0).u8(0);
    for (uint32_t id : ids) u32(id);
    return *this;
  }
  PduWriter& octets(const std::string& text) {
    u32(static_cast<uint32_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    while (bytes_.size() % 4) bytes_.push_back(0);
    return *this;
  }
  PduWriter& raw(const std::vector<uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }

  std::vector<uint8_t> finish() {
    std::vector<uint8_t> pdu = bytes_;
    const uint32_t length = static_cast<uint32_t>(pdu.size() - kHeaderSize);
    for (int i = 0; i < 4; ++i) pdu[16 + i] = static_cast<uint8_t>(length >> (big_ ? 24 - 8 * i : 8 * i));
    return pdu;
  }

private:
  bool big_;
  std::vector<uint8_t> bytes_;
};

inline std::vector<uint8_t> openPdu(bool big, const std::string& description) {
  return PduWriter(kOpen, big, 0, 0, 1).u8(5).u8(0).u8(0).u8(0).oid({}).octets(description).finish();
}

inline std::vector<uint8_t> registerPdu(bool big, uint32_t session, const std::vector<uint32_t>& subtree) {
  // timeout 0 (the agent's default), priority 127, no range.
  return PduWriter(kRegister, big, session, 0, 2).u8(0).u8(127).u8(0).u8(0).oid(subtree).finish();
}

// Reads 32-bit and 16-bit fields of a PDU in the byte order its header names.
class PduReader {
public:
  explicit PduReader(const std::vector<uint8_t>& pdu) : pdu_(pdu), big_(pdu.size() > 2 && (pdu[2] & kNetworkByteOrder)) {}
  uint32_t u32(size_t offset) const {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t{pdu_.at(offset + i)} << (big_ ? 24 - 8 * i : 8 * i);
    return value;
  }
  uint16_t u16(size_t offset) const {
    return static_cast<uint16_t>(big_ ? pdu_.at(offset) << 8 | pdu_.at(offset + 1)
                                      : pdu_.at(offset + 1) << 8 | pdu_.at(offset));
  }
  bool bigEndian() const { return big_; }

private:
  const std::vector<uint8_t>& pdu_;
  bool big_;
};

// A Response's res.error (after the 4-byte sysUpTime).
inline uint16_t responseError(const std::vector<uint8_t>& pdu) { return PduReader(pdu).u16(kHeaderSize + 4); }

// The answer to a Get of one object: the first search range's start OID as
// the binding's name (its include flag cleared) with an OCTET STRING value.
inline std::vector<uint8_t> answerGet(const std::vector<uint8_t>& get, const std::string& value) {
  const std::optional<Header> h = readHeader(get);
  const bool big = (h->flags & kNetworkByteOrder) != 0;
  const size_t oidStart = kHeaderSize;
  const size_t oidLength = 4 + 4 * size_t{get.at(oidStart)};
  std::vector<uint8_t> name(get.begin() + oidStart, get.begin() + static_cast<ptrdiff_t>(oidStart + oidLength));
  name[2] = 0;
  return PduWriter(kResponse, big, h->sessionId, h->transactionId, h->packetId)
      .u32(0)
      .u16(0)
      .u16(0)
      .u16(4)
      .u16(0)
      .raw(name)
      .octets(value)
      .finish();
}

}  // namespace kvx::agentx::test
