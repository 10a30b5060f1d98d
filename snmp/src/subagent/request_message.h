// Between AgentX PDUs and the library's SNMP messages: the master's
// requests become kvx_SnmpMsg objects for the access objects, and the
// answered message becomes the AgentX Response.
#pragma once

#include <memory>
#include <vector>

#include "agentx/agentx_pdu.h"
#include "kvx/snmp/message.h"

namespace kvx::snmp::subagent {

// A request as the access objects see it, with the end of each search
// range (empty: none), which the message itself has no place for.
struct Request {
  std::unique_ptr<kvx_SnmpMsg> message;
  std::vector<agentx::Oid> ends;
};

// One binding per search range (its OID carrying the range's include flag,
// its value NULL) or per varbind (its value converted: INTEGER, OCTET
// STRING, OBJECT IDENTIFIER, IpAddress, Counter32, Gauge32 and TimeTicks;
// any other type becomes NULL). A non-default context becomes the message's
// community.
Request toRequest(const agentx::Pdu& pdu);

kvx_SnmpOID toOid(const agentx::Oid& oid);
agentx::Oid fromOid(const kvx_SnmpOID& oid);

// The Response to request for the bindings of msg: a binding with errorStat
// 0 (or 0xFF) goes out with its value (NULL when it has none), one with
// 0x80-0x82 with that type and no value, and the first one with an error
// sets res.error (5 when the status is no SNMP error) and res.index, its
// own entry going out as NULL.
agentx::Pdu toResponse(const kvx_SnmpMsg& msg, const agentx::Pdu& request, uint32_t sessionId, uint8_t byteOrder);

// A Response that carries only an error.
agentx::Pdu errorResponse(const agentx::Pdu& request, uint32_t sessionId, uint8_t byteOrder, uint16_t error,
                          uint16_t index);

}  // namespace kvx::snmp::subagent
