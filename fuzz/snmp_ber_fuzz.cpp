// The BER decoder on arbitrary datagrams. What decodes must re-encode (unless
// its PDU type is one the encoder cannot write), decode again to the same
// message, and encode again to the same bytes. Any failure other than the
// codec's own status code is a finding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ber/ber_codec.h"
#include "kvx/platform/status_exception.h"
#include "kvx/snmp/message.h"

namespace {

// Two null OIDs count as equal and a null never equals a real one, so compare() only gets objects
// that exist.
bool sameOid(const kvx_SnmpOID* a, const kvx_SnmpOID* b) {
  if (!a || !b) return a == b;
  return kvx_SnmpOID::compare(*a, *b) == 0;
}

// The tags are compared first because the casts below pick b's class from a's tag. A type without
// a case, such as 0x05, counts as equal on its tag alone.
bool sameValue(const kvx_SnmpVar* a, const kvx_SnmpVar* b) {
  if (a->getType() != b->getType()) return false;
  switch (a->getType()) {
    case 0x02:
    case 0x41:
    case 0x42:
    case 0x43:
      return static_cast<const kvx_SnmpInt32*>(a)->getValue() == static_cast<const kvx_SnmpInt32*>(b)->getValue();
    case 0x04: {
      auto* x = static_cast<const kvx_SnmpOctStr*>(a);
      auto* y = static_cast<const kvx_SnmpOctStr*>(b);
      // A length of zero skips memcmp, so data() need not point anywhere then.
      return x->getLength() == y->getLength() && (x->getLength() == 0 || !std::memcmp(x->data(), y->data(), x->getLength()));
    }
    case 0x06:
      return sameOid(static_cast<const kvx_SnmpOID*>(a), static_cast<const kvx_SnmpOID*>(b));
    case 0x40:
      return static_cast<const kvx_SnmpIP*>(a)->getValue() == static_cast<const kvx_SnmpIP*>(b)->getValue();
    default:
      return true;
  }
}

bool sameMessage(const kvx_SnmpMsg& a, const kvx_SnmpMsg& b) {
  int la = 0, lb = 0;
  // getValue() stores the length through its argument and hands over an array, which the
  // unique_ptrs free on every return path.
  std::unique_ptr<unsigned char[]> ca(a.getContext()->getValue(&la)), cb(b.getContext()->getValue(&lb));
  if (la != lb || std::memcmp(ca.get(), cb.get(), static_cast<size_t>(la)) != 0) return false;
  if (a.getVersion() != b.getVersion()) return false;
  const kvx_SnmpPDU* pa = a.getPDU();
  const kvx_SnmpPDU* pb = b.getPDU();
  if (pa->getType() != pb->getType() || pa->getVarBindCount() != pb->getVarBindCount()) return false;
  // The class of a's PDU picks the fields to compare; b's goes through dynamic_cast, so a PDU of
  // the other class is a mismatch and not a bad cast.
  if (auto* ta = dynamic_cast<const kvx_SnmpTrapPDU*>(pa)) {
    auto* tb = dynamic_cast<const kvx_SnmpTrapPDU*>(pb);
    if (!tb || !sameOid(ta->getEnterprise(), tb->getEnterprise()) ||
        ta->ipAddress()->getValue() != tb->ipAddress()->getValue() || ta->getGenericTrap() != tb->getGenericTrap() ||
        ta->getSpecificTrap() != tb->getSpecificTrap() || ta->timeTicks()->getValue() != tb->timeTicks()->getValue())
      return false;
  } else {
    auto* ra = static_cast<const kvx_SnmpRRPDU*>(pa);
    auto* rb = dynamic_cast<const kvx_SnmpRRPDU*>(pb);
    if (!rb || ra->getRRID() != rb->getRRID() || ra->getErrStat() != rb->getErrStat() ||
        ra->getErrIdx() != rb->getErrIdx())
      return false;
  }
  // Bindings are numbered from 1, and the equal counts checked above keep i in range for both
  // PDUs.
  for (int i = 1; i <= pa->getVarBindCount(); ++i) {
    kvx_SnmpVarBind* x = pa->getVarBind(i);
    kvx_SnmpVarBind* y = pb->getVarBind(i);
    if (!sameOid(x->getOID(), y->getOID()) || !sameValue(x->getVar(), y->getVar())) return false;
  }
  return true;
}

// Accepts 0xA0 to 0xA3 and 0xA7: a refusal to encode 0xA5 ends the run quietly, the same refusal
// for 0xA2 aborts.
bool encodableType(unsigned char type) { return (type >= 0xA0 && type <= 0xA3) || type == 0xA7; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The cap also keeps size within int for the cast in the decodeMessage call.
  if (size > 65536) return 0;
  std::unique_ptr<kvx_SnmpMsg> first;
  try {
    first.reset(kvx::snmp::ber::decodeMessage(data, static_cast<int>(size)));
  } catch (const kvx::StatusException& failure) {
    if (failure.code() != 0xC1940001) std::abort();
    return 0;
  }
  // The catch block below and sameMessage use the PDU without a null check, so this must hold
  // first.
  if (!first->getPDU() || !first->getPDU()->isValid()) std::abort();

  int length = 0;
  std::unique_ptr<unsigned char[]> encoded;
  try {
    encoded.reset(kvx::snmp::ber::encodeMessage(*first, &length));
  } catch (const kvx::StatusException& failure) {
    // A datagram may carry any element where the PDU stands; the encoder
    // writes only the five PDU kinds.
    if (failure.code() == 0xC1940001 && !encodableType(first->getPDU()->getType())) return 0;
    std::abort();
  }
  if (length <= 0) std::abort();

  // No try here: the bytes come from the encoder, so an exception from this decode, or from the
  // encode after it, escapes and ends the run as a finding.
  std::unique_ptr<kvx_SnmpMsg> second(kvx::snmp::ber::decodeMessage(encoded.get(), length));
  if (!sameMessage(*first, *second)) std::abort();

  int againLength = 0;
  std::unique_ptr<unsigned char[]> again(kvx::snmp::ber::encodeMessage(*second, &againLength));
  if (againLength != length || std::memcmp(again.get(), encoded.get(), static_cast<size_t>(length)) != 0)
    std::abort();
  return 0;
}
