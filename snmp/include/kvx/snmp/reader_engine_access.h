// CReaderEngineSubAgentAccess: an access object whose table has one row per
// reader device of a given type in the registry.
//
// SetRowCount(deviceType) reads the device list, the key ADCDevices under
// HKEY_LOCAL_MACHINE\Software\Velmora: every subkey whose DWORD "Type"
// equals deviceType becomes a row, in enumeration order, with the subkey's
// name and its DWORD "ID".
// Registry failures raise the registry class's codes (0xC12E000C a value
// not readable, 0xC12E000D not a DWORD, 0xC12E000E the key not there,
// 0xC12E000F enumeration failed); they are continuable, and a subkey whose
// Type could not be read counts as not matching. Still abstract: Setup and
// HandleLookup stay with the derived class.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kvx/platform/export.h"
#include "kvx/snmp/subagent_access.h"

class KVX_EXPORT CReaderEngineSubAgentAccess : public CSubAgentAccess {
public:
  // Logs 0x41480012.
  CReaderEngineSubAgentAccess();
  explicit CReaderEngineSubAgentAccess(const kvx_SnmpOID& oid, int32_t priority = kDefaultPriority,
                                       const kvx_SnmpContext* context = nullptr);
  // Logs 0x41480013.
  ~CReaderEngineSubAgentAccess() override;

  // Replaces the rows with those of the devices of deviceType. Logs
  // 0x41480014, 0x41480015 with the count at each match, 0x41480016 with
  // (row, ID) at each row stored, and 0x81480000 when no device matches.
  virtual void SetRowCount(uint32_t deviceType);

  uint32_t getRowCount() const { return static_cast<uint32_t>(rowIds_.size()); }
  // The subkey name and ID of row 0 .. getRowCount() - 1.
  const std::u16string& getRowName(int row) const { return rowNames_[static_cast<size_t>(row)]; }
  uint32_t getRowId(int row) const { return rowIds_[static_cast<size_t>(row)]; }

private:
  std::vector<std::u16string> rowNames_;
  std::vector<uint32_t> rowIds_;
};
