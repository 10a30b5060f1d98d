// The decoder runs in two steps. Flattening walks the datagram once and
// records each element (tag, header size, content length and where its
// content lies), entering SEQUENCEs and PDUs instead of stepping over them;
// an unknown tag or a length that runs past the end stops it. Consuming
// then takes the elements in the order of the message grammar, checks each
// tag and converts primitive contents. So a datagram with an unknown tag
// anywhere fails on that tag before any check of the grammar.
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "ber_codec.h"
#include "ber_failure.h"
#include "oid_storage.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/status_exception.h"
#include "kvx/snmp/status.h"

namespace kvx::snmp::ber {

namespace {

struct Element {
  unsigned char tag;
  size_t headerSize;
  uint64_t length;
  const unsigned char* content;  // primitives only
};

// The flat element list. Datagrams are small, so the elements of a whole
// datagram normally fit in the list itself; a larger one spills to the heap.
class ElementList {
public:
  ElementList() = default;
  ElementList(const ElementList&) = delete;
  ElementList& operator=(const ElementList&) = delete;

  void push_back(const Element& element) {
    if (size_ < kLocal) {
      local_[size_] = element;
    } else {
      if (spill_.empty()) spill_.assign(local_, local_ + kLocal);
      spill_.push_back(element);
    }
    ++size_;
  }
  size_t size() const { return size_; }
  const Element& operator[](size_t i) const { return size_ <= kLocal ? local_[i] : spill_[i]; }

private:
  static constexpr size_t kLocal = 96;
  Element local_[kLocal];
  std::vector<Element> spill_;
  size_t size_ = 0;
};

bool isConstructed(unsigned char tag) { return tag == kSequence || (tag >= kPduGetRequest && tag <= kPduTrapWire); }

bool isValueType(unsigned char tag) {
  switch (tag) {
    case kTypeInteger:
    case kTypeOctetString:
    case kTypeNull:
    case kTypeObjectId:
    case kTypeIpAddress:
    case kTypeCounter:
    case kTypeGauge:
    case kTypeTimeTicks:
      return true;
    default:
      return false;
  }
}

// --- flattening -------------------------------------------------------------

void flatten(const unsigned char* data, size_t size, ElementList& elements) {
  size_t offset = 0;
  while (offset < size) {
    Element element{};
    element.tag = data[offset];
    bool constructed = isConstructed(element.tag);
    if (!constructed && !isValueType(element.tag)) fail("Error Not a valid Snmp Type\n");
    size_t remaining = size - offset - 1;
    if (remaining < 1) fail("Illegal packet length\n");
    unsigned char first = data[offset + 1];
    if (first < 0x80) {
      element.length = first;
      element.headerSize = 2;
    } else {
      // The long form: 0x80 + n, then n bytes big-endian. n = 0 is the
      // indefinite form, which SNMP does not use.
      size_t count = first & 0x7F;
      if (count == 0 || count > remaining - 1) fail("Illegal packet length\n");
      uint64_t length = 0;
      for (size_t i = 0; i < count; ++i) {
        unsigned char byte = data[offset + 2 + i];
        length = length > (UINT64_MAX >> 8) ? UINT64_MAX : (length << 8) | byte;
      }
      element.length = length;
      element.headerSize = 2 + count;
    }
    offset += element.headerSize;
    if (!constructed) {
      if (element.length > size - offset) fail("Illegal packet length\n");
      element.content = data + offset;
      offset += static_cast<size_t>(element.length);
    }
    elements.push_back(element);
  }
}

// --- primitive contents ---------------------------------------------------------

int32_t readInteger(const Element& element) {
  if (element.length == 0) return 0;
  uint32_t value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(element.content[0])));
  for (size_t i = 1; i < element.length; ++i) value = (value << 8) | element.content[i];
  return static_cast<int32_t>(value);
}

uint32_t readUnsigned(const Element& element) {
  uint32_t value = 0;
  for (size_t i = 0; i < element.length; ++i) value = (value << 8) | element.content[i];
  return value;
}

// True when no byte has its top bit set: every sub-identifier is then a
// single byte.
bool allSingleBytes(const unsigned char* bytes, size_t length) {
  unsigned char seen = 0;
  for (size_t i = 0; i < length; ++i) seen |= bytes[i];
  return seen < 0x80;
}

// The first value carries the first two arcs.
void splitFirst(uint64_t value, uint32_t* ids) {
  if (value < 40) {
    ids[0] = 0, ids[1] = static_cast<uint32_t>(value);
  } else if (value < 80) {
    ids[0] = 1, ids[1] = static_cast<uint32_t>(value - 40);
  } else {
    ids[0] = 2, ids[1] = static_cast<uint32_t>(value - 80);
  }
}

// Base-128 sub-identifiers; the first value carries the first two arcs. A
// value wider than 32 bits keeps its low 32 bits, and a last group left
// open by the content's end counts as complete. Decoded in place: there is
// at most one value per byte, plus one for the split first value.
kvx_SnmpOID* readOid(const Element& element) {
  auto oid = std::make_unique<kvx_SnmpOID>();
  if (element.length == 0) return oid.release();
  const unsigned char* bytes = element.content;
  size_t length = static_cast<size_t>(element.length);
  uint32_t* ids = OidStorage::reserve(*oid, length + 1);
  int count = 0;
  if (allSingleBytes(bytes, length)) {
    // The usual case: one byte per sub-identifier.
    splitFirst(bytes[0], ids);
    for (size_t i = 1; i < length; ++i) ids[i + 1] = bytes[i];
    count = static_cast<int>(length + 1);
  } else {
    uint64_t value = 0;
    bool open = false;
    for (size_t i = 0; i < length; ++i) {
      unsigned char byte = bytes[i];
      value = (value << 7) | (byte & 0x7F);
      open = true;
      if (byte & 0x80) continue;
      if (count == 0) {
        splitFirst(value, ids);
        count = 2;
      } else {
        ids[count++] = static_cast<uint32_t>(value);
      }
      value = 0;
      open = false;
    }
    if (open) {
      if (count == 0) {
        splitFirst(value, ids);
        count = 2;
      } else {
        ids[count++] = static_cast<uint32_t>(value);
      }
    }
  }
  OidStorage::commit(*oid, count);
  return oid.release();
}

kvx_SnmpVar* readValue(const Element& element) {
  switch (element.tag) {
    case kTypeInteger:
      return new kvx_SnmpInt32(static_cast<uint32_t>(readInteger(element)));
    case kTypeCounter:
      return new kvx_SnmpCounter(readUnsigned(element));
    case kTypeGauge:
      return new kvx_SnmpGauge(readUnsigned(element));
    case kTypeTimeTicks:
      return new kvx_SnmpTimeTicks(readUnsigned(element));
    case kTypeOctetString:
      return new kvx_SnmpOctStr(element.content, static_cast<unsigned>(element.length));
    case kTypeNull:
      return new kvx_SnmpNull();
    case kTypeObjectId:
      return readOid(element);
    case kTypeIpAddress: {
      // Missing octets of a short address read as 0.
      unsigned char octets[4] = {0, 0, 0, 0};
      for (size_t i = 0; i < 4 && i < element.length; ++i) octets[i] = element.content[i];
      return new kvx_SnmpIP(octets[0], octets[1], octets[2], octets[3]);
    }
  }
  return nullptr;
}

// --- consuming in grammar order ---------------------------------------------------

class Reader {
public:
  explicit Reader(const ElementList& elements) : elements_(elements) {}

  bool atEnd() const { return next_ == elements_.size(); }

  // The next element, which must carry the tag; otherwise the check fails
  // with its line. A missing element fails the same way.
  const Element& take(unsigned char tag, std::string_view failure) {
    if (atEnd() || elements_[next_].tag != tag) fail(failure);
    return elements_[next_++];
  }

  const Element& takeAny(std::string_view failure) {
    if (atEnd()) fail(failure);
    return elements_[next_++];
  }

  const Element& takeValue(std::string_view failure) {
    if (atEnd() || !isValueType(elements_[next_].tag)) fail(failure);
    return elements_[next_++];
  }

private:
  const ElementList& elements_;
  size_t next_ = 0;
};

std::unique_ptr<kvx_SnmpPDU> readRequestPdu(Reader& reader, unsigned char type) {
  auto pdu = std::make_unique<kvx_SnmpRRPDU>();
  pdu->setType(type);
  pdu->setRRID(static_cast<uint32_t>(readInteger(reader.take(kTypeInteger, "No packet id\n"))));
  pdu->setErrStat(static_cast<uint32_t>(readInteger(reader.take(kTypeInteger, "No error\n"))));
  pdu->setErrIdx(static_cast<uint32_t>(readInteger(reader.take(kTypeInteger, "No error index\n"))));
  return pdu;
}

std::unique_ptr<kvx_SnmpPDU> readTrapPdu(Reader& reader) {
  auto trap = std::make_unique<kvx_SnmpTrapPDU>();
  trap->setEnterprise(readOid(reader.take(kTypeObjectId, "No Object id\n")));
  trap->setIpAddress(static_cast<kvx_SnmpIP*>(readValue(reader.take(kTypeIpAddress, "No IP address\n"))));
  trap->setGenericTrap(readInteger(reader.take(kTypeInteger, "No Generic \n")));
  trap->setSpecificTrap(readInteger(reader.take(kTypeInteger, "No Specific\n")));
  trap->setTimeTicks(new kvx_SnmpTimeTicks(readUnsigned(reader.take(kTypeTimeTicks, "No time ticks\n"))));
  return trap;
}

void readBindings(Reader& reader, kvx_SnmpPDU& pdu) {
  reader.take(kSequence, "Not a varbind list sequence\n");
  while (!reader.atEnd()) {
    reader.take(kSequence, "Expecting a VarBind\n");
    auto binding = std::make_unique<kvx_SnmpVarBind>(readOid(reader.take(kTypeObjectId, "Expecting a Varbind OID\n")));
    binding->setVar(readValue(reader.takeValue("Expecting a data type from a Varbind\n")));
    pdu.addVarBind(binding.get());
    binding.release();
  }
}

}  // namespace

kvx_SnmpMsg* decodeMessage(const unsigned char* data, int length) {
  size_t size = data && length > 0 ? static_cast<size_t>(length) : 0;
  ElementList elements;
  flatten(data, size, elements);
  Reader reader(elements);

  const Element& message = reader.take(kSequence, "First sequence is wrong\n");
  // Nothing may trail the message.
  if (message.length != size - message.headerSize) fail("Illegal packet length\n");

  const Element& version = reader.take(kTypeInteger, "Bad SNMP Version\n");
  if (readInteger(version) != 0) fail("Bad SNMP Version\n");

  const Element& community = reader.take(kTypeOctetString, "No Context\n");
  auto context = std::make_unique<kvx_SnmpCommunityContext>(community.content, static_cast<int>(community.length));

  const Element& pduElement = reader.takeAny("No PDU\n");
  std::unique_ptr<kvx_SnmpPDU> pdu =
      pduElement.tag == kPduTrapWire ? readTrapPdu(reader) : readRequestPdu(reader, pduElement.tag);
  readBindings(reader, *pdu);
  pdu->setValid();

  auto* decoded = new kvx_SnmpMsg(pdu.get(), context.get(), 0);
  pdu.release();
  context.release();
  return decoded;
}

}  // namespace kvx::snmp::ber
