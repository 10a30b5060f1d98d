// AgentX version 1 PDUs (RFC 2741) as the sub-agent runtime exchanges them
// with the master agent, and their codec.
//
// Internal to the library: the runtime encodes what it sends (Open, Close,
// Register, Unregister, Response) and decodes what the master sends (the
// requests, Ping, Close and the Responses to its own PDUs). The codec knows
// every PDU of those kinds in both directions, so tests and the fuzzer can
// play either side.
//
// Wire form: the 20-byte header (version 1, type, flags, reserved,
// sessionID, transactionID, packetID, payload_length), then the payload.
// Multi-byte fields are big-endian when the header's flags carry 0x10 and
// little-endian otherwise. With flag 0x08 the payload starts with the
// context as an octet string; the codec writes and reads it for any PDU
// type that carries the flag (the runtime sets it on Register, Unregister
// and Response only). OIDs of five or more sub-identifiers starting
// 1.3.6.1.x with 0 < x < 256 travel in the compressed form (prefix x).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvx::snmp::agentx {

enum PduType : uint8_t {
  kOpen = 1,
  kClose = 2,
  kRegister = 3,
  kUnregister = 4,
  kGet = 5,
  kGetNext = 6,
  kGetBulk = 7,
  kTestSet = 8,
  kCommitSet = 9,
  kUndoSet = 10,
  kCleanupSet = 11,
  kNotify = 12,
  kPing = 13,
  kIndexAllocate = 14,
  kIndexDeallocate = 15,
  kAddAgentCaps = 16,
  kRemoveAgentCaps = 17,
  kResponse = 18,
};

inline constexpr uint8_t kVersion = 1;
inline constexpr uint8_t kFlagNonDefaultContext = 0x08;
inline constexpr uint8_t kFlagNetworkByteOrder = 0x10;
inline constexpr size_t kHeaderSize = 20;
// RFC 2741 allows at most 128 sub-identifiers in an OID.
inline constexpr size_t kMaxSubIds = 128;

// Close reasons.
inline constexpr uint8_t kReasonShutdown = 5;

enum VarBindType : uint16_t {
  kInteger = 2,
  kOctetString = 4,
  kNull = 5,
  kObjectIdentifier = 6,
  kIpAddress = 64,
  kCounter32 = 65,
  kGauge32 = 66,
  kTimeTicks = 67,
  kOpaque = 68,
  kCounter64 = 70,
  kNoSuchObject = 128,
  kNoSuchInstance = 129,
  kEndOfMibView = 130,
};

struct Oid {
  std::vector<uint32_t> ids;
  bool include = false;
  friend bool operator==(const Oid&, const Oid&) = default;
};

struct VarBind {
  uint16_t type = kNull;
  Oid name;
  // Integer (two's complement in 32 bits), Counter32, Gauge32, TimeTicks,
  // Counter64.
  uint64_t number = 0;
  // OctetString, IpAddress (4 bytes), Opaque.
  std::string octets;
  // ObjectIdentifier.
  Oid oid;
  friend bool operator==(const VarBind&, const VarBind&) = default;
};

struct SearchRange {
  Oid start;  // its include flag marks an inclusive range
  Oid end;    // empty: no end
  friend bool operator==(const SearchRange&, const SearchRange&) = default;
};

// One PDU; the fields that its type does not carry stay at their defaults.
struct Pdu {
  uint8_t type = 0;
  uint8_t flags = 0;
  uint32_t sessionId = 0;
  uint32_t transactionId = 0;
  uint32_t packetId = 0;
  std::string context;  // with kFlagNonDefaultContext

  uint8_t timeout = 0;      // Open, Register
  Oid id;                   // Open
  std::string description;  // Open
  uint8_t reason = 0;       // Close
  uint8_t priority = 0;     // Register, Unregister
  uint8_t rangeSubId = 0;   // Register, Unregister
  Oid subtree;              // Register, Unregister
  uint32_t upperBound = 0;  // Register, Unregister, when rangeSubId != 0
  uint16_t nonRepeaters = 0;    // GetBulk
  uint16_t maxRepetitions = 0;  // GetBulk
  std::vector<SearchRange> ranges;  // Get, GetNext, GetBulk
  uint32_t sysUpTime = 0;  // Response
  uint16_t error = 0;      // Response
  uint16_t index = 0;      // Response
  std::vector<VarBind> varbinds;  // TestSet, Response, Notify

  bool bigEndian() const { return (flags & kFlagNetworkByteOrder) != 0; }
  bool hasContext() const { return (flags & kFlagNonDefaultContext) != 0; }
  friend bool operator==(const Pdu&, const Pdu&) = default;
};

// Writes pdu into out and returns its length, or 0 when it does not fit in
// capacity bytes or holds what the wire cannot carry (an OID of more than
// 128 sub-identifiers, an IpAddress not of 4 bytes, a varbind type AgentX
// does not know, a PDU type whose layout the codec does not write).
[[nodiscard]] size_t encode(const Pdu& pdu, uint8_t* out, size_t capacity);

// Reads exactly `length` bytes as one PDU. Anything that does not add up
// (a header that is short or not version 1, a payload_length other than
// what follows the header, a count or length that runs past the payload,
// an OID of more than 128 sub-identifiers, an unknown varbind type, bytes
// left over after the PDU's last field) writes one debug line naming the
// fault and gives nullopt; nothing is ever read past data + length. PDU
// types whose payload the runtime never reads (Notify, the index and agent
// capability PDUs, unknown types) decode to their header alone.
[[nodiscard]] std::optional<Pdu> decode(const uint8_t* data, size_t length);

}  // namespace kvx::snmp::agentx
