// Small OID operations the sub-agent needs and kvx_SnmpOID does not offer.
#pragma once

#include <vector>

#include "allocation.h"
#include "kvx/snmp/oid.h"

namespace kvx::snmp::subagent {

// A new OID: head followed by tail.
inline kvx_SnmpOID* concatenate(const kvx_SnmpOID& head, const kvx_SnmpOID& tail) {
  std::vector<uint32_t> ids(head.subIDs(), head.subIDs() + head.countSubIDs());
  ids.insert(ids.end(), tail.subIDs(), tail.subIDs() + tail.countSubIDs());
  return allocateObject<kvx_SnmpOID>(static_cast<int>(ids.size()), ids.data());
}

// The last sub-identifier, 0 for the empty OID.
inline uint32_t lastSubId(const kvx_SnmpOID& oid) {
  return oid.countSubIDs() > 0 ? oid.subIDs()[oid.countSubIDs() - 1] : 0;
}

}  // namespace kvx::snmp::subagent
