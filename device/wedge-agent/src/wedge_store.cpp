/*
 * Maps each table cell to one registry value under its device's key. Every read and write opens
 * that key anew, so a change made by another process shows at the next read. Reads never report an
 * error: a missing key, missing value or unexpected type gives the column's default. Writes do
 * report failure, by returning false.
 */
#include "wedge_store.h"

#include "kvx/platform/registry_key.h"
#include "kvx/platform/text.h"

namespace kvx::wedge {

namespace {

using platform::RegistryKey;

constexpr char16_t kDevicesPath[] = u"Software\\Velmora\\ADCDevices";

const char16_t* valueName(Column column) {
  switch (column) {
    case Column::State: return u"WedgeState";
    case Column::Preamble: return u"WedgePreamble";
    case Column::Postamble: return u"WedgePostamble";
    case Column::DataGrid: return u"WedgeDataGrid";
    case Column::CodePage: return u"WedgeCodePage";
  }
  return u"";
}

// Texts fall through to an empty CellValue, whose number is 0.
CellValue defaultValue(Column column) {
  if (column == Column::State) return {1, {}};
  if (column == Column::CodePage) return {static_cast<int32_t>(platform::CodePage::ansi().number()), {}};
  return {};
}

// Opens an existing key only. A device that is not in the registry is therefore not created by a
// write, which fails instead.
bool openDevice(const std::u16string& device, RegistryKey* key) {
  return RegistryKey::open(platform::HKEY_LOCAL_MACHINE, std::u16string(kDevicesPath) + u"\\" + device, key) == 0;
}

}  // namespace

bool isTextColumn(Column column) {
  return column == Column::Preamble || column == Column::Postamble || column == Column::DataGrid;
}

std::vector<std::u16string> readerDevices() {
  RegistryKey devices;
  if (RegistryKey::open(platform::HKEY_LOCAL_MACHINE, kDevicesPath, &devices) != 0) return {};
  std::vector<std::u16string> names;
  for (uint32_t index = 0;; ++index) {
    char16_t name[256];
    // Reset on each pass, because the call replaces it with the length of the name found; a short
    // name would otherwise shrink the room for the next one.
    uint32_t length = 256;
    // Any non-zero result ends the list, be it the end of the subkeys or an error.
    if (platform::regEnumKey(devices.get(), index, name, &length) != 0) break;
    names.emplace_back(name, length);
  }
  return names;
}

CellValue readCell(const std::u16string& device, Column column) {
  RegistryKey key;
  if (!openDevice(device, &key)) return defaultValue(column);
  uint32_t type = 0;
  if (isTextColumn(column)) {
    // Sized for the longest text that checkValue lets through.
    char bytes[kMaxTextBytes];
    uint32_t size = sizeof bytes;
    if (platform::regQueryValue(key.get(), valueName(column), &type, bytes, &size) != 0 || type != platform::REG_BINARY)
      return defaultValue(column);
    // Built from the returned size, not up to a terminator, so NUL bytes inside a text survive.
    return {0, std::string(bytes, size)};
  }
  uint32_t number = 0, size = sizeof number;
  if (platform::regQueryValue(key.get(), valueName(column), &type, &number, &size) != 0 ||
      type != platform::REG_DWORD || size != sizeof number)
    return defaultValue(column);
  return {static_cast<int32_t>(number), {}};
}

bool writeCell(const std::u16string& device, Column column, const CellValue& value) {
  RegistryKey key;
  if (!openDevice(device, &key)) return false;
  if (isTextColumn(column))
    return platform::regSetValue(key.get(), valueName(column), platform::REG_BINARY, value.bytes.data(),
                                 static_cast<uint32_t>(value.bytes.size())) == 0;
  // The number is stored as its 32 bits; readCell casts them back to the same signed value.
  const uint32_t number = static_cast<uint32_t>(value.number);
  return platform::regSetValue(key.get(), valueName(column), platform::REG_DWORD, &number, sizeof number) == 0;
}

}  // namespace kvx::wedge
