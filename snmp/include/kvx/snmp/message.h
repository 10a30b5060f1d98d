// kvx_SnmpMsg: an SNMP message, the context and PDU that travel together.
//
// The message owns its context and its PDU. Version 0 is SNMP version 1,
// the only version the codec writes or accepts.
//
// A typical get request:
//   kvx_SnmpMsg msg;
//   msg.setContext(new kvx_SnmpCommunityContext(u"public"));
//   auto* binding = new kvx_SnmpVarBind(new kvx_SnmpOID(u"1.3.6.1.2.1.1.1.0"));
//   binding->bindNull();
//   msg.addVarBind(binding);               // creates a GetNextRequest PDU
//   msg.getPDU()->setType(kvx::snmp::kPduGetRequest);
#pragma once

#include <cstdint>

#include "kvx/platform/export.h"
#include "kvx/snmp/context.h"
#include "kvx/snmp/pdu.h"
#include "kvx/snmp/varbind.h"

class KVX_EXPORT kvx_SnmpMsg : public kvx::snmp::Recycled {
public:
  // An empty community context, no PDU, version 0, not encrypted.
  kvx_SnmpMsg();
  // Adopt what they are given; a null context gets an empty community.
  explicit kvx_SnmpMsg(kvx_SnmpPDU* pdu);
  kvx_SnmpMsg(kvx_SnmpPDU* pdu, kvx_SnmpContext* context);
  kvx_SnmpMsg(kvx_SnmpPDU* pdu, kvx_SnmpContext* context, int32_t version);
  ~kvx_SnmpMsg();
  kvx_SnmpMsg(const kvx_SnmpMsg&) = delete;
  kvx_SnmpMsg& operator=(const kvx_SnmpMsg&) = delete;

  // Deletes the old context and adopts the new one; null installs a fresh
  // empty community context.
  void setContext(kvx_SnmpContext* context);
  kvx_SnmpContext* getContext() const { return context_; }
  bool hasContext() const { return context_ != nullptr; }

  // Adopts the PDU. A PDU set before is not deleted: set it once.
  void setPDU(kvx_SnmpPDU* pdu) { pdu_ = pdu; }
  kvx_SnmpPDU* getPDU() const { return pdu_; }

  void setVersion(int32_t version) { version_ = version; }
  int32_t getVersion() const { return version_; }

  bool isEncryptionRequired() const { return encryptionRequired_; }
  // Asks the target to scramble this request when it sends it.
  void setEncryptionRequired(bool required) { encryptionRequired_ = required; }

  // Appends the binding to the PDU, which owns it from then on. A message
  // without a PDU first gets a new GetNextRequest PDU.
  void addVarBind(kvx_SnmpVarBind* binding);

  // A new message with a clone of the context and the PDU's clone (which
  // shares the binding list, see kvx_SnmpPDU). Version 0, not encrypted.
  kvx_SnmpMsg* clone() const;

private:
  kvx_SnmpContext* context_;
  kvx_SnmpPDU* pdu_;
  int32_t version_;
  bool encryptionRequired_;
};
