// How the receive thread calls an access object for one binding.
#pragma once

#include <cstdint>

#include "kvx/snmp/message.h"
#include "kvx/snmp/snmp_access.h"

namespace kvx::snmp::subagent {

enum class AccessOp { Get, GetNext, Query, Set, Undo, Cleanup };

// The instance part of oid for a registration: oid without the registered
// OID's first n sub-identifiers, n being the column offset - 1 for a table
// registration and the OID's length otherwise; empty when oid does not
// begin with those n.
kvx_SnmpOID instanceFor(const kvx_SnmpAccess& access, const kvx_SnmpOID& registered, const kvx_SnmpOID& oid);

// Calls the operation and returns its result. Whatever escapes the access
// object is logged and becomes genErr (5), stored in the binding too: a
// faulty access object must not take the receive thread down.
int32_t callAccess(kvx_SnmpAccess& access, AccessOp op, kvx_SnmpMsg& msg, kvx_SnmpVarBind& binding,
                   kvx_SnmpOID& instance, int transactionId);

// An SNMP error (1..127, or a value no SNMP status has), as opposed to
// success, "no value" (0xFF) and the exceptions 0x80-0x82, which answer a
// binding without failing the request.
constexpr bool isError(int32_t status) {
  return status != 0 && status != 0xFF && !(status >= 0x80 && status <= 0x82);
}

}  // namespace kvx::snmp::subagent
