/*
 * Supplies the base of an access object: an OID, an optional context, a priority and two column
 * numbers, with default handlers that turn their operation down. The object owns private copies of
 * the OID and context; setOID and setContext replace them, and assignment uses both. The default
 * handlers answer through refuse, so the status they return and the one in the binding agree.
 */
#include "kvx/snmp/snmp_access.h"


namespace {

kvx_SnmpStatus refuse(kvx_SnmpVarBind& binding, kvx_SnmpStatus status) {
  binding.setErrorStat(status);
  return status;
}

}  // namespace

kvx_SnmpAccess::kvx_SnmpAccess() : kvx_SnmpAccess(kvx_SnmpOID(), nullptr, kDefaultPriority) {}

kvx_SnmpAccess::kvx_SnmpAccess(const kvx_SnmpOID& oid) : kvx_SnmpAccess(oid, nullptr, kDefaultPriority) {}

kvx_SnmpAccess::kvx_SnmpAccess(const kvx_SnmpOID& oid, int32_t priority) : kvx_SnmpAccess(oid, nullptr, priority) {}

kvx_SnmpAccess::kvx_SnmpAccess(const kvx_SnmpOID& oid, const kvx_SnmpContext* context)
    : kvx_SnmpAccess(oid, context, kDefaultPriority) {}

kvx_SnmpAccess::kvx_SnmpAccess(const kvx_SnmpOID& oid, const kvx_SnmpContext* context, int32_t priority)
    : oid_(oid.clone()),
      context_(context ? context->clone() : nullptr),
      priority_(priority),
      columnOffset_(0),
      lastColumn_(0) {}

kvx_SnmpAccess::kvx_SnmpAccess(const kvx_SnmpAccess& other)
    : kvx_SnmpAccess(*other.oid_, other.context_, other.priority_) {
  // The constructor called above sets both column fields to 0, so they can only be copied
  // afterwards.
  columnOffset_ = other.columnOffset_;
  lastColumn_ = other.lastColumn_;
}

kvx_SnmpAccess& kvx_SnmpAccess::operator=(const kvx_SnmpAccess& other) {
  if (this == &other) return *this;
  setOID(*other.oid_);
  setContext(other.context_);
  priority_ = other.priority_;
  columnOffset_ = other.columnOffset_;
  lastColumn_ = other.lastColumn_;
  return *this;
}

kvx_SnmpAccess::~kvx_SnmpAccess() {
  delete oid_;
  delete context_;
}

void kvx_SnmpAccess::setOID(const kvx_SnmpOID& oid) {
  // A fresh copy rather than assignment: assigning an empty OID would leave
  // the old one in place.
  kvx_SnmpOID* copy = oid.clone();
  // The old OID goes only after the copy is made, because oid may refer to it.
  delete oid_;
  oid_ = copy;
}

void kvx_SnmpAccess::setContext(const kvx_SnmpContext* context) {
  // Cloned before the delete, so the context passed in may be the one already held; null clears
  // it.
  kvx_SnmpContext* copy = context ? context->clone() : nullptr;
  delete context_;
  context_ = copy;
}

kvx_SnmpStatus kvx_SnmpAccess::get(kvx_SnmpMsg&, kvx_SnmpVarBind& binding, kvx_SnmpOID&, int) {
  return refuse(binding, kvx_SnmpNoSuchObject);
}

kvx_SnmpStatus kvx_SnmpAccess::set(kvx_SnmpMsg&, kvx_SnmpVarBind& binding, kvx_SnmpOID&, int) {
  return refuse(binding, kvx_SnmpGenErr);
}

kvx_SnmpStatus kvx_SnmpAccess::query(kvx_SnmpMsg&, kvx_SnmpVarBind& binding, kvx_SnmpOID&, int) {
  return refuse(binding, kvx_SnmpNotWritable);
}

kvx_SnmpStatus kvx_SnmpAccess::getNext(kvx_SnmpMsg&, kvx_SnmpVarBind& binding, kvx_SnmpOID&, int) {
  // Tells a GetNext walk that this object has no successor to give; walkNext then goes on to later
  // registrations.
  return refuse(binding, kvx_SnmpEndOfMibView);
}

kvx_SnmpStatus kvx_SnmpAccess::cleanup(kvx_SnmpMsg&, kvx_SnmpVarBind& binding, kvx_SnmpOID&, int,
                                       kvx_SnmpCleanupType type) {
  // Only an undo is reported as failed. For any other cleanup type refuse stores and returns
  // kvx_SnmpNoError, which is a success in spite of its name.
  return refuse(binding, type == kvx_SnmpCleanupUndo ? kvx_SnmpUndoFailed : kvx_SnmpNoError);
}
