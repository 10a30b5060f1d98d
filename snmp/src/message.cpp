/*
 * Holds one PDU and one context as a message and deletes both with it, so callers hand over what
 * they pass in. A null context is replaced by a new community context, while the PDU may stay null
 * until the first addVarBind creates one.
 */
#include "kvx/snmp/message.h"

#include "allocation.h"

using kvx::snmp::allocateObject;

kvx_SnmpMsg::kvx_SnmpMsg() : kvx_SnmpMsg(nullptr, nullptr, 0) {}

kvx_SnmpMsg::kvx_SnmpMsg(kvx_SnmpPDU* pdu) : kvx_SnmpMsg(pdu, nullptr, 0) {}

kvx_SnmpMsg::kvx_SnmpMsg(kvx_SnmpPDU* pdu, kvx_SnmpContext* context) : kvx_SnmpMsg(pdu, context, 0) {}

kvx_SnmpMsg::kvx_SnmpMsg(kvx_SnmpPDU* pdu, kvx_SnmpContext* context, int32_t version)
    : context_(context ? context : allocateObject<kvx_SnmpCommunityContext>()),
      pdu_(pdu),
      version_(version),
      encryptionRequired_(false) {}

kvx_SnmpMsg::~kvx_SnmpMsg() {
  delete context_;
  delete pdu_;
}

void kvx_SnmpMsg::setContext(kvx_SnmpContext* context) {
  // Setting the context already held must do nothing: the delete below would otherwise leave
  // context_ pointing at freed memory.
  if (context == context_) return;
  delete context_;
  context_ = context ? context : allocateObject<kvx_SnmpCommunityContext>();
}

void kvx_SnmpMsg::addVarBind(kvx_SnmpVarBind* binding) {
  if (!pdu_) {
    auto* pdu = allocateObject<kvx_SnmpRRPDU>();
    pdu->setType(kvx::snmp::kPduGetNextRequest);
    pdu_ = pdu;
  }
  pdu_->addVarBind(binding);
}

kvx_SnmpMsg* kvx_SnmpMsg::clone() const {
  kvx_SnmpContext* context = context_->clone();
  kvx_SnmpPDU* pdu = pdu_ ? pdu_->clone() : nullptr;
  return allocateObject<kvx_SnmpMsg>(pdu, context);
}
