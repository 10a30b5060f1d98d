// kvx_SnmpVarBind: one variable binding, an OID and its value.
//
// The binding owns both and deletes them with itself. It is complete while
// it holds both an OID and a value. The valid flag and errorStat are marks
// the sub-agent sets while it works through a request; the codec ignores
// them.
#pragma once

#include <cstdint>

#include "kvx/platform/export.h"
#include "kvx/snmp/oid.h"
#include "kvx/snmp/recycled.h"
#include "kvx/snmp/values.h"

class KVX_EXPORT kvx_SnmpVarBind : public kvx::snmp::Recycled {
public:
  // No OID and no value.
  kvx_SnmpVarBind();
  // Adopts oid (heap-allocated, or null). No value yet.
  explicit kvx_SnmpVarBind(kvx_SnmpOID* oid);
  ~kvx_SnmpVarBind();
  kvx_SnmpVarBind(const kvx_SnmpVarBind&) = delete;
  kvx_SnmpVarBind& operator=(const kvx_SnmpVarBind&) = delete;

  // The binding keeps ownership of both.
  kvx_SnmpOID* getOID() const { return oid_; }
  kvx_SnmpVar* getVar() const { return var_; }

  // Deletes the current OID and adopts oid, which must live on the heap.
  void setOID(kvx_SnmpOID& oid);
  // Adopts a ready value (heap-allocated), deleting the previous one.
  void setVar(kvx_SnmpVar* var);
  // Hand the object out and clear the field without deleting it.
  kvx_SnmpOID* releaseOID();
  kvx_SnmpVar* releaseVar();

  // Each creates a new value of its type in place of the previous one.
  void bindInt32(int32_t value);
  void bindTimeTicks(uint32_t value);
  void bindCounter(uint32_t value);
  void bindGauge(uint32_t value);
  void bindNull();
  void bindIP(const char16_t* dotted);
  void bindOID(const char16_t* dotted);
  // A negative length counts as 0.
  void bindOctStr(const unsigned char* bytes, int length);

  bool isValid() const { return valid_; }
  void setValid() { valid_ = true; }
  void setInvalid() { valid_ = false; }
  bool isComplete() const { return complete_; }
  void setErrorStat(int errorStat) { errorStat_ = errorStat; }
  int getErrorStat() const { return errorStat_; }

private:
  void updateComplete() { complete_ = oid_ != nullptr && var_ != nullptr; }

  bool valid_;
  bool complete_;
  kvx_SnmpOID* oid_;
  kvx_SnmpVar* var_;
  int32_t errorStat_;
};
