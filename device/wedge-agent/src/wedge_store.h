// The wedge settings of the reader devices, kept in the registry beside
// each device's own values, so that they outlive the agent:
//   HKLM\Software\Velmora\ADCDevices\<device>
//     "WedgeState"     DWORD 1 enabled, 0 disabled   (missing: 1)
//     "WedgePreamble"  REG_BINARY, ANSI bytes        (missing: empty)
//     "WedgePostamble" REG_BINARY
//     "WedgeDataGrid"  REG_BINARY
//     "WedgeCodePage"  DWORD                          (missing: the ANSI page)
// A value of the wrong type reads as missing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvx::wedge {

enum class Column : uint32_t { State = 2, Preamble = 3, Postamble = 4, DataGrid = 5, CodePage = 6 };

inline constexpr uint32_t kMaxTextBytes = 127;

// One cell's value: a number for State and CodePage, bytes for the texts.
struct CellValue {
  int32_t number = 0;
  std::string bytes;
  bool operator==(const CellValue&) const = default;
};

// The subkeys of ADCDevices in enumeration order: row r is entry r - 1.
std::vector<std::u16string> readerDevices();

CellValue readCell(const std::u16string& device, Column column);
// False when the registry refused the write.
[[nodiscard]] bool writeCell(const std::u16string& device, Column column, const CellValue& value);

bool isTextColumn(Column column);

}  // namespace kvx::wedge
