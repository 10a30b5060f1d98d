// The BER decoder's way into a kvx_SnmpOID: it decodes the sub-identifiers
// of an OID straight into the object's storage instead of into a work array
// that setIDs would then copy.
#pragma once

#include <cstddef>
#include <cstdint>

#include "allocation.h"
#include "kvx/snmp/oid.h"

namespace kvx::snmp::ber {

struct OidStorage {
  // Room for capacity sub-identifiers in oid, which must be empty (as
  // constructed); the caller fills it and then calls commit.
  static uint32_t* reserve(kvx_SnmpOID& oid, size_t capacity) {
    if (capacity > static_cast<size_t>(kvx_SnmpOID::kLocalIDs)) oid.ids_ = allocateArray<uint32_t>(capacity);
    return oid.ids_;
  }

  // The first count reserved sub-identifiers become the OID's content.
  static void commit(kvx_SnmpOID& oid, int count) { oid.count_ = count; }
};

}  // namespace kvx::snmp::ber
