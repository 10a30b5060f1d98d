// kvx_SnmpAccess: the object that answers for one registered MIB subtree of
// a sub-agent.
//
// It holds the subtree's OID, an optional context, the registration
// priority (128 unless set) and, for a table registration, the 1-based
// position of the column sub-identifier in the OID (AgentX's range_subid)
// and the highest column registered (its upper_bound); both are 0 for a
// plain subtree. OID and context are owned copies.
//
// The sub-agent's receive thread calls get, set, query (AgentX TestSet),
// getNext and cleanup (CleanupSet, or UndoSet with kvx_SnmpCleanupUndo).
// Each returns a kvx_SnmpStatus and also stores it in the binding's
// errorStat. The base class refuses everything: get 0x80, set 5, query 17,
// getNext 0x82, cleanup 15 for an undo and 0 for a cleanup.
#pragma once

#include <cstdint>

#include "kvx/platform/export.h"
#include "kvx/snmp/context.h"
#include "kvx/snmp/message.h"
#include "kvx/snmp/oid.h"
#include "kvx/snmp/varbind.h"

enum SnmpOpType : int32_t {
  SnmpOpGet = 1,
  SnmpOpGetNext = 2,
  SnmpOpQuery = 3,  // AgentX TestSet
  SnmpOpSet = 4,    // AgentX CommitSet
  SnmpOpCleanup = 5,
};

enum kvx_SnmpCleanupType : int32_t {
  kvx_SnmpCleanup = 0,  // CleanupSet
  kvx_SnmpCleanupUndo = 1,  // UndoSet
};

// The result of every operation on an access object.
enum kvx_SnmpStatus : int32_t {
  kvx_SnmpNoError = 0,
  kvx_SnmpNoSuchName = 2,
  kvx_SnmpGenErr = 5,
  kvx_SnmpNoAccess = 6,  // during get-next: skip this instance
  kvx_SnmpResourceUnavailable = 13,
  kvx_SnmpUndoFailed = 15,
  kvx_SnmpNotWritable = 17,
  kvx_SnmpNoSuchObject = 0x80,
  kvx_SnmpNoSuchInstance = 0x81,
  kvx_SnmpEndOfMibView = 0x82,
  kvx_SnmpNoValue = 0xFF,  // no value, and not an error
};

class KVX_EXPORT kvx_SnmpAccess {
public:
  static constexpr int32_t kDefaultPriority = 128;

  kvx_SnmpAccess();
  explicit kvx_SnmpAccess(const kvx_SnmpOID& oid);
  kvx_SnmpAccess(const kvx_SnmpOID& oid, int32_t priority);
  // A null context means the default context.
  kvx_SnmpAccess(const kvx_SnmpOID& oid, const kvx_SnmpContext* context);
  kvx_SnmpAccess(const kvx_SnmpOID& oid, const kvx_SnmpContext* context, int32_t priority);
  // Member-wise, with copies of the OID and context.
  kvx_SnmpAccess(const kvx_SnmpAccess& other);
  kvx_SnmpAccess& operator=(const kvx_SnmpAccess& other);
  virtual ~kvx_SnmpAccess();

  virtual kvx_SnmpStatus get(kvx_SnmpMsg& msg, kvx_SnmpVarBind& binding, kvx_SnmpOID& instance, int transactionId);
  virtual kvx_SnmpStatus set(kvx_SnmpMsg& msg, kvx_SnmpVarBind& binding, kvx_SnmpOID& instance, int transactionId);
  virtual kvx_SnmpStatus query(kvx_SnmpMsg& msg, kvx_SnmpVarBind& binding, kvx_SnmpOID& instance,
                               int transactionId);
  virtual kvx_SnmpStatus getNext(kvx_SnmpMsg& msg, kvx_SnmpVarBind& binding, kvx_SnmpOID& instance,
                                 int transactionId);
  virtual kvx_SnmpStatus cleanup(kvx_SnmpMsg& msg, kvx_SnmpVarBind& binding, kvx_SnmpOID& instance,
                                 int transactionId, kvx_SnmpCleanupType type);

  // Replaces the OID with a copy.
  void setOID(const kvx_SnmpOID& oid);
  const kvx_SnmpOID& getOID() const { return *oid_; }
  // Replaces the context with a copy (null: the default context).
  void setContext(const kvx_SnmpContext* context);
  // The context, or null for the default one; the object keeps it.
  const kvx_SnmpContext* getContext() const { return context_; }
  void setPriority(int32_t priority) { priority_ = priority; }
  int32_t getPriority() const { return priority_; }
  void setColumnOffset(int32_t columnOffset) { columnOffset_ = columnOffset; }
  int32_t getColumnOffset() const { return columnOffset_; }
  void setLastColumn(int32_t lastColumn) { lastColumn_ = lastColumn; }
  int32_t getLastColumn() const { return lastColumn_; }

private:
  kvx_SnmpOID* oid_;
  kvx_SnmpContext* context_;
  int32_t priority_;
  int32_t columnOffset_;
  int32_t lastColumn_;
};
