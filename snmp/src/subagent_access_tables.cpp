// The table builders of CSubAgentAccess: whole tables of cells added to
// (and removed from) the instance tree at setup.
#include <memory>

#include "kvx/platform/status_exception.h"
#include "kvx/snmp/subagent_access.h"
#include "subagent/subagent_events.h"

namespace codes = kvx::status::subagent;
using kvx::snmp::subagent::logEvent;

namespace {

uint32_t columnId(const uint32_t* columnIds, int column) {
  return columnIds ? columnIds[column] : static_cast<uint32_t>(column + 1);
}

// The key of one row of a text-indexed table: baseOid, then the row's text.
// Its column sub-identifier (the last of baseOid) is set per column.
kvx_SnmpOID textRowKey(const char16_t* baseOid, const char16_t* rowText) {
  kvx_SnmpOID key(baseOid);
  key.appendText(rowText);
  return key;
}

}  // namespace

void CSubAgentAccess::BuildMibTreeTable(int rows, int columns, const uint32_t* rowIndexes, void* const* columnData,
                                        const char16_t* baseOid, const uint32_t* columnIds, int columnFromEnd) {
  logEvent(codes::kTraceBuildTable);
  if (rows < 1 || !rowIndexes) kvx::raiseFatal(codes::kTableRowsInvalid);
  if (columns < 1) kvx::raiseFatal(codes::kTableColumnsInvalid);
  if (!columnData) kvx::raiseFatal(codes::kTableColumnDataMissing);
  if (!baseOid) kvx::raiseFatal(codes::kTableBaseOidMissing);

  kvx_SnmpOID key(baseOid);
  const int n = key.countSubIDs();
  for (int r = 0; r < rows; ++r) {
    key.setIDAt(n, rowIndexes[r]);
    for (int c = 0; c < columns; ++c) {
      key.setIDAt(n - columnFromEnd + 1, columnId(columnIds, c));
      instanceTree().add(key, columnData[c]);
    }
  }
}

void CSubAgentAccess::BuildMibTreeTableNonInteger(int rows, int columns, const char16_t* const* rowIndexTexts,
                                                  void* const* columnData, const char16_t* baseOid,
                                                  const uint32_t* columnIds, uint32_t* columnPosition) {
  logEvent(codes::kTraceBuildTextTable);
  // Without the row texts there is no row to build: the same refusal as
  // for a row count below 1.
  if (rows < 1 || !rowIndexTexts) kvx::raiseFatal(codes::kTextTableRowsInvalid);
  if (columns < 1) kvx::raiseFatal(codes::kTextTableColumnsInvalid);
  if (!columnData) kvx::raiseFatal(codes::kTextTableColumnDataMissing);
  if (!baseOid) kvx::raiseFatal(codes::kTextTableBaseOidMissing);

  const int n = kvx_SnmpOID(baseOid).countSubIDs();
  if (columnPosition) *columnPosition = static_cast<uint32_t>(getOID().countSubIDs() + n);
  for (int r = 0; r < rows; ++r) {
    kvx_SnmpOID key = textRowKey(baseOid, rowIndexTexts[r]);
    for (int c = 0; c < columns; ++c) {
      key.setIDAt(n, columnId(columnIds, c));
      instanceTree().add(key, columnData[c]);
    }
  }
}

void CSubAgentAccess::RemoveMibTreeTableNonInteger(int rows, int columns, const char16_t* const* rowIndexTexts,
                                                   const char16_t* baseOid, const uint32_t* columnIds) {
  logEvent(codes::kTraceRemoveTextTable);
  // The raises are continuable; a handler that resumes gets a call that
  // touches nothing, since the arguments are unusable.
  if (rows < 1 || !rowIndexTexts) {
    kvx::raise(codes::kRemoveTableRowsInvalid);
    return;
  }
  if (columns < 1) {
    kvx::raise(codes::kRemoveTableColumnsInvalid);
    return;
  }
  if (!baseOid) {
    kvx::raise(codes::kRemoveTableBaseOidMissing);
    return;
  }

  const int n = kvx_SnmpOID(baseOid).countSubIDs();
  for (int r = 0; r < rows; ++r) {
    kvx_SnmpOID key = textRowKey(baseOid, rowIndexTexts[r]);
    for (int c = 0; c < columns; ++c) {
      key.setIDAt(n, columnId(columnIds, c));
      instanceTree().remove(key);
    }
  }
}
