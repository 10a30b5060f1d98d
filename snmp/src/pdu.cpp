/*
 * Holds the binding list that request and trap PDUs have in common, and adds the fields of each
 * kind. The destructor deletes the list with its bindings unless releaseList has taken it away.
 * After that list_ is null: getVarBind raises and addVarBind starts a new list. The trap kind also
 * owns three objects, which its setters replace and its destructor deletes.
 */
#include "kvx/snmp/pdu.h"

#include "allocation.h"
#include "kvx/platform/status_exception.h"
#include "kvx/snmp/status.h"

using kvx::snmp::allocateObject;

// --- common part ------------------------------------------------------------

kvx_SnmpPDU::kvx_SnmpPDU() : list_(allocateObject<kvx_VarBindList>()), valid_(false), type_(0) {}

kvx_SnmpPDU::kvx_SnmpPDU(kvx_VarBindList* list) : list_(list), valid_(false), type_(0) {}

// Copies the list pointer, not the list, so a binding added to that list through one PDU is seen
// through the other.
kvx_SnmpPDU::kvx_SnmpPDU(const kvx_SnmpPDU& other) = default;
kvx_SnmpPDU& kvx_SnmpPDU::operator=(const kvx_SnmpPDU& other) = default;

kvx_SnmpPDU::~kvx_SnmpPDU() {
  if (!list_) return;
  list_->reset();
  // Deletes the binding that next returns, then has removeCurrent take its entry out, so no
  // deleted pointer is left in the list when the list itself goes.
  while (list_->hasNext()) {
    delete list_->next();
    list_->removeCurrent();
  }
  delete list_;
}

kvx_SnmpVarBind* kvx_SnmpPDU::getVarBind(int position) const {
  if (!list_) kvx::raiseFatal(kvx::status::list::kOutOfRange);
  // Positions count from 1 and the list from 0: position 1 reads entry 0.
  return list_->getAt(position - 1);
}

void kvx_SnmpPDU::addVarBind(kvx_SnmpVarBind* binding) {
  if (!list_) list_ = allocateObject<kvx_VarBindList>();
  list_->append(binding);
}

kvx_VarBindList* kvx_SnmpPDU::releaseList() {
  kvx_VarBindList* list = list_;
  list_ = nullptr;
  return list;
}

// --- request / response -----------------------------------------------------

kvx_SnmpRRPDU::kvx_SnmpRRPDU() : requestId_(0), errorStatus_(0), errorIndex_(0) {}

kvx_SnmpRRPDU* kvx_SnmpRRPDU::clone() const {
  // With nothrow, a failure of this allocation gives null and is raised as kAllocationFailed
  // instead of std::bad_alloc.
  kvx_SnmpRRPDU* copy = new (std::nothrow) kvx_SnmpRRPDU(*this);
  if (!copy) kvx::raiseFatal(kvx::status::snmp::kAllocationFailed);
  return copy;
}

// --- trap -----------------------------------------------------------------------

kvx_SnmpTrapPDU::kvx_SnmpTrapPDU()
    : enterprise_(nullptr), genericTrap_(0), specificTrap_(0), timeStamp_(nullptr), address_(nullptr) {
  setType(kvx::snmp::kPduTrap);
}

kvx_SnmpTrapPDU::~kvx_SnmpTrapPDU() {
  delete enterprise_;
  delete timeStamp_;
  delete address_;
}

// The base part shares the list, as for every PDU clone; the three objects
// are copied so that each PDU deletes its own.
kvx_SnmpTrapPDU::kvx_SnmpTrapPDU(const kvx_SnmpTrapPDU& other)
    : kvx_SnmpPDU(other),
      enterprise_(other.enterprise_ ? other.enterprise_->clone() : nullptr),
      genericTrap_(other.genericTrap_),
      specificTrap_(other.specificTrap_),
      timeStamp_(other.timeStamp_ ? allocateObject<kvx_SnmpTimeTicks>(*other.timeStamp_) : nullptr),
      address_(other.address_ ? allocateObject<kvx_SnmpIP>(*other.address_) : nullptr) {}

kvx_SnmpTrapPDU* kvx_SnmpTrapPDU::clone() const {
  kvx_SnmpTrapPDU* copy = new (std::nothrow) kvx_SnmpTrapPDU(*this);
  if (!copy) kvx::raiseFatal(kvx::status::snmp::kAllocationFailed);
  return copy;
}

void kvx_SnmpTrapPDU::setEnterprise(kvx_SnmpOID* enterprise) {
  // The PDU takes ownership of the argument. The object already held must not be deleted, as its
  // pointer is stored again below; null clears the field.
  if (enterprise != enterprise_) delete enterprise_;
  enterprise_ = enterprise;
}

void kvx_SnmpTrapPDU::setIpAddress(kvx_SnmpIP* address) {
  if (address != address_) delete address_;
  address_ = address;
}

void kvx_SnmpTrapPDU::setTimeTicks(kvx_SnmpTimeTicks* timeStamp) {
  if (timeStamp != timeStamp_) delete timeStamp_;
  timeStamp_ = timeStamp;
}

kvx_SnmpIP* kvx_SnmpTrapPDU::getIpAddress() const {
  // The caller gets a new object of its own, which a later setIpAddress does not touch, or null
  // when no address is set.
  return address_ ? allocateObject<kvx_SnmpIP>(*address_) : nullptr;
}

kvx_SnmpTimeTicks* kvx_SnmpTrapPDU::getTimeTicks() const {
  return timeStamp_ ? allocateObject<kvx_SnmpTimeTicks>(*timeStamp_) : nullptr;
}
