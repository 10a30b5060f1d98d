// The twelve wedge exports: each is one request for one cell of the wedge
// table (wedge_request.h).
#include "kvx/devapi/wedge.h"

#include "kvx/devapi/status.h"
#include "wedge_request.h"

using kvx::devapi::WedgeColumn;

namespace {

// Compares the State cell with the value the caller asks about: with State 0, KVXWedgeIsDisabled
// stores 1 and KVXWedgeIsEnabled stores 0. Any state other than 0 or 1 makes both store 0. On
// failure *flag keeps its old content, so the result must be checked before the flag is used.
uint32_t readFlag(const char16_t* device, uint8_t* flag, int32_t meaning) {
  if (!flag) return kvx::status::devapi::kFailed;
  int32_t state = 0;
  const uint32_t result = kvx::devapi::wedgeGetInteger(device, WedgeColumn::State, &state);
  if (result == kvx::status::devapi::kSuccess) *flag = state == meaning ? 1 : 0;
  return result;
}

}  // namespace

extern "C" {

// The 1 and 0 written by the enable and disable calls must stay in step with the meanings passed
// to readFlag, which reads the same cell.
uint32_t KVXWedgeEnable(const char16_t* device) {
  return kvx::devapi::wedgeSetInteger(device, WedgeColumn::State, 1);
}
uint32_t KVXWedgeDisable(const char16_t* device) {
  return kvx::devapi::wedgeSetInteger(device, WedgeColumn::State, 0);
}
uint32_t KVXWedgeIsEnabled(const char16_t* device, uint8_t* enabled) { return readFlag(device, enabled, 1); }
uint32_t KVXWedgeIsDisabled(const char16_t* device, uint8_t* disabled) { return readFlag(device, disabled, 0); }

// The text exports check nothing themselves; device and text go straight on, and the result comes
// back unchanged.
uint32_t KVXWedgeSetDataGrid(const char16_t* device, const char16_t* text) {
  return kvx::devapi::wedgeSetText(device, WedgeColumn::DataGrid, text);
}
// No buffer size is passed along, so the caller must provide room for the longest text the cell
// can return. The same holds for the preamble and postamble getters.
uint32_t KVXWedgeGetDataGrid(const char16_t* device, char16_t* text) {
  return kvx::devapi::wedgeGetText(device, WedgeColumn::DataGrid, text);
}
uint32_t KVXWedgeSetPreamble(const char16_t* device, const char16_t* text) {
  return kvx::devapi::wedgeSetText(device, WedgeColumn::Preamble, text);
}
uint32_t KVXWedgeGetPreamble(const char16_t* device, char16_t* text) {
  return kvx::devapi::wedgeGetText(device, WedgeColumn::Preamble, text);
}
uint32_t KVXWedgeSetPostamble(const char16_t* device, const char16_t* text) {
  return kvx::devapi::wedgeSetText(device, WedgeColumn::Postamble, text);
}
uint32_t KVXWedgeGetPostamble(const char16_t* device, char16_t* text) {
  return kvx::devapi::wedgeGetText(device, WedgeColumn::Postamble, text);
}

// The cell is handled as a signed integer. This cast and the one in KVXWedgeGetCodePage undo each
// other, so the conversion itself loses nothing even above 2147483647.
uint32_t KVXWedgeSetCodePage(const char16_t* device, uint32_t codePage) {
  return kvx::devapi::wedgeSetInteger(device, WedgeColumn::CodePage, static_cast<int32_t>(codePage));
}
uint32_t KVXWedgeGetCodePage(const char16_t* device, uint32_t* codePage) {
  if (!codePage) return kvx::status::devapi::kFailed;
  // Reading into a local bridges the signed cell and the unsigned output, and leaves *codePage
  // untouched when the request fails.
  int32_t value = 0;
  const uint32_t result = kvx::devapi::wedgeGetInteger(device, WedgeColumn::CodePage, &value);
  if (result == kvx::status::devapi::kSuccess) *codePage = static_cast<uint32_t>(value);
  return result;
}

}  // extern "C"
