/*
 * Pairs an object identifier with a value and owns both. The bind methods allocate a value and
 * pass it to setVar, which replaces the old one; the release methods hand an object back to the
 * caller. Setters and release methods end with updateComplete, so any new code that changes oid_
 * or var_ has to do the same.
 */
#include "kvx/snmp/varbind.h"

#include "allocation.h"

using kvx::snmp::allocateObject;

kvx_SnmpVarBind::kvx_SnmpVarBind() : kvx_SnmpVarBind(nullptr) {}

// Takes ownership of oid, which the destructor deletes, so it must be a heap object or null.
kvx_SnmpVarBind::kvx_SnmpVarBind(kvx_SnmpOID* oid)
    : valid_(false), complete_(false), oid_(oid), var_(nullptr), errorStat_(0) {}

kvx_SnmpVarBind::~kvx_SnmpVarBind() {
  delete oid_;
  delete var_;
}

// Takes ownership despite the reference parameter, so oid must not live on the stack. Without the
// identity check, setting the OID already held would delete it and keep a dangling pointer.
void kvx_SnmpVarBind::setOID(kvx_SnmpOID& oid) {
  if (&oid != oid_) {
    delete oid_;
    oid_ = &oid;
  }
  updateComplete();
}

// Takes ownership of var; null removes the current value.
void kvx_SnmpVarBind::setVar(kvx_SnmpVar* var) {
  if (var != var_) {
    delete var_;
    var_ = var;
  }
  updateComplete();
}

kvx_SnmpOID* kvx_SnmpVarBind::releaseOID() {
  kvx_SnmpOID* oid = oid_;
  // Clearing the field keeps the destructor from deleting what the caller now owns. The result is
  // null if no OID was held.
  oid_ = nullptr;
  updateComplete();
  return oid;
}

kvx_SnmpVar* kvx_SnmpVarBind::releaseVar() {
  kvx_SnmpVar* var = var_;
  var_ = nullptr;
  updateComplete();
  return var;
}

void kvx_SnmpVarBind::bindInt32(int32_t value) { setVar(allocateObject<kvx_SnmpInt32>(static_cast<uint32_t>(value))); }
void kvx_SnmpVarBind::bindTimeTicks(uint32_t value) { setVar(allocateObject<kvx_SnmpTimeTicks>(value)); }
void kvx_SnmpVarBind::bindCounter(uint32_t value) { setVar(allocateObject<kvx_SnmpCounter>(value)); }
void kvx_SnmpVarBind::bindGauge(uint32_t value) { setVar(allocateObject<kvx_SnmpGauge>(value)); }
void kvx_SnmpVarBind::bindNull() { setVar(allocateObject<kvx_SnmpNull>()); }
void kvx_SnmpVarBind::bindIP(const char16_t* dotted) { setVar(allocateObject<kvx_SnmpIP>(dotted)); }
void kvx_SnmpVarBind::bindOID(const char16_t* dotted) { setVar(allocateObject<kvx_SnmpOID>(dotted)); }

// A negative length counts as 0; cast directly, -1 would become 4294967295. The octet string
// copies the bytes, so the caller keeps its buffer.
void kvx_SnmpVarBind::bindOctStr(const unsigned char* bytes, int length) {
  setVar(allocateObject<kvx_SnmpOctStr>(bytes, static_cast<unsigned>(length < 0 ? 0 : length)));
}
