// The encoder works in two passes over the message: the first sizes every
// element from the inside out, the second writes tags, length fields and
// contents in document order into one block of exactly the total size.
#include <bit>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "ber_codec.h"
#include "ber_failure.h"
#include "ber_length.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/status_exception.h"
#include "kvx/snmp/status.h"

namespace kvx::snmp::ber {

namespace {

// --- sizes ------------------------------------------------------------------

size_t integerContentSize(int32_t value) {
  if (value >= -128 && value <= 127) return 1;
  if (value >= -32768 && value <= 32767) return 2;
  if (value >= -8388608 && value <= 8388607) return 3;
  return 4;
}

size_t unsignedContentSize(uint32_t value) {
  if (value <= 0x7F) return 1;
  if (value <= 0x7FFF) return 2;
  if (value <= 0x7FFFFF) return 3;
  if (value <= 0x7FFFFFFF) return 4;
  return 5;
}

size_t base128Size(uint64_t value) {
  if (value < 0x80) return 1;  // most sub-identifiers
  return (static_cast<size_t>(std::bit_width(value)) + 6) / 7;
}

// The first two arcs travel as one value, first * 40 + second. An OID of a
// single arc is written as if its second arc were 0, and the empty OID has
// empty content; the library never builds either for the wire.
//
// That value reads back unambiguously only for a first arc of 0, 1 or 2,
// and a second arc below 40 under the first two: anything else would be
// decoded as other arcs than were meant, so it is refused.
uint64_t firstSubIdentifier(const kvx_SnmpOID& oid) {
  const uint32_t* ids = oid.subIDs();
  const uint32_t second = oid.countSubIDs() > 1 ? ids[1] : 0;
  if (ids[0] > 2 || (ids[0] < 2 && second >= 40)) fail("Invalid Object id\n");
  return static_cast<uint64_t>(ids[0]) * 40 + second;
}

// True when every sub-identifier after the first two is below 0x80 and so
// takes one byte, as in nearly every OID on the wire.
bool restIsSingleBytes(const uint32_t* ids, int count) {
  uint32_t seen = 0;
  for (int i = 2; i < count; ++i) seen |= ids[i];
  return seen < 0x80;
}

size_t oidContentSize(const kvx_SnmpOID& oid) {
  int count = oid.countSubIDs();
  if (count == 0) return 0;
  size_t size = base128Size(firstSubIdentifier(oid));
  const uint32_t* ids = oid.subIDs();
  if (restIsSingleBytes(ids, count)) return count > 2 ? size + static_cast<size_t>(count - 2) : size;
  for (int i = 2; i < count; ++i) size += base128Size(ids[i]);
  return size;
}

// The value kinds by type code, checked against the object's class so that a
// foreign kvx_SnmpVar with a borrowed type code cannot be misread.
const kvx_SnmpInt32* asInteger(const kvx_SnmpVar& value) { return dynamic_cast<const kvx_SnmpInt32*>(&value); }

size_t valueContentSize(const kvx_SnmpVar& value) {
  switch (value.getType()) {
    case kTypeInteger:
      if (auto* integer = asInteger(value)) return integerContentSize(integer->getValue());
      break;
    case kTypeCounter:
    case kTypeGauge:
    case kTypeTimeTicks:
      if (auto* integer = asInteger(value)) return unsignedContentSize(static_cast<uint32_t>(integer->getValue()));
      break;
    case kTypeOctetString:
      if (auto* octets = dynamic_cast<const kvx_SnmpOctStr*>(&value)) return octets->getLength();
      break;
    case kTypeNull:
      return 0;
    case kTypeObjectId:
      if (auto* oid = dynamic_cast<const kvx_SnmpOID*>(&value)) return oidContentSize(*oid);
      break;
    case kTypeIpAddress:
      if (dynamic_cast<const kvx_SnmpIP*>(&value)) return 4;
      break;
  }
  fail("Invalid VarBind data type\n");
}

struct BindingSize {
  size_t oidContent;
  size_t valueContent;
  size_t content;  // of the binding SEQUENCE
};

BindingSize bindingSize(const kvx_SnmpVarBind& binding) {
  if (!binding.getOID() || !binding.getVar()) fail("Incomplete VarBind\n");
  BindingSize size;
  size.oidContent = oidContentSize(*binding.getOID());
  size.valueContent = valueContentSize(*binding.getVar());
  size.content = elementSize(size.oidContent) + elementSize(size.valueContent);
  return size;
}

// The sizes of every binding, worked out once in the first pass and used
// again while writing. Requests are short, so they normally fit inline.
class BindingSizes {
public:
  explicit BindingSizes(const kvx_SnmpPDU& pdu) {
    const kvx_VarBindList* list = pdu.getList();
    if (!list) return;
    count_ = static_cast<size_t>(list->getCount());
    if (count_ > kLocal) spill_.resize(count_);
    size_t i = 0;
    list->forEach([&](kvx_SnmpVarBind* binding) {
      BindingSize size = bindingSize(*binding);
      at(i++) = size;
      total_ += elementSize(size.content);
    });
  }
  const BindingSize& operator[](size_t i) const { return count_ > kLocal ? spill_[i] : local_[i]; }
  // The content length of the bindings SEQUENCE.
  size_t total() const { return total_; }

private:
  static constexpr size_t kLocal = 32;
  BindingSize& at(size_t i) { return count_ > kLocal ? spill_[i] : local_[i]; }

  BindingSize local_[kLocal];
  std::vector<BindingSize> spill_;
  size_t count_ = 0;
  size_t total_ = 0;
};

const kvx_SnmpOID kEmptyOid;
const kvx_SnmpIP kNoAddress;
const kvx_SnmpTimeTicks kNoTime;

// A trap without an enterprise, address or time stamp is written with the
// empty OID, 0.0.0.0 and 0.
const kvx_SnmpOID& enterpriseOf(const kvx_SnmpTrapPDU& trap) {
  return trap.getEnterprise() ? *trap.getEnterprise() : kEmptyOid;
}
const kvx_SnmpIP& addressOf(const kvx_SnmpTrapPDU& trap) { return trap.ipAddress() ? *trap.ipAddress() : kNoAddress; }
const kvx_SnmpTimeTicks& timeOf(const kvx_SnmpTrapPDU& trap) { return trap.timeTicks() ? *trap.timeTicks() : kNoTime; }

size_t pduContentSize(const kvx_SnmpPDU& pdu, size_t bindingsContent) {
  size_t size = elementSize(bindingsContent);
  if (pdu.getType() == kPduTrap) {
    auto& trap = static_cast<const kvx_SnmpTrapPDU&>(pdu);
    size += elementSize(oidContentSize(enterpriseOf(trap))) + elementSize(4) +
            elementSize(integerContentSize(trap.getGenericTrap())) +
            elementSize(integerContentSize(trap.getSpecificTrap())) +
            elementSize(unsignedContentSize(timeOf(trap).getValue()));
  } else {
    auto& request = static_cast<const kvx_SnmpRRPDU&>(pdu);
    size += elementSize(integerContentSize(static_cast<int32_t>(request.getRRID()))) +
            elementSize(integerContentSize(static_cast<int32_t>(request.getErrStat()))) +
            elementSize(integerContentSize(static_cast<int32_t>(request.getErrIdx())));
  }
  return size;
}

bool isEncodablePdu(const kvx_SnmpPDU* pdu) {
  if (!pdu) return false;
  switch (pdu->getType()) {
    case kPduGetRequest:
    case kPduGetNextRequest:
    case kPduGetResponse:
    case kPduSetRequest:
      return dynamic_cast<const kvx_SnmpRRPDU*>(pdu) != nullptr;
    case kPduTrap:
      return dynamic_cast<const kvx_SnmpTrapPDU*>(pdu) != nullptr;
    default:
      return false;
  }
}

// --- writing --------------------------------------------------------------------

class Writer {
public:
  explicit Writer(unsigned char* out) : out_(out) {}

  void header(unsigned char tag, size_t contentLength) {
    *out_++ = tag;
    out_ = writeLength(out_, contentLength);
  }

  void integer(int32_t value) { bigEndian(kTypeInteger, static_cast<uint32_t>(value), integerContentSize(value)); }

  void unsignedValue(unsigned char tag, uint32_t value) {
    // The fifth byte, when there is one, is the leading 0x00.
    bigEndian(tag, value, unsignedContentSize(value));
  }

  void bytes(unsigned char tag, const unsigned char* data, size_t length) {
    header(tag, length);
    if (length) std::memcpy(out_, data, length);
    out_ += length;
  }

  void objectId(const kvx_SnmpOID& oid) { objectId(oid, oidContentSize(oid)); }

  void objectId(const kvx_SnmpOID& oid, size_t contentSize) {
    header(kTypeObjectId, contentSize);
    int count = oid.countSubIDs();
    if (count == 0) return;
    unsigned char* start = out_;
    base128(firstSubIdentifier(oid));
    const uint32_t* ids = oid.subIDs();
    if (count > 2 && static_cast<size_t>(out_ - start) + static_cast<size_t>(count - 2) == contentSize) {
      // A byte for each of the rest: they are all below 0x80.
      for (int i = 2; i < count; ++i) *out_++ = static_cast<unsigned char>(ids[i]);
      return;
    }
    for (int i = 2; i < count; ++i) base128(ids[i]);
  }

  void address(const kvx_SnmpIP& address) { bytes(kTypeIpAddress, address.octets(), 4); }

  void value(const kvx_SnmpVar& value, size_t contentSize) {
    unsigned char type = value.getType();
    switch (type) {
      case kTypeInteger:
        integer(static_cast<const kvx_SnmpInt32&>(value).getValue());
        break;
      case kTypeCounter:
      case kTypeGauge:
      case kTypeTimeTicks:
        unsignedValue(type, static_cast<uint32_t>(static_cast<const kvx_SnmpInt32&>(value).getValue()));
        break;
      case kTypeOctetString: {
        auto& octets = static_cast<const kvx_SnmpOctStr&>(value);
        bytes(type, octets.data(), octets.getLength());
        break;
      }
      case kTypeNull:
        header(type, 0);
        break;
      case kTypeObjectId:
        objectId(static_cast<const kvx_SnmpOID&>(value), contentSize);
        break;
      case kTypeIpAddress:
        address(static_cast<const kvx_SnmpIP&>(value));
        break;
    }
  }

  unsigned char* position() const { return out_; }

private:
  void bigEndian(unsigned char tag, uint32_t value, size_t size) {
    header(tag, size);
    for (size_t i = size; i-- > 0;) *out_++ = i >= 4 ? 0 : static_cast<unsigned char>(value >> (8 * i));
  }

  void base128(uint64_t value) {
    size_t size = base128Size(value);
    for (size_t i = size; i-- > 1;) *out_++ = static_cast<unsigned char>(0x80 | ((value >> (7 * i)) & 0x7F));
    *out_++ = static_cast<unsigned char>(value & 0x7F);
  }

  unsigned char* out_;
};

void writeBindings(Writer& writer, const kvx_SnmpPDU& pdu, const BindingSizes& sizes) {
  writer.header(kSequence, sizes.total());
  const kvx_VarBindList* list = pdu.getList();
  if (!list) return;
  size_t i = 0;
  list->forEach([&](kvx_SnmpVarBind* binding) {
    const BindingSize& size = sizes[i++];
    writer.header(kSequence, size.content);
    writer.objectId(*binding->getOID(), size.oidContent);
    writer.value(*binding->getVar(), size.valueContent);
  });
}

}  // namespace

unsigned char* encodeMessage(const kvx_SnmpMsg& message, int* length) {
  *length = 0;
  if (message.getVersion() != 0) return nullptr;
  const kvx_SnmpPDU* pdu = message.getPDU();
  if (!isEncodablePdu(pdu)) fail("Invalid PDU type\n");

  // The community's bytes, read in place when the context is the usual one.
  int communityLength = 0;
  const unsigned char* community;
  std::unique_ptr<unsigned char[]> communityCopy;
  if (auto* known = dynamic_cast<const kvx_SnmpCommunityContext*>(message.getContext())) {
    community = known->data();
    communityLength = known->getLength();
  } else {
    communityCopy.reset(message.getContext()->getValue(&communityLength));
    community = communityCopy.get();
  }

  BindingSizes bindings(*pdu);
  size_t pduContent = pduContentSize(*pdu, bindings.total());
  size_t messageContent = elementSize(1) + elementSize(static_cast<size_t>(communityLength)) + elementSize(pduContent);
  size_t total = elementSize(messageContent);

  unsigned char* out = new unsigned char[total];
  Writer writer(out);
  writer.header(kSequence, messageContent);
  writer.integer(0);
  writer.bytes(kTypeOctetString, community, static_cast<size_t>(communityLength));
  if (pdu->getType() == kPduTrap) {
    auto& trap = static_cast<const kvx_SnmpTrapPDU&>(*pdu);
    writer.header(kPduTrapWire, pduContent);
    writer.objectId(enterpriseOf(trap));
    writer.address(addressOf(trap));
    writer.integer(trap.getGenericTrap());
    writer.integer(trap.getSpecificTrap());
    writer.unsignedValue(kTypeTimeTicks, timeOf(trap).getValue());
  } else {
    auto& request = static_cast<const kvx_SnmpRRPDU&>(*pdu);
    writer.header(pdu->getType(), pduContent);
    writer.integer(static_cast<int32_t>(request.getRRID()));
    writer.integer(static_cast<int32_t>(request.getErrStat()));
    writer.integer(static_cast<int32_t>(request.getErrIdx()));
  }
  writeBindings(writer, *pdu, bindings);
  *length = static_cast<int>(writer.position() - out);
  return out;
}

}  // namespace kvx::snmp::ber
