/*
 * Serialises a Pdu into a buffer the caller owns. encode() writes the header with a zero payload
 * length, then the optional context and the fields chosen by the PDU type, and finally patches in
 * the real length. The helpers share one Writer, which holds the position, the byte order and a
 * failure state that is not reset, so the result is judged once at the end. On failure the
 * returned length is 0, though the buffer may already hold part of the PDU.
 */
#include <cstring>

#include "agentx_pdu.h"

namespace kvx::snmp::agentx {

namespace {

// Appends fields in the PDU's byte order; once anything does not fit or
// can't be written, it stops writing and stays failed.
class Writer {
public:
  Writer(uint8_t* out, size_t capacity, bool bigEndian) : out_(out), capacity_(capacity), big_(bigEndian) {}

  bool ok() const { return ok_; }
  size_t size() const { return size_; }
  void fail() { ok_ = false; }

  void u8(uint8_t value) {
    if (room(1)) out_[size_++] = value;
  }
  void u16(uint16_t value) { number(value, 2); }
  void u32(uint32_t value) { number(value, 4); }
  void u64(uint64_t value) {
    // The high word first in network order, the low word first otherwise.
    const uint32_t high = static_cast<uint32_t>(value >> 32), low = static_cast<uint32_t>(value);
    u32(big_ ? high : low);
    u32(big_ ? low : high);
  }

  void oid(const Oid& oid) {
    const std::vector<uint32_t>& ids = oid.ids;
    size_t skip = 0;
    uint8_t prefix = 0;
    // 1.3.6.1.4.1.10 goes out as prefix 4 and the two sub-identifiers 1 and 10, 12 bytes in place
    // of 32. A fifth value of 0 must go in full, because prefix 0 means no prefix, and one above
    // 255 would not fit the byte.
    if (ids.size() >= 5 && ids[0] == 1 && ids[1] == 3 && ids[2] == 6 && ids[3] == 1 && ids[4] > 0 && ids[4] < 256) {
      prefix = static_cast<uint8_t>(ids[4]);
      skip = 5;
    }
    // The limit applies to what is left after the prefix. It has to precede the cast below, which
    // would silently cut a larger count to 8 bits.
    if (ids.size() - skip > kMaxSubIds) return fail();
    u8(static_cast<uint8_t>(ids.size() - skip));
    u8(prefix);
    u8(oid.include ? 1 : 0);
    u8(0);
    for (size_t i = skip; i < ids.size(); ++i) u32(ids[i]);
  }

  void octets(const std::string& bytes) {
    if (bytes.size() > UINT32_MAX) return fail();
    u32(static_cast<uint32_t>(bytes.size()));
    if (!room(bytes.size())) return;
    std::memcpy(out_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
    while (size_ % 4 != 0) u8(0);
  }

  // Writes value at an earlier position (the header's payload_length).
  void patch32(size_t at, uint32_t value) {
    // Does no room check, so the four bytes must already have been written.
    for (size_t i = 0; i < 4; ++i) out_[at + i] = byteOf(value, 4, i);
  }

private:
  bool room(size_t bytes) {
    // size_ never exceeds capacity_, so the subtraction can't wrap, whereas adding bytes to size_
    // could. The failure is kept so that a smaller field can't be written after one that was left
    // out.
    if (!ok_ || bytes > capacity_ - size_) ok_ = false;
    return ok_;
  }
  uint8_t byteOf(uint64_t value, size_t width, size_t i) const {
    // For a 4-byte value, i = 0 takes the top byte in big-endian order (shift 24) and the lowest
    // otherwise (shift 0).
    const size_t shift = big_ ? 8 * (width - 1 - i) : 8 * i;
    return static_cast<uint8_t>(value >> shift);
  }
  void number(uint64_t value, size_t width) {
    if (!room(width)) return;
    for (size_t i = 0; i < width; ++i) out_[size_++] = byteOf(value, width, i);
  }

  uint8_t* out_;
  size_t capacity_;
  size_t size_ = 0;
  bool big_;
  bool ok_ = true;
};

void writeVarBind(Writer& out, const VarBind& binding) {
  out.u16(binding.type);
  out.u16(0);
  out.oid(binding.name);
  switch (binding.type) {
    case kInteger:
    case kCounter32:
    case kGauge32:
    case kTimeTicks:
      // Only the low 32 bits travel, so -1 goes out as 0xFFFFFFFF whether or not the caller
      // sign-extended it to 64 bits.
      out.u32(static_cast<uint32_t>(binding.number));
      break;
    case kCounter64:
      out.u64(binding.number);
      break;
    case kIpAddress:
      if (binding.octets.size() != 4) return out.fail();
      out.octets(binding.octets);
      break;
    case kOctetString:
    case kOpaque:
      out.octets(binding.octets);
      break;
    case kObjectIdentifier:
      out.oid(binding.oid);
      break;
    case kNull:
    case kNoSuchObject:
    case kNoSuchInstance:
    case kEndOfMibView:
      break;
    // Type and name are already in the buffer by now; the failure makes encode() return 0, so they
    // are not reported as a PDU.
    default:
      out.fail();
  }
}

void writeRegistration(Writer& out, const Pdu& pdu) {
  // Unregister keeps the timeout's place reserved.
  out.u8(pdu.type == kRegister ? pdu.timeout : 0);
  out.u8(pdu.priority);
  out.u8(pdu.rangeSubId);
  out.u8(0);
  out.oid(pdu.subtree);
  // Must mirror the decoder's condition, or the reader would take the bound for leftover bytes or
  // miss it.
  if (pdu.rangeSubId != 0) out.u32(pdu.upperBound);
}

void writePayload(Writer& out, const Pdu& pdu) {
  switch (pdu.type) {
    case kOpen:
      out.u8(pdu.timeout);
      out.u8(0);
      out.u8(0);
      out.u8(0);
      out.oid(pdu.id);
      out.octets(pdu.description);
      break;
    case kClose:
      out.u8(pdu.reason);
      out.u8(0);
      out.u8(0);
      out.u8(0);
      break;
    case kRegister:
    case kUnregister:
      writeRegistration(out, pdu);
      break;
    case kGetBulk:
      out.u16(pdu.nonRepeaters);
      out.u16(pdu.maxRepetitions);
      [[fallthrough]];
    case kGet:
    case kGetNext:
      for (const SearchRange& range : pdu.ranges) {
        out.oid(range.start);
        // The PDU is const, so the flag is cleared on a copy.
        Oid end = range.end;
        end.include = false;
        out.oid(end);
      }
      break;
    case kResponse:
      out.u32(pdu.sysUpTime);
      out.u16(pdu.error);
      out.u16(pdu.index);
      [[fallthrough]];
    case kTestSet:
    case kNotify:
      for (const VarBind& binding : pdu.varbinds) writeVarBind(out, binding);
      break;
    case kCommitSet:
    case kUndoSet:
    case kCleanupSet:
    case kPing:
      break;
    // Without a known layout the type is refused instead of being sent as a bare header.
    default:
      out.fail();
  }
}

}  // namespace

size_t encode(const Pdu& pdu, uint8_t* out, size_t capacity) {
  if (!out) return 0;
  Writer writer(out, capacity, pdu.bigEndian());
  writer.u8(kVersion);
  writer.u8(pdu.type);
  writer.u8(pdu.flags);
  writer.u8(0);
  writer.u32(pdu.sessionId);
  writer.u32(pdu.transactionId);
  writer.u32(pdu.packetId);
  writer.u32(0);  // payload_length, patched below
  if (pdu.hasContext()) writer.octets(pdu.context);
  writePayload(writer, pdu);
  // Has to come before the patch: in a buffer shorter than the header, bytes 16 to 19 may lie
  // outside it.
  if (!writer.ok()) return 0;
  // Offset 16 follows four single bytes and three 32-bit fields. The length leaves out the header,
  // so 28 bytes written give 8.
  writer.patch32(16, static_cast<uint32_t>(writer.size() - kHeaderSize));
  return writer.size();
}

}  // namespace kvx::snmp::agentx
