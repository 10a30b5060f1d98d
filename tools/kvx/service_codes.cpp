/*
 * Turns 32-bit result codes into a readable line and into a console exit code. The two are decided
 * separately: the words come from a table, with the reader engine's own descriptions as a second
 * source, while the exit code comes from a short list and the code's upper half. A new table entry
 * therefore does not change how the console exits.
 */
#include "service_codes.h"

#include <cstdio>

#include "kvx/devapi_service_codes.h"
#include "kvx/reader/engine_codes.h"

namespace kvx::tools {
namespace {

namespace c = kvx::devapi::codes;

struct Entry {
  uint32_t code;
  const char* name;
  const char* text;
};

// Searched from the top and the first match wins, so a code listed twice would only ever show its
// first text.
constexpr Entry kEntries[] = {
    {c::kSuccess, "DEVAPI_SUCCESS", "done"},
    {c::kGeneralFailure, "DEVAPI_FAILURE", "the operation failed"},
    {c::kFileTransferred, "FILE_TRANSFERRED", "the file was transferred"},
    {c::kTransferInformational, "TRANSFER_NOT_FINISHED", "the server reports no finished transfer"},
    {c::kTransferStatus0, "TRANSFER_NO_CONNECTION", "the host could not be reached"},
    {c::kTransferStatus3, "TRANSFER_REMOTE_REFUSED", "the host has no such file or refused to store it"},
    {c::kTransferStatus4, "TRANSFER_LOGIN_REFUSED", "the host refused the credentials"},
    {c::kTransferStatus5, "TRANSFER_BROKEN_OFF", "the transfer broke off"},
    {c::kTransferInvalidArgument, "TRANSFER_INVALID_ARGUMENT", "a name is empty or not usable"},
    {c::kTransferAccessDenied, "TRANSFER_ACCESS_DENIED",
     "access denied: refused credentials, or a device path outside the device file system"},
    {c::kTransferNoWorker, "TRANSFER_NO_WORKER", "the transfer's worker thread could not be started"},
    {c::kBufferTooSmall, "CONFIG_BUFFER_TOO_SMALL", "the reply does not fit in the buffer"},
    {c::kConfigBadArgument, "CONFIG_BAD_ARGUMENT", "the buffer, its size or the item name is not usable"},
    {0xC1050001, "COMMAND_UNKNOWN", "not a reader command"},
    {0xC1050002, "COMMAND_BAD_ARGUMENT", "a word after the command is missing or wrong"},
    {0xC1050003, "CONFIG_UNKNOWN_ITEM", "no configuration item of that name"},
    {0xC1050004, "COMMAND_NOT_OPENED", "the reader-command server was not opened"},
    {0xC1050005, "CONFIG_ITEM_UNAVAILABLE", "the system cannot tell that item now"},
    {0xC1050006, "COMMAND_ENGINE_UNREACHABLE", "the reader engine that has the device did not answer"},
    {0x80004005, "E_FAIL", "the server failed"},
    {0x80070005, "E_ACCESSDENIED", "access denied"},
    {0x80070057, "E_INVALIDARG", "an argument is not usable (the server name?)"},
    {0x80040154, "REGDB_E_CLASSNOTREG", "the server is not registered (kvx-regsvr)"},
    {0x80010106, "RPC_E_CHANGED_MODE", "the thread uses another COM threading model"},
};

std::string hex(uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", code);
  return text;
}

}  // namespace

// For example, 0x80004005 gives "E_FAIL (0x80004005): the server failed".
std::string describeServiceCode(uint32_t code) {
  for (const Entry& entry : kEntries)
    if (entry.code == code) return std::string(entry.name) + " (" + hex(code) + "): " + entry.text;
  // Asked only after the table, so the table's wording wins for a code known to both.
  if (kvx::reader::findEngineCode(code)) return kvx::reader::describeEngineCode(code);
  // An unknown code still yields its hex value, so the result is never empty.
  return "status " + hex(code);
}

// Meant for failures only: there is no path that returns 0, so callers must rule out success
// first.
int exitCodeOfServiceFailure(uint32_t code) {
  switch (code) {
    case c::kTransferStatus0:
    case c::kTransferStatus3:
    case c::kTransferStatus4:
    case c::kTransferStatus5:
    case c::kTransferAccessDenied:
      return 3;
    default:
      // Compares the upper 16 bits alone. 0xC1050003 masks to 0xC1050000 and gives 3; 0x80070005
      // masks to 0x80070000 and gives 1.
      return (code & 0xFFFF0000u) == 0xC1040000u || (code & 0xFFFF0000u) == 0xC1050000u ? 3 : 1;
  }
}

}  // namespace kvx::tools
