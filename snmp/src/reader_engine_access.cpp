/*
 * Builds table rows from the registry: the device subkeys whose type is the one asked for, each
 * with its name and id. SetRowCount lists the subkeys, tests their types in a first pass and fills
 * rowNames_ and rowIds_ in a second. The two vectors run in parallel, so one index means the same
 * device in both.
 */
#include "kvx/snmp/reader_engine_access.h"

#include <string>

#include "kvx/cregistry.h"
#include "kvx/registry_names.h"
#include "subagent/subagent_events.h"

namespace codes = kvx::status::subagent;
namespace names = kvx::registry_names;
using kvx::snmp::subagent::logEvent;

namespace {

constexpr uint32_t kMaxKeyName = 256;

std::u16string adcDevicesPath() { return std::u16string(names::kRoot) + names::kAdcDevicesPath; }

// The device subkeys of the list, in enumeration order.
std::vector<std::u16string> deviceKeys(CRegistry& list) {
  std::vector<std::u16string> keys;
  char16_t name[kMaxKeyName];
  for (uint32_t index = 0;; ++index) {
    // Set again on each pass, because EnumKey gets its address and may change it.
    uint32_t length = kMaxKeyName;
    if (!list.EnumKey(index, name, &length)) break;
    keys.emplace_back(name);
  }
  return keys;
}

// A DWORD value of one device subkey; `fallback` when it can't be read and
// a handler let the raise continue.
uint32_t deviceValue(CRegistry& list, const std::u16string& device, const char16_t* value, uint32_t fallback) {
  CRegistry key;
  key.Open(list.key(), device.c_str());
  uint32_t result = fallback;
  // A key that did not open skips the query and leaves fallback in result.
  if (key.isOpen()) key.QueryValue(value, &result);
  return result;
}

}  // namespace

CReaderEngineSubAgentAccess::CReaderEngineSubAgentAccess() : CReaderEngineSubAgentAccess(kvx_SnmpOID()) {}

CReaderEngineSubAgentAccess::CReaderEngineSubAgentAccess(const kvx_SnmpOID& oid, int32_t priority,
                                                         const kvx_SnmpContext* context)
    : CSubAgentAccess(oid, priority, context) {
  logEvent(codes::kTraceReaderAccessCreated);
}

CReaderEngineSubAgentAccess::~CReaderEngineSubAgentAccess() { logEvent(codes::kTraceReaderAccessDestroyed); }

void CReaderEngineSubAgentAccess::SetRowCount(uint32_t deviceType) {
  logEvent(codes::kTraceSetRowCount);
  // Cleared before anything can fail, so a list that won't open or holds no match leaves no rows
  // from an earlier call.
  rowNames_.clear();
  rowIds_.clear();
  CRegistry list;
  list.Open(kvx::platform::HKEY_LOCAL_MACHINE, adcDevicesPath().c_str());
  if (!list.isOpen()) return;
  const std::vector<std::u16string> devices = deviceKeys(list);

  // The fallback can never equal deviceType: an unreadable Type does not
  // match.
  const uint32_t unreadable = ~deviceType;
  uint32_t count = 0;
  std::vector<bool> matches;
  for (const std::u16string& device : devices) {
    const bool match = deviceValue(list, device, names::kAdcDeviceType, unreadable) == deviceType;
    // Kept for the second pass, which then picks exactly the devices counted here, even if a type
    // changes in the registry meanwhile.
    matches.push_back(match);
    if (match) logEvent(codes::kTraceRowCounted, ++count);
  }
  if (count == 0) {
    logEvent(codes::kNoMatchingRows);
    return;
  }

  rowNames_.reserve(count);
  rowIds_.reserve(count);
  for (size_t i = 0; i < devices.size(); ++i) {
    if (!matches[i]) continue;
    // An id that can't be read is stored as 0 and the row is kept, so both vectors stay equally
    // long.
    const uint32_t id = deviceValue(list, devices[i], names::kAdcDeviceId, 0);
    rowNames_.push_back(devices[i]);
    rowIds_.push_back(id);
    // Logs the index of the row just stored, 0 for the first, whereas the count logged in the
    // first pass starts at 1.
    logEvent(codes::kTraceRowStored, static_cast<uint32_t>(rowIds_.size() - 1), id);
  }
}
