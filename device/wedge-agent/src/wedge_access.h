// The wedge table of the device's agent: columns 2-6 under
// 1.3.6.1.4.1.79931.15.3.2.1.1, one row per reader device (row r is the
// r-th subkey of ADCDevices, read once at start), values in the registry
// (wedge_store.h).
//
// Sets are checked at TestSet and refused with the AgentX error that the
// agent turns into SNMPv1 badValue:
//   - a value of the wrong type: wrongType (7);
//   - a text over 127 bytes: wrongLength (8);
//   - a state other than 0 or 1, a code page that is not a single-byte page
//     of the device: wrongValue (10).
// CommitSet writes the registry (commitFailed, 14, when it refuses) and
// keeps the old value for an UndoSet.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kvx/snmp/subagent_access.h"
#include "wedge_store.h"

namespace kvx::wedge {

inline constexpr char16_t kWedgeEntryOid[] = u"1.3.6.1.4.1.79931.15.3.2.1.1";

class WedgeAccess : public CSubAgentAccess {
public:
  WedgeAccess();

  void Setup(const char16_t* setupText) override;
  kvx_SnmpStatus HandleLookup(kvx_SnmpMibTree::Result& cell, SnmpOpType op, kvx_SnmpMsg& msg,
                              kvx_SnmpVarBind& binding, kvx_SnmpOID& instance, int transactionId,
                              kvx_SnmpCleanupType cleanupType) override;

  const std::vector<std::u16string>& devices() const { return devices_; }

  // The check of a proposed value: 0, or the AgentX error.
  static kvx_SnmpStatus checkValue(Column column, const kvx_SnmpVar* value);

private:
  kvx_SnmpStatus get(Column column, const std::u16string& device, kvx_SnmpVarBind& binding);
  kvx_SnmpStatus commit(Column column, uint32_t row, const std::u16string& device, const kvx_SnmpVar* value);

  std::vector<std::u16string> devices_;
  // The cells' data pointers: one per column, column 2 first.
  Column columns_[5] = {Column::State, Column::Preamble, Column::Postamble, Column::DataGrid, Column::CodePage};
  // Old values of the cells a pending set changed, by (column, row).
  std::map<std::pair<uint32_t, uint32_t>, CellValue> undo_;
};

}  // namespace kvx::wedge
