// The get-next answer for one binding, across the registrations of a
// sub-agent.
#pragma once

#include "agentx/agentx_pdu.h"
#include "kvx/snmp/message.h"
#include "kvx/snmp/mib_tree.h"

namespace kvx::snmp::subagent {

// Finds the successor of binding's OID (the OID itself first, when its
// include flag is set) and writes it into binding (OID and value, errorStat
// 0), or leaves the OID and sets errorStat 0x82 (endOfMibView).
//
// The registration that covers the OID is asked first; its answer stands
// when it lies before the next registration. Otherwise the registrations
// after the OID are asked in turn, from the requested OID, until one has a
// successor, and the smaller of the two answers wins. An access object
// whose answer carries an error, or is no successor at all, is passed over.
//
// Each access object is asked with a message of its own that holds only a
// copy of the binding (with the request's context), so that a get on an
// included start cannot answer the request's other bindings. A successor
// at or past `end` (when not empty) is no successor: the range the master
// asked about ends there.
void walkNext(const kvx_SnmpMibTree& registrations, const kvx_SnmpMsg& request, kvx_SnmpVarBind& binding,
              const agentx::Oid& end, int transactionId);

}  // namespace kvx::snmp::subagent
