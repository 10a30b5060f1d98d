// Every read goes through Reader, which checks the bytes that remain before
// it touches any: a PDU whose counts or lengths promise more than it holds
// fails at that field, and the first failure is the one reported.
#include <cstring>
#include <string>

#include "agentx_pdu.h"
#include "kvx/platform/debug_output.h"

namespace kvx::snmp::agentx {

namespace {

// A cursor over borrowed bytes whose failure is sticky: after the first fault each read yields
// zero or an empty value, so callers can read several fields in a row and test ok() once.
class Reader {
public:
  Reader(const uint8_t* data, size_t length) : data_(data), remaining_(length) {}

  void setBigEndian(bool big) { big_ = big; }
  bool ok() const { return fault_ == nullptr; }
  const char* fault() const { return fault_; }
  size_t remaining() const { return remaining_; }
  void fail(const char* why) {
    // Keeps the earliest fault, since later reads fail only as a consequence. Zeroing remaining_
    // also ends loops that run until the payload is used up.
    if (!fault_) fault_ = why;
    remaining_ = 0;
  }

  uint8_t u8(const char* what) { return static_cast<uint8_t>(number(1, what)); }
  uint16_t u16(const char* what) { return static_cast<uint16_t>(number(2, what)); }
  uint32_t u32(const char* what) { return static_cast<uint32_t>(number(4, what)); }
  uint64_t u64(const char* what) {
    // Each word is already in the PDU's byte order, so only the order of the two words is left to
    // settle. Little-endian words 1 then 2 give 0x200000001.
    const uint64_t first = u32(what), second = u32(what);
    return big_ ? (first << 32 | second) : (second << 32 | first);
  }
  void skip(size_t bytes, const char* what) {
    // take() only checks the bound, so the cursor has to be moved here.
    if (take(bytes, what)) data_ += bytes, remaining_ -= bytes;
  }

  Oid oid(const char* what) {
    Oid oid;
    const uint8_t count = u8(what);
    const uint8_t prefix = u8(what);
    oid.include = u8(what) != 0;
    u8(what);
    if (!ok()) return oid;
    // Count excludes the prefix, so a compressed OID can expand to 133 sub-identifiers.
    if (count > kMaxSubIds) {
      fail("an OID of more than 128 sub-identifiers");
      return oid;
    }
    // Checks the whole list up front, so a count that promises too much fails before any
    // sub-identifier is stored.
    if (!take(static_cast<size_t>(count) * 4, what)) return oid;
    // A nonzero prefix stands for five leading sub-identifiers: prefix 4 with 1, 10 on the wire
    // becomes 1.3.6.1.4.1.10.
    if (prefix != 0) oid.ids = {1, 3, 6, 1, prefix};
    for (uint8_t i = 0; i < count; ++i) oid.ids.push_back(u32(what));
    return oid;
  }

  std::string octets(const char* what) {
    const uint32_t length = u32(what);
    if (!ok()) return {};
    // Rounds up to a multiple of 4: length 5 occupies 8 bytes, length 8 stays 8. The string keeps
    // just the unpadded length, and the padding's content is not looked at.
    const size_t padded = (static_cast<size_t>(length) + 3) & ~static_cast<size_t>(3);
    if (!take(padded, what)) return {};
    std::string bytes(reinterpret_cast<const char*>(data_), length);
    data_ += padded;
    remaining_ -= padded;
    return bytes;
  }

private:
  bool take(size_t bytes, const char* what) {
    if (!ok()) return false;
    if (bytes > remaining_) {
      fail(what);
      return false;
    }
    return true;
  }
  uint64_t number(size_t width, const char* what) {
    if (!take(width, what)) return 0;
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) {
      // Bytes 00 00 01 02 read as 258 in big-endian order, where the first is shifted by 24, and
      // as 0x02010000 in little-endian order, where it is not shifted.
      const size_t shift = big_ ? 8 * (width - 1 - i) : 8 * i;
      value |= static_cast<uint64_t>(data_[i]) << shift;
    }
    data_ += width;
    remaining_ -= width;
    return value;
  }

  // The next unread byte; it must advance by the same amount as remaining_, or the bound checks no
  // longer match the buffer.
  const uint8_t* data_;
  size_t remaining_;
  bool big_ = false;
  // Null means no failure. The text is not copied, so callers pass string literals.
  const char* fault_ = nullptr;
};

VarBind readVarBind(Reader& in) {
  VarBind binding;
  binding.type = in.u16("a varbind runs past the payload");
  // Two reserved bytes, consumed but not checked.
  in.u16("a varbind runs past the payload");
  binding.name = in.oid("a varbind name runs past the payload");
  if (!in.ok()) return binding;
  switch (binding.type) {
    case kInteger:
    case kCounter32:
    case kGauge32:
    case kTimeTicks:
      // Not sign-extended: an Integer of -1 is held as 4294967295.
      binding.number = in.u32("a varbind value runs past the payload");
      break;
    case kCounter64:
      binding.number = in.u64("a varbind value runs past the payload");
      break;
    case kIpAddress:
      binding.octets = in.octets("a varbind value runs past the payload");
      // An address travels as an octet string with its own length, so the size has to be checked
      // separately.
      if (in.ok() && binding.octets.size() != 4) in.fail("an IpAddress that is not 4 bytes");
      break;
    case kOctetString:
    case kOpaque:
      binding.octets = in.octets("a varbind value runs past the payload");
      break;
    case kObjectIdentifier:
      binding.oid = in.oid("a varbind value runs past the payload");
      break;
    case kNull:
    case kNoSuchObject:
    case kNoSuchInstance:
    case kEndOfMibView:
      break;
    // The type determines the size of the value, so after an unknown one the start of the next
    // varbind can't be found.
    default:
      in.fail("a varbind of unknown type");
  }
  return binding;
}

void readRegistration(Reader& in, Pdu& pdu) {
  const uint8_t timeout = in.u8("a registration runs past the payload");
  // The byte is present in both PDU types, so it is read either way; for Unregister it is
  // discarded and the field keeps its default.
  if (pdu.type == kRegister) pdu.timeout = timeout;
  pdu.priority = in.u8("a registration runs past the payload");
  pdu.rangeSubId = in.u8("a registration runs past the payload");
  in.u8("a registration runs past the payload");
  pdu.subtree = in.oid("a registration subtree runs past the payload");
  // The bound is on the wire only when rangeSubId is nonzero; reading it otherwise would run into
  // whatever follows.
  if (pdu.rangeSubId != 0) pdu.upperBound = in.u32("a registration bound runs past the payload");
}

void readPayload(Reader& in, Pdu& pdu) {
  switch (pdu.type) {
    case kOpen:
      pdu.timeout = in.u8("an Open runs past the payload");
      in.skip(3, "an Open runs past the payload");
      pdu.id = in.oid("an Open id runs past the payload");
      pdu.description = in.octets("an Open description runs past the payload");
      break;
    case kClose:
      pdu.reason = in.u8("a Close runs past the payload");
      in.skip(3, "a Close runs past the payload");
      break;
    case kRegister:
    case kUnregister:
      readRegistration(in, pdu);
      break;
    case kGetBulk:
      pdu.nonRepeaters = in.u16("a GetBulk runs past the payload");
      pdu.maxRepetitions = in.u16("a GetBulk runs past the payload");
      [[fallthrough]];
    case kGet:
    case kGetNext:
      // No count precedes the ranges: they fill the rest of the payload. A range that fails midway
      // is still appended, but decode() then discards the whole PDU.
      while (in.ok() && in.remaining() > 0) {
        SearchRange range;
        range.start = in.oid("a search range runs past the payload");
        range.end = in.oid("a search range runs past the payload");
        // The flag has no meaning on an end; clearing it matches what the encoder writes.
        range.end.include = false;
        pdu.ranges.push_back(std::move(range));
      }
      break;
    case kResponse:
      pdu.sysUpTime = in.u32("a Response runs past the payload");
      pdu.error = in.u16("a Response runs past the payload");
      pdu.index = in.u16("a Response runs past the payload");
      [[fallthrough]];
    case kTestSet:
    case kNotify:
      while (in.ok() && in.remaining() > 0) pdu.varbinds.push_back(readVarBind(in));
      break;
    case kCommitSet:
    case kUndoSet:
    case kCleanupSet:
    case kPing:
      break;
    // Consuming the rest keeps decode() from rejecting these types for leftover bytes.
    default:
      // Nothing the runtime reads: the header is all it needs.
      in.skip(in.remaining(), "");
  }
}

std::optional<Pdu> drop(const char* why) {
  kvx::platform::debugOutput(std::string("kvx_SnmpSubAgent::decode - ") + why + ", PDU dropped.\n");
  return std::nullopt;
}

}  // namespace

std::optional<Pdu> decode(const uint8_t* data, size_t length) {
  // With 20 bytes guaranteed, none of the header reads below can fail: four single bytes and four
  // 32-bit fields.
  if (!data || length < kHeaderSize) return drop("shorter than the AgentX header");
  Pdu pdu;
  Reader in(data, length);
  if (in.u8("") != kVersion) return drop("not AgentX version 1");
  pdu.type = in.u8("");
  pdu.flags = in.u8("");
  in.u8("");
  // Must come before the first multi-byte field; the single bytes read so far do not depend on the
  // order.
  in.setBigEndian(pdu.bigEndian());
  pdu.sessionId = in.u32("");
  pdu.transactionId = in.u32("");
  pdu.packetId = in.u32("");
  const uint32_t payloadLength = in.u32("");
  // Exactly the header has been consumed here, so a 28-byte message must announce 8.
  if (payloadLength != in.remaining()) return drop("payload_length does not match the message");
  // The context counts as part of the payload and precedes the fields of the type.
  if (pdu.hasContext()) pdu.context = in.octets("the context runs past the payload");
  readPayload(in, pdu);
  // Tested before the leftover check, because a fault sets the remaining count to zero and would
  // pass it.
  if (!in.ok()) return drop(in.fault());
  // Catches payload that the type has no field for, such as 4 bytes after a Ping without context.
  if (in.remaining() != 0) return drop("bytes left over after the PDU");
  return pdu;
}

}  // namespace kvx::snmp::agentx
