// The helpers CSubAgentAccess offers to the handlers of derived classes.
#include <cstring>
#include <memory>
#include <new>

#include "kvx/platform/status_exception.h"
#include "kvx/snmp/subagent_access.h"
#include "subagent/oid_parts.h"
#include "subagent/subagent_events.h"

namespace codes = kvx::status::subagent;
using kvx::snmp::subagent::logEvent;

namespace {

kvx_SnmpStatus settle(kvx_SnmpVarBind& binding, kvx_SnmpStatus status) {
  binding.setErrorStat(status);
  return status;
}

// Query and cleanup count as writes beside set, so the helpers below give all three the same
// answer.
bool isWrite(SnmpOpType op) { return op == SnmpOpQuery || op == SnmpOpSet || op == SnmpOpCleanup; }

}  // namespace

// A read returns the last sub-identifier of the binding's full OID: an OID ending in 2.7 gives 7.
// The binding must have an OID, as it is dereferenced unchecked. Writes are refused as not
// writable, and any other operation gets a general error.
kvx_SnmpStatus CSubAgentAccess::GetIntegerIndex(SnmpOpType op, kvx_SnmpMsg&, kvx_SnmpVarBind& binding,
                                                kvx_SnmpOID&, int, kvx_SnmpCleanupType) {
  if (op == SnmpOpGet) {
    binding.bindInt32(static_cast<int32_t>(kvx::snmp::subagent::lastSubId(*binding.getOID())));
    binding.setValid();
    return settle(binding, kvx_SnmpNoError);
  }
  return settle(binding, isWrite(op) ? kvx_SnmpNotWritable : kvx_SnmpGenErr);
}

// The position counts from the start of the full OID, registered part included. It fits the column
// position BuildMibTreeTableNonInteger reports: with 8 registered sub-identifiers and a base OID
// of 2, that is 10, and stripping 10 leaves the row's text part. A binding without an OID yields
// the text of an empty one.
char16_t* CSubAgentAccess::GetNonIntegerIndex(int position, const kvx_SnmpVarBind& binding) {
  logEvent(codes::kTraceTextIndex);
  std::unique_ptr<kvx_SnmpOID> rest(binding.getOID() ? binding.getOID()->strip(position) : new kvx_SnmpOID());
  return rest->toString();
}

// Reads answer with the given text, a null one counting as empty. Writes report success and mark
// the binding valid, but their value is not stored.
kvx_SnmpStatus CSubAgentAccess::TemporaryOidHandler(SnmpOpType op, kvx_SnmpVarBind& binding, const char* text) {
  if (op == SnmpOpGet) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text ? text : "");
    binding.bindOctStr(bytes, static_cast<int>(std::strlen(reinterpret_cast<const char*>(bytes))));
    binding.setValid();
    return settle(binding, kvx_SnmpNoError);
  }
  if (isWrite(op)) {
    binding.setValid();
    return settle(binding, kvx_SnmpNoError);
  }
  return settle(binding, kvx_SnmpGenErr);
}

// Entry i of the result belongs to oids[i] and stays null when nothing matches. An OID listed
// twice finds the same binding twice and counts twice. The caller must release the array with
// delete[] but not the bindings, which are the message's own.
int CSubAgentAccess::GetVarbindsFromMsg(int n, kvx_SnmpOID* const* oids, kvx_SnmpMsg& msg,
                                        kvx_SnmpVarBind*** found) {
  logEvent(codes::kTraceVarbindsFromMsg);
  const size_t entries = n > 0 ? static_cast<size_t>(n) : 0;
  // At least one entry is allocated, so found receives a real array even for n of 0 or less. The
  // trailing parentheses set the entries to null.
  auto** matches = new (std::nothrow) kvx_SnmpVarBind*[entries == 0 ? 1 : entries]();
  if (!matches) kvx::raiseFatal(codes::kOutOfMemory);
  int matched = 0;
  const kvx_SnmpPDU* pdu = msg.getPDU();
  for (size_t i = 0; i < entries && pdu; ++i) {
    if (!oids || !oids[i]) continue;
    for (int position = 1; position <= pdu->getVarBindCount(); ++position) {
      kvx_SnmpVarBind* binding = pdu->getVarBind(position);
      if (binding->getOID() && *binding->getOID() == *oids[i]) {
        matches[i] = binding;
        ++matched;
        break;
      }
    }
  }
  if (found)
    *found = matches;
  else
    delete[] matches;
  return matched;
}

// The return value counts valid bindings in the whole PDU, while the two counters cover only the
// listed OIDs. If 4 of 5 bindings are valid, and 2 of 3 listed OIDs are found with 1 valid, it
// returns 4 and sets matched to 2 and matchedValid to 1.
int CSubAgentAccess::GetVarbindsProcessedCount(int n, kvx_SnmpOID* const* oids, kvx_SnmpMsg& msg,
                                               kvx_SnmpVarBind*** found, int* matched, int* matchedValid) {
  logEvent(codes::kTraceVarbindsProcessed);
  kvx_SnmpVarBind** matches = nullptr;
  const int matchedCount = GetVarbindsFromMsg(n, oids, msg, &matches);
  int validMatches = 0;
  for (int i = 0; i < n; ++i)
    if (matches[i] && matches[i]->isValid()) ++validMatches;
  int valid = 0;
  if (const kvx_SnmpPDU* pdu = msg.getPDU())
    for (int position = 1; position <= pdu->getVarBindCount(); ++position)
      if (pdu->getVarBind(position)->isValid()) ++valid;
  if (matched) *matched = matchedCount;
  if (matchedValid) *matchedValid = validMatches;
  // As in GetVarbindsFromMsg, the array passes to the caller if asked for and is freed here
  // otherwise.
  if (found)
    *found = matches;
  else
    delete[] matches;
  logEvent(codes::kProcessed, static_cast<uint32_t>(valid), static_cast<uint32_t>(validMatches));
  return valid;
}
