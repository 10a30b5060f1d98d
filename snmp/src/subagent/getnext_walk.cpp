#include "getnext_walk.h"

#include <memory>
#include <optional>

#include "access_call.h"
#include "allocation.h"
#include "request_message.h"

namespace kvx::snmp::subagent {

namespace {

// An answer: the scratch message and its one binding, which holds the
// successor's OID and value.
struct Successor {
  std::unique_ptr<kvx_SnmpMsg> message;
  kvx_SnmpVarBind* binding;
};

// A one-binding message with the request's context and a fresh binding for
// `oid` with the include flag given.
std::unique_ptr<kvx_SnmpMsg> scratchMessage(const kvx_SnmpMsg& request, const kvx_SnmpOID& oid, bool include) {
  auto message = std::make_unique<kvx_SnmpMsg>();
  if (request.getContext()) message->setContext(request.getContext()->clone());
  auto* pdu = allocateObject<kvx_SnmpRRPDU>();
  message->setPDU(pdu);
  auto* binding = allocateObject<kvx_SnmpVarBind>(allocateObject<kvx_SnmpOID>(oid));
  binding->getOID()->setInclude(include);
  binding->bindNull();
  pdu->addVarBind(binding);
  return message;
}

// Asks one access object for the successor of requested: null when it has
// none to give.
std::optional<Successor> ask(kvx_SnmpAccess& access, const kvx_SnmpOID& registered, const kvx_SnmpMsg& request,
                             const kvx_SnmpOID& requested, bool include, int transactionId) {
  std::unique_ptr<kvx_SnmpMsg> message = scratchMessage(request, requested, include);
  kvx_SnmpVarBind& binding = *message->getPDU()->getVarBind(1);
  kvx_SnmpOID instance = instanceFor(access, registered, requested);
  int32_t result = -1;
  if (include) {
    result = callAccess(access, AccessOp::Get, *message, binding, instance, transactionId);
    if (result != 0 && result != 0xFF) {
      binding.setErrorStat(0);
      binding.setInvalid();
    }
  }
  if (result != 0 && result != 0xFF) result = callAccess(access, AccessOp::GetNext, *message, binding, instance, transactionId);

  const int32_t status = binding.getErrorStat();
  if ((result != 0 && result != 0xFF) || (status != 0 && status != 0xFF) || !binding.getOID()) return std::nullopt;
  const int order = kvx_SnmpOID::compare(*binding.getOID(), requested);
  // Only a later OID (or the start itself, when included) moves the walk on.
  if (order < 0 || (order == 0 && !include)) return std::nullopt;
  return Successor{std::move(message), &binding};
}

bool before(const Successor& a, const Successor& b) { return *a.binding->getOID() < *b.binding->getOID(); }

}  // namespace

void walkNext(const kvx_SnmpMibTree& registrations, const kvx_SnmpMsg& request, kvx_SnmpVarBind& binding,
              const agentx::Oid& end, int transactionId) {
  const kvx_SnmpOID requested = *binding.getOID();
  const bool include = binding.getOID()->isIncluded();
  binding.setErrorStat(kvx_SnmpEndOfMibView);

  std::optional<Successor> covered;
  const kvx_SnmpMibTree::Result cover = registrations.findCovering(requested);
  if (cover.status == kvx_SnmpMibTree::Done)
    covered = ask(*static_cast<kvx_SnmpAccess*>(cover.data), cover.oid, request, requested, include, transactionId);

  const kvx_SnmpMibTree::Result next = registrations.findNext(requested);
  std::optional<Successor> found;
  if (covered && (next.status != kvx_SnmpMibTree::Done || *covered->binding->getOID() < next.oid)) {
    found = std::move(covered);
  } else {
    std::optional<Successor> later;
    const kvx_SnmpOID last = toOid(end);
    for (kvx_SnmpMibTree::Result registration = next; registration.status == kvx_SnmpMibTree::Done && !later;
         registration = registrations.findNext(registration.oid)) {
      // Nothing at or past the end of the range can be the answer.
      if (!end.ids.empty() && !(registration.oid < last)) break;
      later = ask(*static_cast<kvx_SnmpAccess*>(registration.data), registration.oid, request, requested, false,
                  transactionId);
    }
    if (covered && later)
      found = before(*later, *covered) ? std::move(later) : std::move(covered);
    else
      found = covered ? std::move(covered) : std::move(later);
  }

  if (!found) return;
  if (!end.ids.empty() && !(*found->binding->getOID() < toOid(end))) return;
  binding.setOID(*found->binding->releaseOID());
  binding.setVar(found->binding->releaseVar());
  binding.setErrorStat(found->binding->getErrorStat());
  binding.setValid();
}

}  // namespace kvx::snmp::subagent
