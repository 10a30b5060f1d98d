/*
 * Answers configuration items by name from a fixed table of functions that query the registry, the
 * platform or the reader devices. answerItem finds the row whose name matches without regard to
 * case and calls its function at that moment, so values are read anew for each question. An empty
 * Answer means that the value cannot be told now, which becomes a different error from that of an
 * unknown name.
 */
#include "config_items.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "command_codes.h"
#include "kvx/platform/instance.h"
#include "kvx/platform/power_status.h"
#include "kvx/platform/registry_key.h"
#include "kvx/platform/system_info.h"
#include "kvx/platform/text.h"
#include "kvx/reader/reader_devices.h"

#ifndef KVX_RUNTIME_VERSION
#error "KVX_RUNTIME_VERSION names this runtime's version"
#endif

namespace kvx::readercommand {
namespace {

namespace p = kvx::platform;
using Answer = std::optional<std::string>;

// A missing key, a missing value and an empty string all give no answer, so callers fall back to
// the machine's own data in each of these cases.
Answer deviceValue(const char16_t* name) {
  p::RegistryKey key;
  if (p::RegistryKey::open(p::HKEY_LOCAL_MACHINE, kDeviceKey, &key) != 0) return std::nullopt;
  const auto value = p::queryString(key, name);
  if (!value || value->empty()) return std::nullopt;
  return p::utf16ToUtf8(*value);
}

// Turns an empty text into no answer, so that answerItem reports the item as unavailable and not
// as a successful empty value.
Answer nonEmpty(std::string text) { return text.empty() ? Answer() : Answer(std::move(text)); }

// A serial number set in the registry is returned as written; the upper-casing applies to the
// machine id alone. A machine id shorter than 12 characters is used whole, and an empty one makes
// the item unavailable.
Answer serialNumber() {
  if (Answer value = deviceValue(u"SerialNumber")) return value;
  std::string id = p::machineId().substr(0, 12);
  std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::toupper(c); });
  return nonEmpty(id);
}

Answer model() {
  if (Answer value = deviceValue(u"Model")) return value;
  return nonEmpty(p::machineModel());
}

// One query yields both figures; the flag picks free or total bytes. Without the space information
// neither item has a value.
Answer storage(bool free) {
  const auto space = p::fileSystemSpace(p::storageRoot());
  if (!space) return std::nullopt;
  return std::to_string(free ? space->free : space->total);
}

Answer memory(bool free) {
  const auto space = p::memorySpace();
  if (!space) return std::nullopt;
  return std::to_string(free ? space->free : space->total);
}

// The flag is tested first: with no battery present the answer is "none", whatever the percentage
// says.
std::string percentText(uint8_t flag, uint8_t percent) {
  if (flag == p::kBatteryNone) return "none";
  if (percent == p::kPercentUnknown) return "unknown";
  return std::to_string(percent);
}

// 0 asks for the mains supply, 1 for the main battery and any other number for the backup battery.
// A status that cannot be read at all gives no answer, unlike a single unknown field, which gives
// the text "unknown".
Answer power(int which) {
  const auto status = p::readPowerStatus();
  if (!status) return std::nullopt;
  switch (which) {
    case 0:
      return status->acLineStatus == p::kAcOnline    ? "online"
             : status->acLineStatus == p::kAcOffline ? "offline"
                                                     : "unknown";
    case 1: return percentText(status->batteryFlag, status->batteryLifePercent);
    default: return percentText(status->backupBatteryFlag, status->backupBatteryLifePercent);
  }
}

Answer readerDevices() {
  std::string list;
  for (const std::u16string& device : kvx::reader::listDevices()) {
    // The comma goes in before each name but the first, so the list has none at its end. With no
    // devices the text stays empty and the item is unavailable.
    if (!list.empty()) list += ',';
    list += p::utf16ToUtf8(device);
  }
  return nonEmpty(list);
}

Answer defaultReader() {
  const auto device = kvx::reader::resolveDevice(kvx::reader::kDefaultDeviceName);
  return device ? Answer(p::utf16ToUtf8(*device)) : Answer();
}

struct Item {
  const char* name;
  std::function<Answer()> answer;
};

// Built at the first call and kept for the life of the process. The order of the rows is the order
// configItemNames returns, so it has to follow the list in the header.
const std::vector<Item>& items() {
  static const std::vector<Item> table = {
      {"SerialNumber", serialNumber},
      {"Model", model},
      {"Name", []() -> Answer {
         if (Answer value = deviceValue(u"Name")) return value;
         return nonEmpty(p::hostName());
       }},
      {"OSVersion", [] { return nonEmpty(p::operatingSystemVersion()); }},
      {"RuntimeVersion", [] { return Answer(KVX_RUNTIME_VERSION); }},
      {"HostName", [] { return nonEmpty(p::hostName()); }},
      {"IPAddress", []() -> Answer {
         const auto address = p::primaryNetworkAddress();
         return address ? Answer(address->ipv4) : Answer();
       }},
      {"MACAddress", []() -> Answer {
         const auto address = p::primaryNetworkAddress();
         return address ? nonEmpty(address->mac) : Answer();
       }},
      {"FreeStorage", [] { return storage(true); }},
      {"TotalStorage", [] { return storage(false); }},
      {"FreeMemory", [] { return memory(true); }},
      {"TotalMemory", [] { return memory(false); }},
      {"ACPower", [] { return power(0); }},
      {"Battery", [] { return power(1); }},
      {"BackupBattery", [] { return power(2); }},
      {"ReaderDevices", readerDevices},
      {"DefaultReader", defaultReader},
      {"CodePage", [] { return Answer(std::to_string(p::CodePage::ansi().number())); }},
  };
  return table;
}

// The lengths are compared first because std::equal takes the end of the first range alone and
// would read past a shorter second one.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// The value stays empty whenever an error is set, and the error stays 0 whenever a value was
// found.
ConfigAnswer answerItem(std::string_view name) {
  ConfigAnswer answer;
  for (const Item& item : items()) {
    if (!sameName(item.name, name)) continue;
    const Answer value = item.answer();
    if (value) answer.value = *value;
    else answer.error = codes::kItemUnavailable;
    return answer;
  }
  answer.error = codes::kUnknownItem;
  return answer;
}

// The pointers refer to string literals in the table, so the caller may keep them and must not
// free them.
std::vector<const char*> configItemNames() {
  std::vector<const char*> names;
  for (const Item& item : items()) names.push_back(item.name);
  return names;
}

}  // namespace kvx::readercommand
