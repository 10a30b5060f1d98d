// The lookups of CSubAgentAccess: the calls of the runtime, turned into
// lookups in the instance tree and handed to the derived class's handler.
#include "kvx/snmp/subagent_access.h"

#include <memory>

#include "kvx/log_exception.h"
#include "kvx/platform/status_exception.h"
#include "subagent/oid_parts.h"
#include "subagent/subagent_events.h"

namespace codes = kvx::status::subagent;
using kvx::snmp::subagent::logEvent;

namespace {

// Returning the status it stores lets callers finish in one statement, with the binding and the
// return value in agreement.
kvx_SnmpStatus settle(kvx_SnmpVarBind& binding, kvx_SnmpStatus status) {
  binding.setErrorStat(status);
  return status;
}

// Still waiting for an answer: neither completed by a handler nor already
// given a result by an earlier lookup of the same request.
bool isOpen(const kvx_SnmpVarBind& binding) { return !binding.isValid() && binding.getErrorStat() == 0; }

}  // namespace

CSubAgentAccess::CSubAgentAccess() : CSubAgentAccess(kvx_SnmpOID()) {}

CSubAgentAccess::CSubAgentAccess(const kvx_SnmpOID& oid, int32_t priority, const kvx_SnmpContext* context)
    : kvx_SnmpAccess(oid, context, priority), registered_(0) {
  logEvent(codes::kTraceAccessCreated);
}

CSubAgentAccess::~CSubAgentAccess() = default;

void CSubAgentAccess::Initialize(const char16_t*) { logEvent(codes::kTraceAccessInitialize); }

// Like getNext, query and set, this passes a fixed cleanup type; only cleanup forwards the one its
// caller chose.
kvx_SnmpStatus CSubAgentAccess::get(kvx_SnmpMsg& msg, kvx_SnmpVarBind& binding, kvx_SnmpOID& instance,
                                    int transactionId) {
  logEvent(codes::kTraceGet);
  return DoOidLookups(SnmpOpGet, msg, binding, instance, transactionId, kvx_SnmpCleanup);
}

kvx_SnmpStatus CSubAgentAccess::getNext(kvx_SnmpMsg& msg, kvx_SnmpVarBind& binding, kvx_SnmpOID& instance,
                                        int transactionId) {
  logEvent(codes::kTraceGetNext);
  return DoOidLookups(SnmpOpGetNext, msg, binding, instance, transactionId, kvx_SnmpCleanup);
}

kvx_SnmpStatus CSubAgentAccess::query(kvx_SnmpMsg& msg, kvx_SnmpVarBind& binding, kvx_SnmpOID& instance,
                                      int transactionId) {
  logEvent(codes::kTraceQuery);
  return DoOidLookups(SnmpOpQuery, msg, binding, instance, transactionId, kvx_SnmpCleanup);
}

kvx_SnmpStatus CSubAgentAccess::set(kvx_SnmpMsg& msg, kvx_SnmpVarBind& binding, kvx_SnmpOID& instance,
                                    int transactionId) {
  logEvent(codes::kTraceSet);
  return DoOidLookups(SnmpOpSet, msg, binding, instance, transactionId, kvx_SnmpCleanup);
}

kvx_SnmpStatus CSubAgentAccess::cleanup(kvx_SnmpMsg& msg, kvx_SnmpVarBind& binding, kvx_SnmpOID& instance,
                                        int transactionId, kvx_SnmpCleanupType type) {
  logEvent(codes::kTraceCleanup);
  return DoOidLookups(SnmpOpCleanup, msg, binding, instance, transactionId, type);
}

// Get-next searches for a successor for the one binding, while the other operations share the
// exact lookup over the whole PDU. The instance argument is ignored, because both lookups work out
// the instance from the binding's OID. A StatusException from a lookup or handler ends here as
// kvx_SnmpGenErr on the binding passed in; other exception types go through to the caller.
kvx_SnmpStatus CSubAgentAccess::DoOidLookups(SnmpOpType op, kvx_SnmpMsg& msg, kvx_SnmpVarBind& binding,
                                             kvx_SnmpOID&, int transactionId, kvx_SnmpCleanupType cleanupType) {
  logEvent(codes::kTraceLookups);
  try {
    return op == SnmpOpGetNext ? lookupNext(msg, binding, transactionId, cleanupType)
                               : lookupExact(op, msg, binding, transactionId, cleanupType);
  } catch (const kvx::StatusException& failure) {
    uint32_t code = 0;
    KVXLogException(failure, &code);
    return settle(binding, kvx_SnmpGenErr);
  }
}

// Steps from cell to cell until a handler answers with something other than kvx_SnmpNoAccess, or
// until no further cell is found.
kvx_SnmpStatus CSubAgentAccess::lookupNext(kvx_SnmpMsg& msg, kvx_SnmpVarBind& binding, int transactionId,
                                           kvx_SnmpCleanupType cleanupType) {
  logEvent(codes::kTraceGetNextLookup);
  const kvx_SnmpOID& own = getOID();
  for (;;) {
    // Read again on each turn, because setOID below moves the binding on to the cell just tried
    // and the next search must start after it.
    const kvx_SnmpOID& requested = *binding.getOID();
    kvx_SnmpMibTree::Result cell;
    // With an own OID of 1.3.6, a request for 1.3.6.2.1 searches after 2.1, and one for 1.3.5 or
    // for 1.3.6 itself takes the first cell. A request for 1.3.7 lies past the subtree, so no
    // search is made.
    if (requested > own && requested.startsWith(own)) {
      std::unique_ptr<kvx_SnmpOID> remainder(requested.strip(own.countSubIDs()));
      cell = instanceTree_.findNext(*remainder);
    } else if (!(requested > own)) {
      cell = instanceTree_.findNext(kvx_SnmpOID());
    }
    if (cell.status != kvx_SnmpMibTree::Done) {
      logEvent(codes::kTraceEndOfView);
      return settle(binding, kvx_SnmpEndOfMibView);
    }
    // The cell's OID is relative to this object, so the registered OID is put in front. This comes
    // before the handler runs, since helpers such as GetIntegerIndex read the index from the
    // binding's OID.
    binding.setOID(*kvx::snmp::subagent::concatenate(own, cell.oid));
    // The handler is told SnmpOpGet, not get-next: the successor is already found, and what
    // remains is a plain read of that cell.
    kvx_SnmpStatus result = HandleLookup(cell, SnmpOpGet, msg, binding, cell.oid, transactionId, cleanupType);
    if (result != kvx_SnmpNoAccess) return settle(binding, result);
    // Clears whatever error the refused cell left, so that it does not stick to the binding while
    // the next cell is tried.
    binding.setErrorStat(0);
  }
}

// One call serves each open binding of the PDU that lies under this object's OID, not just the one
// passed in, which is used only for the subtree check. Later calls for the same request then skip
// the bindings already answered. The first failure ends the call and leaves the bindings after it
// untouched.
kvx_SnmpStatus CSubAgentAccess::lookupExact(SnmpOpType op, kvx_SnmpMsg& msg, kvx_SnmpVarBind& binding,
                                            int transactionId, kvx_SnmpCleanupType cleanupType) {
  const kvx_SnmpOID& own = getOID();
  if (!binding.getOID() || !binding.getOID()->startsWith(own)) {
    logEvent(codes::kMissOutsideSubtree);
    return settle(binding, kvx_SnmpNoSuchObject);
  }
  logEvent(codes::kTraceExactLookup);
  kvx_SnmpPDU* pdu = msg.getPDU();
  const int count = pdu ? pdu->getVarBindCount() : 0;
  for (int position = 1; position <= count; ++position) {
    logEvent(codes::kTraceBinding, static_cast<uint32_t>(position));
    kvx_SnmpVarBind& each = *pdu->getVarBind(position);
    // A handler that succeeds must also call setValid: a binding with neither a valid mark nor an
    // error still counts as open and would be handled again by a later lookup.
    if (!isOpen(each) || !each.getOID() || !each.getOID()->startsWith(own)) continue;
    const kvx_SnmpOID& oid = *each.getOID();
    std::unique_ptr<kvx_SnmpOID> remainder(oid.strip(own.countSubIDs()));
    kvx_SnmpMibTree::Result cell = instanceTree_.find(*remainder);
    if (cell.status != kvx_SnmpMibTree::Done) {
      // The last sub-identifier picks the error for a missing cell: an OID ending in 5.0 is
      // reported as no such object, one ending in 5.3 as no such instance.
      const bool endsInZero = kvx::snmp::subagent::lastSubId(oid) == 0;
      logEvent(endsInZero ? codes::kMissNoSuchObject : codes::kMissNoSuchInstance);
      return settle(each, endsInZero ? kvx_SnmpNoSuchObject : kvx_SnmpNoSuchInstance);
    }
    kvx_SnmpStatus result = HandleLookup(cell, op, msg, each, *remainder, transactionId, cleanupType);
    // Overwrites any error status the handler stored itself, so the binding carries the same
    // result that decides whether the loop goes on.
    each.setErrorStat(result);
    if (result != kvx_SnmpNoError) return result;
  }
  return kvx_SnmpNoError;
}
