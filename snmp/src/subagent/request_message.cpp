/*
 * Converts between AgentX PDUs and the library's SNMP messages. On the way in, toRequest builds a
 * kvx_SnmpMsg with a binding for each search range and then for each varbind, and keeps the range
 * ends beside it at the same positions. On the way out, toResponse goes through the answered
 * bindings in order and turns each errorStat into a value, an exception type or the Response's
 * error. Names pass through toOid and fromOid, and full and error-only Responses share the same
 * header code.
 */
#include "request_message.h"

#include "access_call.h"
#include "allocation.h"

namespace kvx::snmp::subagent {

namespace {

// Returns a new object that the caller hands to a binding. Numbers are passed on as 32 unsigned
// bits, so an INTEGER of -1 arrives as 4294967295, the same bit pattern.
kvx_SnmpVar* toValue(const agentx::VarBind& binding) {
  switch (binding.type) {
    case agentx::kInteger:
      return allocateObject<kvx_SnmpInt32>(static_cast<uint32_t>(binding.number));
    case agentx::kOctetString:
      return allocateObject<kvx_SnmpOctStr>(reinterpret_cast<const unsigned char*>(binding.octets.data()),
                                            static_cast<unsigned>(binding.octets.size()));
    case agentx::kObjectIdentifier:
      return allocateObject<kvx_SnmpOID>(toOid(binding.oid));
    case agentx::kIpAddress: {
      const auto* octet = reinterpret_cast<const unsigned char*>(binding.octets.data());
      return allocateObject<kvx_SnmpIP>(octet[0], octet[1], octet[2], octet[3]);
    }
    case agentx::kCounter32:
      return allocateObject<kvx_SnmpCounter>(static_cast<uint32_t>(binding.number));
    case agentx::kGauge32:
      return allocateObject<kvx_SnmpGauge>(static_cast<uint32_t>(binding.number));
    case agentx::kTimeTicks:
      return allocateObject<kvx_SnmpTimeTicks>(static_cast<uint32_t>(binding.number));
    default:
      return allocateObject<kvx_SnmpNull>();
  }
}

// Starts out as NULL and changes the type only in the cases below, so a null value or a type
// without a case still yields an entry under its name.
agentx::VarBind fromValue(const kvx_SnmpOID& name, const kvx_SnmpVar* value) {
  agentx::VarBind out;
  out.name = fromOid(name);
  out.type = agentx::kNull;
  if (!value) return out;
  switch (value->getType()) {
    case kTypeInteger:
    case kTypeCounter:
    case kTypeGauge:
    case kTypeTimeTicks:
      out.type = value->getType() == kTypeInteger ? agentx::kInteger
                 : value->getType() == kTypeCounter ? agentx::kCounter32
                 : value->getType() == kTypeGauge   ? agentx::kGauge32
                                                    : agentx::kTimeTicks;
      // The four numeric types are all read through kvx_SnmpInt32, so they must go on sharing that
      // class. The cast to uint32_t keeps a negative value within 32 bits: -1 goes out as
      // 4294967295.
      out.number = static_cast<uint32_t>(static_cast<const kvx_SnmpInt32*>(value)->getValue());
      break;
    case kTypeOctetString: {
      auto* text = static_cast<const kvx_SnmpOctStr*>(value);
      out.type = agentx::kOctetString;
      if (text->getLength()) out.octets.assign(reinterpret_cast<const char*>(text->data()), text->getLength());
      break;
    }
    case kTypeObjectId:
      out.type = agentx::kObjectIdentifier;
      out.oid = fromOid(*static_cast<const kvx_SnmpOID*>(value));
      break;
    case kTypeIpAddress:
      out.type = agentx::kIpAddress;
      out.octets.assign(reinterpret_cast<const char*>(static_cast<const kvx_SnmpIP*>(value)->octets()), 4);
      break;
    default:
      break;
  }
  return out;
}

// The transaction and packet IDs are echoed so that the master can match the Response to its
// request. Of the byteOrder argument only the network byte order bit gets into the flags; other
// flags are added by the caller when they apply.
agentx::Pdu responseHeader(const agentx::Pdu& request, uint32_t sessionId, uint8_t byteOrder) {
  agentx::Pdu response;
  response.type = agentx::kResponse;
  response.flags = byteOrder & agentx::kFlagNetworkByteOrder;
  response.sessionId = sessionId;
  response.transactionId = request.transactionId;
  response.packetId = request.packetId;
  return response;
}

}  // namespace

kvx_SnmpOID toOid(const agentx::Oid& oid) {
  kvx_SnmpOID result(static_cast<int>(oid.ids.size()), oid.ids.data());
  result.setInclude(oid.include);
  return result;
}

// The include flag is not carried over. serveBulk builds its next ranges from names made here, so
// an included start of one round is not passed on to the next.
agentx::Oid fromOid(const kvx_SnmpOID& oid) {
  agentx::Oid result;
  result.ids.assign(oid.subIDs(), oid.subIDs() + oid.countSubIDs());
  return result;
}

Request toRequest(const agentx::Pdu& pdu) {
  Request request;
  request.message = std::make_unique<kvx_SnmpMsg>();
  if (pdu.hasContext())
    request.message->setContext(allocateObject<kvx_SnmpCommunityContext>(
        reinterpret_cast<const unsigned char*>(pdu.context.data()), static_cast<int>(pdu.context.size())));
  auto* body = allocateObject<kvx_SnmpRRPDU>();
  request.message->setPDU(body);
  // The packet ID doubles as the request ID of the message.
  body->setRRID(pdu.packetId);
  for (const agentx::SearchRange& range : pdu.ranges) {
    auto* binding = allocateObject<kvx_SnmpVarBind>(allocateObject<kvx_SnmpOID>(toOid(range.start)));
    // Set on the binding's own OID, so that the flag does not depend on the copy made one line
    // above.
    binding->getOID()->setInclude(range.start.include);
    binding->bindNull();
    body->addVarBind(binding);
    // ends must grow in step with the bindings: the end for the binding at position p (from 1) is
    // read as ends[p - 1].
    request.ends.push_back(range.end);
  }
  for (const agentx::VarBind& varbind : pdu.varbinds) {
    auto* binding = allocateObject<kvx_SnmpVarBind>(allocateObject<kvx_SnmpOID>(toOid(varbind.name)));
    binding->setVar(toValue(varbind));
    body->addVarBind(binding);
    // A varbind has no range, but an empty end keeps the two lists the same length.
    request.ends.emplace_back();
  }
  return request;
}

agentx::Pdu toResponse(const kvx_SnmpMsg& msg, const agentx::Pdu& request, uint32_t sessionId, uint8_t byteOrder) {
  agentx::Pdu response = responseHeader(request, sessionId, byteOrder);
  const kvx_SnmpContext* context = msg.getContext();
  if (context && context->getLength() > 0) {
    int length = 0;
    // getValue hands over an array; the unique_ptr frees it with delete[] after the bytes are
    // copied into the response.
    std::unique_ptr<unsigned char[]> bytes(context->getValue(&length));
    response.flags |= agentx::kFlagNonDefaultContext;
    response.context.assign(reinterpret_cast<const char*>(bytes.get()), static_cast<size_t>(length));
  }
  const kvx_SnmpPDU* pdu = msg.getPDU();
  const int count = pdu ? pdu->getVarBindCount() : 0;
  for (int position = 1; position <= count; ++position) {
    const kvx_SnmpVarBind& binding = *pdu->getVarBind(position);
    // Stands in for the name of a binding without an OID. Such a binding still gets an entry, so
    // entry n of the Response belongs to binding n of the message.
    const kvx_SnmpOID empty;
    const kvx_SnmpOID& name = binding.getOID() ? *binding.getOID() : empty;
    const int32_t status = binding.getErrorStat();
    if (!isError(status)) {
      agentx::VarBind out = fromValue(name, status == 0 || status == 0xFF ? binding.getVar() : nullptr);
      // The exception codes 0x80 to 0x82 are also the AgentX types for them, so the status is used
      // as the type unchanged.
      if (status >= 0x80 && status <= 0x82) out.type = static_cast<uint16_t>(status);
      response.varbinds.push_back(std::move(out));
      continue;
    }
    // Only the first error is reported. With statuses 0, 2 and 5, error becomes 2 and index 2, and
    // the third binding merely goes out as NULL.
    if (response.error == 0) {
      response.error = static_cast<uint16_t>(status >= 1 && status <= 127 ? status : kvx_SnmpGenErr);
      response.index = static_cast<uint16_t>(position);
    }
    response.varbinds.push_back(fromValue(name, nullptr));
  }
  return response;
}

agentx::Pdu errorResponse(const agentx::Pdu& request, uint32_t sessionId, uint8_t byteOrder, uint16_t error,
                          uint16_t index) {
  agentx::Pdu response = responseHeader(request, sessionId, byteOrder);
  response.error = error;
  response.index = index;
  return response;
}

}  // namespace kvx::snmp::subagent
