/*
 * Turns an operation code into the matching access method call, and a status or standard exception
 * from it into a general error. The instance argument for that call comes from instanceFor, which
 * cuts the registered prefix off the OID.
 */
#include "access_call.h"

#include <exception>
#include <string>

#include "kvx/log_exception.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/status_exception.h"

namespace kvx::snmp::subagent {

kvx_SnmpOID instanceFor(const kvx_SnmpAccess& access, const kvx_SnmpOID& registered, const kvx_SnmpOID& oid) {
  const int n = access.getColumnOffset() > 0 ? access.getColumnOffset() - 1 : registered.countSubIDs();
  if (!oid.startsWith(registered, n)) return kvx_SnmpOID();
  if (n >= oid.countSubIDs()) return kvx_SnmpOID();
  return kvx_SnmpOID(oid.countSubIDs() - n, oid.subIDs() + n);
}

int32_t callAccess(kvx_SnmpAccess& access, AccessOp op, kvx_SnmpMsg& msg, kvx_SnmpVarBind& binding,
                   kvx_SnmpOID& instance, int transactionId) {
  try {
    switch (op) {
      case AccessOp::Get:
        return access.get(msg, binding, instance, transactionId);
      case AccessOp::GetNext:
        return access.getNext(msg, binding, instance, transactionId);
      case AccessOp::Query:
        return access.query(msg, binding, instance, transactionId);
      case AccessOp::Set:
        return access.set(msg, binding, instance, transactionId);
      case AccessOp::Undo:
        return access.cleanup(msg, binding, instance, transactionId, kvx_SnmpCleanupUndo);
      case AccessOp::Cleanup:
        return access.cleanup(msg, binding, instance, transactionId, kvx_SnmpCleanup);
    }
  } catch (const kvx::StatusException& failure) {
    uint32_t code = 0;
    KVXLogException(failure, &code);
  } catch (const std::exception& failure) {
    kvx::platform::debugOutput(std::string("kvx_SnmpSubAgent::receive - an access object failed: ") +
                               failure.what() + "\n");
  }
  // Reached after an exception was caught, as each case above returns. The binding is set too,
  // replacing any status the failed call had left in it.
  binding.setErrorStat(kvx_SnmpGenErr);
  return kvx_SnmpGenErr;
}

}  // namespace kvx::snmp::subagent
