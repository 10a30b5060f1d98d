// SNMP version 1 PDUs: requests and responses, and the trap.
//
// A PDU owns its binding list and every binding in it. The type code is the
// PDU's BER tag, except for the trap, whose object carries 0xA7 while its
// wire tag is 0xA4 (the codec translates).
//
// clone() and the copy operations share the binding list with the source
// instead of copying it: the clone is meant for a short-lived use in which
// the caller detaches the list with releaseList() before deleting the clone,
// so the source keeps its bindings. Deleting a clone that still holds the
// shared list deletes the source's bindings.
#pragma once

#include <cstdint>

#include "kvx/platform/export.h"
#include "kvx/snmp/link_list.h"
#include "kvx/snmp/oid.h"
#include "kvx/snmp/values.h"
#include "kvx/snmp/varbind.h"

namespace kvx::snmp {
inline constexpr unsigned char kPduGetRequest = 0xA0;
inline constexpr unsigned char kPduGetNextRequest = 0xA1;
inline constexpr unsigned char kPduGetResponse = 0xA2;
inline constexpr unsigned char kPduSetRequest = 0xA3;
inline constexpr unsigned char kPduTrapWire = 0xA4;
inline constexpr unsigned char kPduTrap = 0xA7;
}  // namespace kvx::snmp

using kvx_VarBindList = kvx_LinkList<kvx_SnmpVarBind*>;

class KVX_EXPORT kvx_SnmpPDU : public kvx::snmp::Recycled {
public:
  virtual kvx_SnmpPDU* clone() const = 0;
  // Deletes every binding, then the list.
  virtual ~kvx_SnmpPDU();

  // The binding at the 1-based position; out of range raises 0xC1980001.
  kvx_SnmpVarBind* getVarBind(int position) const;
  // 0 when there is no list.
  int getVarBindCount() const { return list_ ? list_->getCount() : 0; }
  // Appends to the list (creating one when it was released); the PDU owns
  // the binding from then on.
  void addVarBind(kvx_SnmpVarBind* binding);
  // The list itself, or null after releaseList().
  kvx_VarBindList* getList() const { return list_; }
  // Hands the list out and clears the field.
  kvx_VarBindList* releaseList();

  void setType(unsigned char type) { type_ = type; }
  unsigned char getType() const { return type_; }
  bool isValid() const { return valid_; }
  void setValid() { valid_ = true; }

protected:
  // An empty list; the type is left for the caller to set.
  kvx_SnmpPDU();
  // Adopts the list.
  explicit kvx_SnmpPDU(kvx_VarBindList* list);
  // Copy the list pointer (shared), valid and type.
  kvx_SnmpPDU(const kvx_SnmpPDU& other);
  kvx_SnmpPDU& operator=(const kvx_SnmpPDU& other);

private:
  kvx_VarBindList* list_;
  bool valid_;
  uint8_t type_;
};

// GetRequest, GetNextRequest, GetResponse and SetRequest.
class KVX_EXPORT kvx_SnmpRRPDU : public kvx_SnmpPDU {
public:
  kvx_SnmpRRPDU();
  // Same type, valid, request id, error status and index; shares the list.
  kvx_SnmpRRPDU* clone() const override;

  void setRRID(uint32_t id) { requestId_ = id; }
  uint32_t getRRID() const { return requestId_; }
  void setErrStat(uint32_t status) { errorStatus_ = status; }
  uint32_t getErrStat() const { return errorStatus_; }
  void setErrIdx(uint32_t index) { errorIndex_ = index; }
  uint32_t getErrIdx() const { return errorIndex_; }

protected:
  kvx_SnmpRRPDU(const kvx_SnmpRRPDU&) = default;

private:
  uint32_t requestId_;
  uint32_t errorStatus_;
  uint32_t errorIndex_;
};

// The version 1 trap. It owns its enterprise, time stamp and agent address
// and deletes them with itself; each setter deletes the object it replaces.
class KVX_EXPORT kvx_SnmpTrapPDU : public kvx_SnmpPDU {
public:
  kvx_SnmpTrapPDU();
  ~kvx_SnmpTrapPDU() override;
  // Shares the binding list; the enterprise, time stamp and address are
  // copied, so that clone and source each delete their own.
  kvx_SnmpTrapPDU* clone() const override;

  void setEnterprise(kvx_SnmpOID* enterprise);
  // The stored object (the PDU keeps it).
  kvx_SnmpOID* getEnterprise() const { return enterprise_; }
  void setIpAddress(kvx_SnmpIP* address);
  // A new copy that the caller owns; null when none is set.
  kvx_SnmpIP* getIpAddress() const;
  void setTimeTicks(kvx_SnmpTimeTicks* timeStamp);
  // A new copy that the caller owns; null when none is set.
  kvx_SnmpTimeTicks* getTimeTicks() const;
  void setGenericTrap(int32_t value) { genericTrap_ = value; }
  int32_t getGenericTrap() const { return genericTrap_; }
  void setSpecificTrap(int32_t value) { specificTrap_ = value; }
  int32_t getSpecificTrap() const { return specificTrap_; }

  // Read access without a copy, for the codec.
  const kvx_SnmpIP* ipAddress() const { return address_; }
  const kvx_SnmpTimeTicks* timeTicks() const { return timeStamp_; }

protected:
  kvx_SnmpTrapPDU(const kvx_SnmpTrapPDU& other);

private:
  kvx_SnmpOID* enterprise_;
  int32_t genericTrap_;
  int32_t specificTrap_;
  kvx_SnmpTimeTicks* timeStamp_;
  kvx_SnmpIP* address_;
};
