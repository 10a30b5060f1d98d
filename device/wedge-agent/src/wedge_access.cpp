/*
 * Answers requests for the wedge table straight from the registry, without caching values. Setup
 * fixes the rows and gives the tree one pointer per column; HandleLookup gets that pointer back,
 * takes the row from the end of the instance and branches on the operation. A set runs in phases:
 * the query checks the value, the set writes it and stores the old one in undo_, and the cleanup
 * restores or forgets that old value.
 */
#include "wedge_access.h"

#include "kvx/platform/text.h"

namespace kvx::wedge {

namespace {

constexpr auto kWrongType = static_cast<kvx_SnmpStatus>(7);
constexpr auto kWrongLength = static_cast<kvx_SnmpStatus>(8);
constexpr auto kWrongValue = static_cast<kvx_SnmpStatus>(10);
constexpr auto kCommitFailed = static_cast<kvx_SnmpStatus>(14);

// Puts the status into the binding and also returns it, so both carry the same result. The binding
// is marked valid only on success.
kvx_SnmpStatus settle(kvx_SnmpVarBind& binding, kvx_SnmpStatus status) {
  binding.setErrorStat(status);
  if (status == kvx_SnmpNoError) binding.setValid();
  return status;
}

// Casts without looking at the type, so call it only after the type check in checkValue has
// passed; a null or differently typed value would be undefined behaviour. A text of length 0
// becomes an empty string without its data pointer being used.
CellValue valueOf(Column column, const kvx_SnmpVar* value) {
  if (isTextColumn(column)) {
    const auto* octets = static_cast<const kvx_SnmpOctStr*>(value);
    return {0, octets->getLength() ? std::string(reinterpret_cast<const char*>(octets->data()), octets->getLength())
                                   : std::string()};
  }
  return {static_cast<const kvx_SnmpInt32*>(value)->getValue(), {}};
}

}  // namespace

WedgeAccess::WedgeAccess() : CSubAgentAccess(kvx_SnmpOID(kWedgeEntryOid)) {}

void WedgeAccess::Setup(const char16_t*) {
  devices_ = readerDevices();
  if (devices_.empty()) return;  // an empty table: every request is noSuchInstance
  std::vector<uint32_t> rows;
  for (uint32_t row = 1; row <= devices_.size(); ++row) rows.push_back(row);
  // The cells point into columns_, a member, so this object must stay at its address for as long
  // as the tree is in use.
  void* data[5];
  uint32_t ids[5];
  for (int c = 0; c < 5; ++c) {
    data[c] = &columns_[c];
    ids[c] = static_cast<uint32_t>(columns_[c]);
  }
  BuildMibTreeTable(static_cast<int>(rows.size()), 5, rows.data(), data, u"0.0", ids, 2);
}

kvx_SnmpStatus WedgeAccess::checkValue(Column column, const kvx_SnmpVar* value) {
  const unsigned char expected = isTextColumn(column) ? kvx::snmp::kTypeOctetString : kvx::snmp::kTypeInteger;
  // Null is refused as a wrong type. This has to precede valueOf, which relies on the type.
  if (!value || value->getType() != expected) return kWrongType;
  const CellValue proposed = valueOf(column, value);
  switch (column) {
    case Column::State:
      return proposed.number == 0 || proposed.number == 1 ? kvx_SnmpNoError : kWrongValue;
    case Column::CodePage:
      // The sign is tested before the cast, since -1 would otherwise be looked up as page
      // 4294967295.
      return proposed.number > 0 && platform::CodePage::find(static_cast<uint32_t>(proposed.number))
                 ? kvx_SnmpNoError
                 : kWrongValue;
    default:
      return proposed.bytes.size() <= kMaxTextBytes ? kvx_SnmpNoError : kWrongLength;
  }
}

kvx_SnmpStatus WedgeAccess::get(Column column, const std::u16string& device, kvx_SnmpVarBind& binding) {
  const CellValue value = readCell(device, column);
  if (isTextColumn(column))
    binding.bindOctStr(reinterpret_cast<const unsigned char*>(value.bytes.data()), static_cast<int>(value.bytes.size()));
  else
    binding.bindInt32(value.number);
  return settle(binding, kvx_SnmpNoError);
}

kvx_SnmpStatus WedgeAccess::commit(Column column, uint32_t row, const std::u16string& device,
                                   const kvx_SnmpVar* value) {
  // The write does not rely on an earlier query: the value is checked again, and any refusal
  // becomes commitFailed in this phase.
  if (checkValue(column, value) != kvx_SnmpNoError) return kCommitFailed;
  // Has to be read before the write. A value missing from the registry is read as its default, so
  // an undo stores that default explicitly.
  const CellValue old = readCell(device, column);
  if (!writeCell(device, column, valueOf(column, value))) return kCommitFailed;
  // Reached only after a successful write. emplace leaves an existing entry alone: if a preamble
  // "a" is set to "b" and then "c" before the cleanup, the undo still restores "a".
  undo_.emplace(std::make_pair(static_cast<uint32_t>(column), row), old);
  return kvx_SnmpNoError;
}

kvx_SnmpStatus WedgeAccess::HandleLookup(kvx_SnmpMibTree::Result& cell, SnmpOpType op, kvx_SnmpMsg&,
                                         kvx_SnmpVarBind& binding, kvx_SnmpOID& instance, int,
                                         kvx_SnmpCleanupType cleanupType) {
  const Column column = *static_cast<Column*>(cell.data);
  // The row is the last subidentifier; an empty instance gives 0, which the range check turns into
  // noSuchInstance, as it does a row past the last device.
  const uint32_t row = instance.countSubIDs() ? instance.subIDs()[instance.countSubIDs() - 1] : 0;
  if (row < 1 || row > devices_.size()) return settle(binding, kvx_SnmpNoSuchInstance);
  const std::u16string& device = devices_[row - 1];
  switch (op) {
    case SnmpOpGet:
      return get(column, device, binding);
    case SnmpOpQuery:
      return settle(binding, checkValue(column, binding.getVar()));
    case SnmpOpSet:
      return settle(binding, commit(column, row, device, binding.getVar()));
    case SnmpOpCleanup: {
      const auto key = std::make_pair(static_cast<uint32_t>(column), row);
      if (cleanupType == kvx_SnmpCleanupUndo) {
        if (auto old = undo_.find(key); old != undo_.end() && !writeCell(device, column, old->second))
          return settle(binding, kvx_SnmpUndoFailed);
      }
      // Forgets the old value after an undo or any other cleanup, so the next set of this cell
      // records a fresh one.
      undo_.erase(key);
      return settle(binding, kvx_SnmpNoError);
    }
    default:
      return settle(binding, kvx_SnmpGenErr);
  }
}

}  // namespace kvx::wedge
