// One wedge call: one SNMP request for one cell of the wedge table, sent to
// the device's agent on 127.0.0.1 with the write community, and its answer
// interpreted. The exports are thin wrappers around these four.
#pragma once

#include <cstdint>

namespace kvx::devapi {

// The table's columns; the instance is column.row under kWedgeTablePrefix.
enum class WedgeColumn : uint32_t { State = 2, Preamble = 3, Postamble = 4, DataGrid = 5, CodePage = 6 };

inline constexpr char16_t kWedgeTablePrefix[] = u"1.3.6.1.4.1.79931.15.3.2.1.1";

// Results as described in kvx/devapi/wedge.h.
[[nodiscard]] uint32_t wedgeSetInteger(const char16_t* device, WedgeColumn column, int32_t value);
[[nodiscard]] uint32_t wedgeSetText(const char16_t* device, WedgeColumn column, const char16_t* text);
[[nodiscard]] uint32_t wedgeGetInteger(const char16_t* device, WedgeColumn column, int32_t* value);
// text: kWedgeTextCharacters characters, terminated on success.
[[nodiscard]] uint32_t wedgeGetText(const char16_t* device, WedgeColumn column, char16_t* text);

}  // namespace kvx::devapi
