// The table is built from the libraries' own named constants, so a value can
// never drift from the code that raises it; only the names are written here.
#include "kvx/status_index.h"

#include <array>
#include <cstdio>

#include "kvx/devapi/message_status.h"
#include "kvx/devapi/status.h"
#include "kvx/evlog.h"
#include "kvx/ipc/mailbox_codes.h"
#include "kvx/snmp/status.h"
#include "supervisor_codes.h"

namespace kvx::status_index {
namespace {

// One spelling of the constant supplies both the printed name and the value: KVX_STATUS(registry,
// kOpenFailed, "...") gives the group "registry", the name "OpenFailed" and the value of
// kvx::status::registry::kOpenFailed. A misspelled constant therefore doesn't compile. substr(1)
// drops the first character whatever it is, so a constant listed here must begin with k. The views
// refer to string literals and stay valid for the whole run.
#define KVX_STATUS(group, constant, text) \
  StatusEntry { #group, std::string_view(#constant).substr(1), kvx::status::group::constant, text }

// Row order matters to the lookups below: textOf answers with the first row that has the value,
// and namesOf lists names in this order. A name may appear in more than one group, as kSuccess
// does in eventlog and devapi, but valueOfName then needs the group. to_array counts the rows, so
// adding one needs no size change.
constexpr auto kStatusCodes = std::to_array<StatusEntry>({
    // Event log (0x103).
    KVX_STATUS(eventlog, kSuccess, "success"),
    KVX_STATUS(eventlog, kBadSeverityMask, "a severity mask above 15"),
    KVX_STATUS(eventlog, kTooManyFacilityFilters, "more than 10 facility filters"),
    KVX_STATUS(eventlog, kTooManyEventCodes, "more than 20 event codes"),
    KVX_STATUS(eventlog, kBadFacility, "a facility above 4095"),
    KVX_STATUS(eventlog, kCodeBufferTooSmall, "the code buffer is too small"),
    KVX_STATUS(eventlog, kFacilityBufferTooSmall, "the facility-filter buffer is too small"),
    KVX_STATUS(eventlog, kLockCreateFailed, "the event log's lock can't be created"),
    KVX_STATUS(eventlog, kLockWaitFailed, "the wait for the event log's lock failed"),
    KVX_STATUS(eventlog, kBadSelector, "a filter selector other than 1"),
    // Registry class (0x12E); the event log's shared-memory failures use it too.
    KVX_STATUS(eventlog, kSectionMapFailed, "a shared section can't be mapped"),
    KVX_STATUS(eventlog, kSectionCreateFailed, "a shared section can't be created"),
    KVX_STATUS(registry, kKeyTooLarge, "the key name is too long"),
    KVX_STATUS(registry, kSetKeyCreateFailed, "the key can't be created"),
    KVX_STATUS(registry, kSetKeyValueFailed, "the value can't be set"),
    KVX_STATUS(registry, kTextLengthOutOfRange, "the text length is out of range"),
    KVX_STATUS(registry, kClsidConversionFailed, "the class id can't be converted"),
    KVX_STATUS(registry, kDeleteOpenFailed, "the key to delete can't be opened"),
    KVX_STATUS(registry, kDeleteFailed, "the key can't be deleted"),
    KVX_STATUS(registry, kCreateFailed, "the registry key can't be created"),
    KVX_STATUS(registry, kSetValueFailed, "the registry value can't be set"),
    KVX_STATUS(registry, kQueryValueFailed, "the registry value can't be read"),
    KVX_STATUS(registry, kWrongValueType, "the registry value has the wrong type"),
    KVX_STATUS(registry, kOpenFailed, "the registry key can't be opened"),
    KVX_STATUS(registry, kEnumerationFailed, "the registry key can't be enumerated"),
    KVX_STATUS(registry, kKeyInfoFailed, "the registry key's information can't be read"),
    // Sub-agent runtime and UTF-8 conversion (0x148).
    KVX_STATUS(conversion, kWorkAreaAllocationFailed, "the conversion's work area can't be allocated"),
    KVX_STATUS(conversion, kTraceUcs2ToUtf8, "UCS-2 to UTF-8 conversion"),
    KVX_STATUS(conversion, kTraceUtf8ToUcs2, "UTF-8 to UCS-2 conversion"),
    KVX_STATUS(subagent, kNoAccessObjects, "the sub-agent has no access objects"),
    KVX_STATUS(subagent, kConnectFailed, "the sub-agent could not connect to the master agent"),
    KVX_STATUS(subagent, kRegistrationFailed, "a sub-agent registration failed"),
    KVX_STATUS(subagent, kTableRowsInvalid, "a table needs at least one row and its row indexes"),
    KVX_STATUS(subagent, kTextTableRowsInvalid, "a text-indexed table needs at least one row and its row texts"),
    KVX_STATUS(subagent, kRemoveTableRowsInvalid, "the rows of a table to remove are missing"),
    KVX_STATUS(subagent, kTableColumnsInvalid, "a table needs at least one column"),
    KVX_STATUS(subagent, kTextTableColumnsInvalid, "a text-indexed table needs at least one column"),
    KVX_STATUS(subagent, kRemoveTableColumnsInvalid, "the columns of a table to remove are missing"),
    KVX_STATUS(subagent, kTableColumnDataMissing, "a table's column data is missing"),
    KVX_STATUS(subagent, kTextTableColumnDataMissing, "a text-indexed table's column data is missing"),
    KVX_STATUS(subagent, kTableBaseOidMissing, "a table's base OID is missing"),
    KVX_STATUS(subagent, kTextTableBaseOidMissing, "a text-indexed table's base OID is missing"),
    KVX_STATUS(subagent, kRemoveTableBaseOidMissing, "the base OID of a table to remove is missing"),
    KVX_STATUS(subagent, kMissNoSuchObject, "a requested object is not in the MIB tree"),
    KVX_STATUS(subagent, kMissNoSuchInstance, "a requested instance is not in the MIB tree"),
    KVX_STATUS(subagent, kMissOutsideSubtree, "a request outside the access object's subtree"),
    KVX_STATUS(subagent, kTraceInitialize, "sub-agent initialize"),
    KVX_STATUS(subagent, kTraceTrap, "sub-agent trap (nothing is sent)"),
    KVX_STATUS(subagent, kTraceSubAgentCreated, "sub-agent created"),
    KVX_STATUS(subagent, kTraceSubAgentDestroyed, "sub-agent destroyed"),
    KVX_STATUS(subagent, kTraceAccessCreated, "access object created"),
    KVX_STATUS(subagent, kTraceAccessInitialize, "access object initialize"),
    KVX_STATUS(subagent, kTraceBuildTable, "integer-indexed table built"),
    KVX_STATUS(subagent, kTraceBuildTextTable, "text-indexed table built"),
    KVX_STATUS(subagent, kTraceRemoveTextTable, "text-indexed table removed"),
    KVX_STATUS(subagent, kTraceTextIndex, "text index of a binding"),
    KVX_STATUS(subagent, kTraceGet, "access object get"),
    KVX_STATUS(subagent, kTraceGetNext, "access object get-next"),
    KVX_STATUS(subagent, kTraceQuery, "access object query (test set)"),
    KVX_STATUS(subagent, kTraceSet, "access object set (commit)"),
    KVX_STATUS(subagent, kTraceCleanup, "access object cleanup"),
    KVX_STATUS(subagent, kTraceLookups, "MIB tree lookups"),
    KVX_STATUS(subagent, kTraceBinding, "MIB tree lookup of one binding"),
    KVX_STATUS(subagent, kTraceEndOfView, "get-next reached the end of the MIB view"),
    KVX_STATUS(subagent, kTraceReaderAccessCreated, "reader-engine access object created"),
    KVX_STATUS(subagent, kTraceReaderAccessDestroyed, "reader-engine access object destroyed"),
    KVX_STATUS(subagent, kTraceSetRowCount, "reader-engine rows read from the registry"),
    KVX_STATUS(subagent, kTraceRowCounted, "reader-engine row counted"),
    KVX_STATUS(subagent, kTraceRowStored, "reader-engine row stored"),
    KVX_STATUS(subagent, kTraceGetNextLookup, "get-next lookup"),
    KVX_STATUS(subagent, kTraceExactLookup, "exact lookup"),
    KVX_STATUS(subagent, kTraceVarbindsFromMsg, "bindings matched in a message"),
    KVX_STATUS(subagent, kTraceVarbindsProcessed, "bindings processed in a message"),
    KVX_STATUS(subagent, kConnected, "sub-agent connected to the master agent"),
    KVX_STATUS(subagent, kRegistered, "sub-agent subtree registered"),
    KVX_STATUS(subagent, kReleased, "sub-agent access objects released"),
    KVX_STATUS(subagent, kProcessed, "bindings of a request processed"),
    KVX_STATUS(subagent, kNoMatchingRows, "no reader device of the type in the registry"),
    KVX_STATUS(subagent, kUnregisterFailed, "a sub-agent unregistration failed"),
    // SNMP values and messages (0x192).
    KVX_STATUS(snmp, kAllocationFailed, "a memory allocation failed"),
    KVX_STATUS(snmp, kGetPositionOutOfRange, "an OID position out of range"),
    KVX_STATUS(snmp, kSetPositionOutOfRange, "an OID position out of range"),
    // BER coding and the UDP transport (0x194).
    KVX_STATUS(ber, kElementAllocationFailed, "a BER element can't be allocated"),
    KVX_STATUS(ber, kCodingFailed, "a datagram can't be encoded or decoded"),
    KVX_STATUS(transport, kHostLookupFailed, "the host lookup failed"),
    KVX_STATUS(transport, kDatagramFailed, "a datagram send or receive failed"),
    KVX_STATUS(transport, kResponsePending, "a request of the same target is pending"),
    // Device API (0x191).
    KVX_STATUS(devapi, kSuccess, "success"),
    KVX_STATUS(devapi, kFailed, "the operation failed (no connection, device or address, or a port or socket error)"),
    KVX_STATUS(devapi, kOutOfMemory, "no memory for the connection"),
    KVX_STATUS(devapi, kTimedOut, "nothing received within the time-out"),
    KVX_STATUS(devapi, kMessageIncomplete, "the message is incomplete; its bytes wait for the rest"),
    KVX_STATUS(devapi, kBadMethodOrName, "an EOM method outside 0-4, or no connection of that name"),
    KVX_STATUS(devapi, kPortOpenFailed, "the serial port can't be opened, or no connection to receive on"),
    KVX_STATUS(devapi, kNoConnectionsToReceive, "no connection to receive on"),
    KVX_STATUS(devapi, kReaderNotRegistered,
               "the reader engine's class is not registered; for the wedge: no reader device of that name"),
    KVX_STATUS(devapi, kTargetCreateFailed, "the wedge's SNMP target can't be created"),
    KVX_STATUS(devapi, kMessageTooLong, "the message is longer than 2048 characters or bytes"),
    KVX_STATUS(devapi, kRawBufferOverflow, "the receive buffer overflowed"),
    KVX_STATUS(devapi, kTableFull, "32 connections are already open"),
    KVX_STATUS(devapi, kUnknownOrigin, "the origin is not offered"),
    KVX_STATUS(devapi, kSocketCreateFailed, "the socket can't be created"),
    KVX_STATUS(devapi, kConnectFailed, "the connect failed"),
    KVX_STATUS(devapi, kReaderOpenRefused, "the reader engine refused to open the device"),
    KVX_STATUS(devapi, kReaderCreateFailed, "the reader engine can't be created"),
    KVX_STATUS(devapi, kPortConfigureFailed, "the serial port can't be configured"),
    KVX_STATUS(devapi, kConnectionReset, "the connection was reset or closed by the peer"),
    KVX_STATUS(devapi, kDeviceNameTooLong, "the reader device name has 64 characters or more"),
    KVX_STATUS(devapi, kWedgeTextTooLong, "the wedge text has more than 127 bytes in the ANSI code page"),
    KVX_STATUS(devapi, kAgentTooBig, "the agent refused the wedge set: tooBig"),
    KVX_STATUS(devapi, kAgentNoSuchName, "the agent refused the wedge set: noSuchName"),
    KVX_STATUS(devapi, kAgentBadValue, "the agent refused the wedge set: badValue"),
    KVX_STATUS(devapi, kAgentReadOnly, "the agent refused the wedge set: readOnly"),
    KVX_STATUS(devapi, kAgentGenErr, "the agent refused the wedge set: genErr"),
    KVX_STATUS(devapi, kNoMessageText, "no message text for the code"),
    KVX_STATUS(devapi, kMessageLibraryUnavailable, "the message-resource library can't be loaded"),
    // Mailbox (0x197).
    KVX_STATUS(mailbox, kEventCreateFailed, "the mailbox's event can't be created or opened"),
    KVX_STATUS(mailbox, kEventSetFailed, "the mailbox's event can't be signalled"),
    KVX_STATUS(mailbox, kEventResetFailed, "the mailbox's event can't be reset"),
    KVX_STATUS(mailbox, kWaitFailed, "a wait on the mailbox's event or mutex failed"),
    KVX_STATUS(mailbox, kMutexCreateFailed, "the mailbox's mutex can't be created or opened"),
    KVX_STATUS(mailbox, kMutexReleaseFailed, "the mailbox's mutex can't be released"),
    KVX_STATUS(mailbox, kWidenNameFailed, "the mailbox name can't be widened"),
    KVX_STATUS(mailbox, kSectionCreateFailed, "the mailbox's section can't be created or opened"),
    KVX_STATUS(mailbox, kSectionMapFailed, "the mailbox's section can't be mapped"),
    KVX_STATUS(mailbox, kInvalidState, "not allowed in the mailbox's state"),
    KVX_STATUS(mailbox, kInvalidLength, "a length or limit below 1"),
    KVX_STATUS(mailbox, kInvalidPointer, "a required pointer is missing"),
    KVX_STATUS(mailbox, kRingFailure, "the message ring failed"),
    KVX_STATUS(mailbox, kBufferTooSmall, "the message was longer than the read buffer and is discarded"),
    KVX_STATUS(mailbox, kTooBig, "a name or message too long"),
    // List template (0x198).
    KVX_STATUS(list, kNodeAllocationFailed, "a list node can't be allocated"),
    KVX_STATUS(list, kOutOfRange, "a list position out of range"),
    // Device supervisor (0x1A0).
    KVX_STATUS(device, kServiceStarted, "a device service started"),
    KVX_STATUS(device, kServiceEnded, "a device service ended unexpectedly and is started again"),
    KVX_STATUS(device, kServiceStartFailed, "a device service's program cannot be run"),
    KVX_STATUS(device, kDeviceStarted, "the device's services started"),
    KVX_STATUS(device, kDeviceStopped, "the device's services stopped"),
});

#undef KVX_STATUS

// These are bare facility numbers, not status values. A facility without a row here still prints,
// since describe falls back to its number.
constexpr auto kFacilities = std::to_array<FacilityEntry>({
    {facilities::kEventLog, "event log"},
    {facilities::kRegistry, "registry"},
    {facilities::kSubAgent, "sub-agent"},
    {facilities::kDeviceApi, "device API"},
    {facilities::kSnmpValues, "SNMP values"},
    {facilities::kSnmpTransport, "BER and transport"},
    {facilities::kMailbox, "mailbox"},
    {facilities::kList, "list"},
    {facilities::kBarCode, "bar code"},
    {facilities::kDeviceServices, "device services"},
});

// Folds only the ASCII letters A to Z, so the result doesn't depend on the locale, and a char with
// a negative value passes through unchanged instead of reaching a library function that may not
// accept it.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Ignores ASCII case, so text typed as "openfailed" matches the table's "OpenFailed".
bool sameName(std::string_view a, std::string_view b) {
  // Equal sizes are what let the loop index b with a's bounds; it also keeps a mere prefix, such
  // as "Open" for "OpenFailed", from matching.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace

// The span refers to the constexpr table itself, which has static storage, so callers may keep it
// and nothing is copied.
std::span<const StatusEntry> allStatusCodes() { return kStatusCodes; }
std::span<const FacilityEntry> allFacilities() { return kFacilities; }

// Gathers the name of every row with this value, because constants of different groups may be
// equal. An unknown value gives an empty vector, which describe uses to leave the name part out.
// The views point at literals and may outlive the vector.
std::vector<std::string_view> namesOf(uint32_t value) {
  std::vector<std::string_view> names;
  for (const StatusEntry& entry : kStatusCodes)
    if (entry.value == value) names.push_back(entry.name);
  return names;
}

// Stops at the first matching row. For a value shared by several rows this is the text of the one
// listed first, while namesOf returns the names of them all.
std::string_view textOf(uint32_t value) {
  for (const StatusEntry& entry : kStatusCodes)
    if (entry.value == value) return entry.text;
  // No row has an empty text, so an empty result can only mean that the value isn't in the table.
  return {};
}

// Expects the facility number already taken out of a status value, as describe does with
// kvx::facility; a whole status value passed here would be compared as it stands.
std::string_view facilityName(uint32_t facility) {
  for (const FacilityEntry& entry : kFacilities)
    if (entry.number == facility) return entry.name;
  // describe tests for this empty view to decide whether to print the number instead.
  return {};
}

std::string_view severityName(Severity severity) {
  // There is no default label, so a compiler that checks enum switches can point out an enumerator
  // added later without a name here. A value outside the four falls through to the empty view
  // below.
  switch (severity) {
    case Severity::Success: return "success";
    case Severity::Informational: return "informational";
    case Severity::Warning: return "warning";
    case Severity::Error: return "error";
  }
  return {};
}

// Turns typed text into a status value. "registry.kOpenFailed", "registry.openfailed" and plain
// "OpenFailed" are all accepted and give the same value. The result is false for an unknown or
// ambiguous name, and *value is then left as it was, so the caller must test the result before
// using it.
bool valueOfName(std::string_view name, uint32_t* value) {
  std::string_view group;
  // Only the first dot splits. "a.b.c" looks for the name "b.c", which no row can have, as the
  // names are C++ identifiers. With ".OpenFailed" the group is empty and counts as not given.
  if (const size_t dot = name.find('.'); dot != std::string_view::npos) {
    // The group must be taken before the prefix is removed, since both are views of the same text
    // and the next line moves the start of name past the dot.
    group = name.substr(0, dot);
    name.remove_prefix(dot + 1);
  }
  // The k goes only when a capital follows it. That turns "kOpenFailed" into "OpenFailed" but
  // leaves "keyTooLarge" whole, so it still matches KeyTooLarge; dropping every leading k would
  // make it "eyTooLarge". The size test comes first because name[1] is read.
  if (name.size() > 1 && name[0] == 'k' && name[1] >= 'A' && name[1] <= 'Z') name.remove_prefix(1);
  // Remembers the first match while the scan goes on through the rest of the table; stopping there
  // would hide a second match.
  const StatusEntry* found = nullptr;
  for (const StatusEntry& entry : kStatusCodes) {
    // An empty group matches rows of any group. "ConnectFailed" alone fits both the subagent and
    // the devapi row, while "devapi.ConnectFailed" passes only the second.
    if (!sameName(entry.name, name) || (!group.empty() && !sameName(entry.group, group))) continue;
    // The values aren't compared: two rows with the same name are refused even if their constants
    // happen to be equal.
    if (found) return false;  // the same name in two groups: the group must be given
    found = &entry;
  }
  // Null here means that the scan ended without a match; the ambiguous case has already returned.
  if (!found) return false;
  *value = found->value;
  return true;
}

// Builds one line from the other lookups: the value in hex, its names if there are any, then
// facility and severity in brackets. A registry value with one name reads as hex, " OpenFailed
// (registry, " and the severity. It works for any value, since a missing name is left out and a
// missing facility is replaced by its number.
std::string describe(uint32_t value) {
  // Sixteen characters hold the longest text written here: "0x", eight hex digits and the
  // terminator make 11.
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", value);
  std::string text = hex;
  const std::vector<std::string_view> names = namesOf(value);
  // The first name follows the hex value after a space and later ones are joined by " / ", so a
  // value shared by two rows shows as "First / Second". With no names the loop adds nothing and
  // the bracket follows the hex value directly.
  for (size_t i = 0; i < names.size(); ++i) {
    text += i == 0 ? " " : " / ";
    text += names[i];
  }
  text += " (";
  const std::string_view facility = facilityName(kvx::facility(value));
  if (facility.empty()) {
    // The buffer can be used again because text already holds its own copy of the value's digits.
    // The number is padded to three digits, so facility 7 prints as "facility 0x007".
    std::snprintf(hex, sizeof hex, "0x%03X", kvx::facility(value));
    text += std::string("facility ") + hex;
  } else {
    text += facility;
  }
  text += ", ";
  text += severityName(kvx::severity(value));
  text += ")";
  return text;
}

}  // namespace kvx::status_index
