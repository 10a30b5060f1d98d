// CSubAgentAccess: the access object that sub-agent programs derive from.
//
// It answers the runtime's calls by looking cells up in its instance tree,
// a kvx_SnmpMibTree from instance OIDs (relative to the object's own OID)
// to data pointers of the derived class, and hands each cell found to the
// derived class's HandleLookup. The table builders fill the tree for whole
// tables, with integer or text row indexes. A second tree of the same kind
// is the derived class's to use; nothing in the library fills it.
//
// get, getNext, query, set and cleanup log their trace and call
// DoOidLookups with op 1, 2, 3, 4 and 5:
//   - get-next (op 2) finds the first cell after the binding's OID (the
//     first cell of all when the OID is not past this object's OID), sets
//     the binding's OID to it and asks HandleLookup with op 1; a result of
//     6 (noAccess) skips that cell and tries the next. No cell: 0x82.
//   - the other ops serve every binding of the message that falls in this
//     subtree and is still open (not valid, no errorStat yet), in order: a
//     binding whose cell is missing gets 0x80 when its OID ends in 0, else
//     0x81, and the call stops there, as it does at the first handler
//     result that is not 0. A binding outside this subtree gets 0x80.
// Every result is also stored in the errorStat of the binding it is about.
// A failure raised inside HandleLookup is logged (KVXLogException) and
// turns into 5 (genErr) for the binding handed in.
//
// Handlers mark each binding they complete as valid.
#pragma once

#include <cstdint>

#include "kvx/platform/export.h"
#include "kvx/snmp/mib_tree.h"
#include "kvx/snmp/snmp_access.h"

class KVX_EXPORT CSubAgentAccess : public kvx_SnmpAccess {
public:
  // Logs 0x41480004. Not registered, both trees empty (32/32).
  CSubAgentAccess();
  explicit CSubAgentAccess(const kvx_SnmpOID& oid, int32_t priority = kDefaultPriority,
                           const kvx_SnmpContext* context = nullptr);
  ~CSubAgentAccess() override;
  CSubAgentAccess(const CSubAgentAccess&) = delete;
  CSubAgentAccess& operator=(const CSubAgentAccess&) = delete;

  kvx_SnmpStatus get(kvx_SnmpMsg& msg, kvx_SnmpVarBind& binding, kvx_SnmpOID& instance, int transactionId) override;
  kvx_SnmpStatus set(kvx_SnmpMsg& msg, kvx_SnmpVarBind& binding, kvx_SnmpOID& instance, int transactionId) override;
  kvx_SnmpStatus query(kvx_SnmpMsg& msg, kvx_SnmpVarBind& binding, kvx_SnmpOID& instance,
                       int transactionId) override;
  kvx_SnmpStatus getNext(kvx_SnmpMsg& msg, kvx_SnmpVarBind& binding, kvx_SnmpOID& instance,
                         int transactionId) override;
  kvx_SnmpStatus cleanup(kvx_SnmpMsg& msg, kvx_SnmpVarBind& binding, kvx_SnmpOID& instance, int transactionId,
                         kvx_SnmpCleanupType type) override;

  // Called by the runtime with the sub-agent's setup text, after Initialize.
  virtual void Setup(const char16_t* setupText) = 0;

  // Adds rows x columns cells to the instance tree. For row r and column c
  // the key is baseOid with its last sub-identifier set to rowIndexes[r]
  // and the one columnFromEnd - 1 before it set to columnIds[c] (c + 1
  // without columnIds); the data is columnData[c]. Logs 0x41480006. Raises,
  // not continuable and without parameter: rows < 1 or no rowIndexes
  // 0xC1480003, columns < 1 0xC1480006, no columnData 0xC1480009, no
  // baseOid 0xC148000B.
  virtual void BuildMibTreeTable(int rows, int columns, const uint32_t* rowIndexes, void* const* columnData,
                                 const char16_t* baseOid, const uint32_t* columnIds, int columnFromEnd);
  // Adds the cells of a table indexed by text: for row r the key is baseOid
  // followed by the dotted rowIndexTexts[r], with baseOid's last
  // sub-identifier (the column) set to columnIds[c] (c + 1 without
  // columnIds). *columnPosition (when given) receives the column's 1-based
  // position in a full OID under this object. Logs 0x41480007. Raises, not
  // continuable: rows < 1 or no rowIndexTexts 0xC1480004, columns < 1
  // 0xC1480007, no columnData 0xC148000A, no baseOid 0xC148000C.
  virtual void BuildMibTreeTableNonInteger(int rows, int columns, const char16_t* const* rowIndexTexts,
                                           void* const* columnData, const char16_t* baseOid,
                                           const uint32_t* columnIds, uint32_t* columnPosition);
  // Removes exactly the cells the text-indexed build added. Logs 0x41480008.
  // Its checks raise continuably (rows 0xC1480005, columns 0xC1480008, no
  // baseOid 0xC148000D); a handler that continues gets a call that removes
  // nothing.
  virtual void RemoveMibTreeTableNonInteger(int rows, int columns, const char16_t* const* rowIndexTexts,
                                            const char16_t* baseOid, const uint32_t* columnIds);
  // Called by the runtime (with null) before Setup. Logs 0x41480005.
  virtual void Initialize(const char16_t* text);
  // The lookup behind get, getNext, query, set and cleanup (see above).
  // Logs 0x4148000F. Allocation failures raise 0xC1480011.
  virtual kvx_SnmpStatus DoOidLookups(SnmpOpType op, kvx_SnmpMsg& msg, kvx_SnmpVarBind& binding,
                                      kvx_SnmpOID& instance, int transactionId, kvx_SnmpCleanupType cleanupType);
  // The derived class's handler of one cell: it reads or writes the value
  // of binding, marks the binding valid when it completed it, and returns
  // the result.
  virtual kvx_SnmpStatus HandleLookup(kvx_SnmpMibTree::Result& cell, SnmpOpType op, kvx_SnmpMsg& msg,
                                      kvx_SnmpVarBind& binding, kvx_SnmpOID& instance, int transactionId,
                                      kvx_SnmpCleanupType cleanupType) = 0;

  // Set by the runtime while the object is registered with the master.
  bool isRegistered() const { return registered_ != 0; }
  void setRegistered(bool registered) { registered_ = registered ? 1 : 0; }
  kvx_SnmpMibTree& instanceTree() { return instanceTree_; }
  const kvx_SnmpMibTree& instanceTree() const { return instanceTree_; }
  kvx_SnmpMibTree& secondTree() { return secondTree_; }

protected:
  // The handler of an index column: get binds INTEGER = the binding OID's
  // last sub-identifier, marks the binding valid and returns 0; query, set
  // and cleanup give 17 (notWritable); anything else 5.
  kvx_SnmpStatus GetIntegerIndex(SnmpOpType op, kvx_SnmpMsg& msg, kvx_SnmpVarBind& binding, kvx_SnmpOID& instance,
                                 int transactionId, kvx_SnmpCleanupType cleanupType);
  // The dotted text of the binding OID after its first `position`
  // sub-identifiers: a new text the caller delete[]s. Logs 0x41480009.
  char16_t* GetNonIntegerIndex(int position, const kvx_SnmpVarBind& binding);
  // A fixed-text cell: get binds the text as an OCTET STRING; get, query,
  // set and cleanup mark the binding valid and give 0; anything else 5.
  kvx_SnmpStatus TemporaryOidHandler(SnmpOpType op, kvx_SnmpVarBind& binding, const char* text);
  // For each of the n oids, the binding of msg whose OID equals it: *found
  // becomes a new array of n entries (null where none matched) that the
  // caller delete[]s. Returns the number matched. Logs 0x4148001B; an
  // allocation failure raises 0xC1480011.
  int GetVarbindsFromMsg(int n, kvx_SnmpOID* const* oids, kvx_SnmpMsg& msg, kvx_SnmpVarBind*** found);
  // As GetVarbindsFromMsg (*matched receives its count), and *matchedValid
  // the number of those matched bindings that are valid. Returns the number
  // of valid bindings in msg. Logs 0x4148001C, then 0x01480003 with that
  // number and *matchedValid.
  int GetVarbindsProcessedCount(int n, kvx_SnmpOID* const* oids, kvx_SnmpMsg& msg, kvx_SnmpVarBind*** found,
                                int* matched, int* matchedValid);

private:
  kvx_SnmpStatus lookupNext(kvx_SnmpMsg& msg, kvx_SnmpVarBind& binding, int transactionId,
                            kvx_SnmpCleanupType cleanupType);
  kvx_SnmpStatus lookupExact(SnmpOpType op, kvx_SnmpMsg& msg, kvx_SnmpVarBind& binding, int transactionId,
                             kvx_SnmpCleanupType cleanupType);

  int32_t registered_;
  kvx_SnmpMibTree instanceTree_;
  kvx_SnmpMibTree secondTree_;
};
