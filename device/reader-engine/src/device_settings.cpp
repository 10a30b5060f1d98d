/*
 * Loads and stores a reader device's settings as values under its key in HKEY_LOCAL_MACHINE.
 * Loading is forgiving: a missing or unusable value falls back to a default, and just the serial
 * settings can be absent as a whole. Storing passes the registry's error code back, with 0 for
 * success. Nothing is cached, so each call opens the key again and sees its current values.
 */
#include "kvx/reader/device_settings.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "kvx/platform/platform_error.h"
#include "kvx/platform/registry.h"
#include "kvx/platform/text.h"
#include "kvx/reader/reader_devices.h"
#include "kvx/platform/registry_key.h"

namespace kvx::reader {

namespace p = kvx::platform;
using p::RegistryKey;
namespace b = kvx::barcode;

namespace {

// Null marks an attribute that is not a stored flag, which storeFlag() turns into an error. The
// names must match those read in loadAttributes(), or a stored flag would not be found again.
const char16_t* flagValueName(int32_t attributeId) {
  switch (attributeId) {
    case b::kAttributeTriggerEnable: return u"TriggerEnable";
    case b::kAttributeLaserPower: return u"LaserPower";
    case b::kAttributeAutoGoodReadLed: return u"AutoGoodReadLED";
    case b::kAttributeAutoDataValidLed: return u"AutoDataValidLED";
    case b::kAttributeAutoBeep: return u"AutoBeep";
    default: return nullptr;
  }
}

// A flag is off just when a zero is stored; a missing or unreadable value counts as on. On is -1,
// all bits set, the form storeFlag() writes as 0xFFFFFFFF.
int16_t readFlag(const RegistryKey& key, const char16_t* name) {
  const auto value = p::queryDword(key, name);
  return value && *value == 0 ? 0 : -1;
}

uint32_t writeValue(std::u16string_view device, const char16_t* name, uint32_t type, const void* data, uint32_t size) {
  RegistryKey key;
  // Opened, not created: settings belong to devices that exist.
  if (const uint32_t error = RegistryKey::open(p::HKEY_LOCAL_MACHINE, deviceKeyPath(device), &key)) return error;
  return p::regSetValue(key.get(), name, type, data, size);
}

}  // namespace

// Used when no valid grid is stored. The length counts the terminator, so "%s" gives 3, and a mask
// of -1 has all symbology bits set.
b::GridRecord defaultGrid() {
  b::GridRecord grid{};
  const char16_t text[] = u"%s";
  std::copy(std::begin(text), std::end(text), grid.text);
  grid.length = static_cast<uint16_t>(std::size(text));
  grid.symbologyMask = -1;
  grid.flags = 1;
  return grid;
}

DeviceAttributes loadAttributes(std::u16string_view device) {
  DeviceAttributes attributes;
  attributes.grid = defaultGrid();
  RegistryKey key;
  if (RegistryKey::open(p::HKEY_LOCAL_MACHINE, deviceKeyPath(device), &key) != 0) return attributes;
  // Read into a separate record so that a failed or partial read leaves the default grid
  // untouched. `size` goes in as the capacity and comes back as the stored size; a record of
  // another type or size, or with a text length beyond kGridTextUnits, is ignored.
  b::GridRecord stored{};
  uint32_t size = sizeof stored, type = 0;
  if (p::regQueryValue(key.get(), u"Grid", &type, &stored, &size) == 0 && type == p::REG_BINARY &&
      size == sizeof stored && stored.length <= b::kGridTextUnits)
    attributes.grid = stored;
  attributes.triggerEnable = readFlag(key, u"TriggerEnable");
  attributes.laserPower = readFlag(key, u"LaserPower");
  attributes.autoGoodReadLed = readFlag(key, u"AutoGoodReadLED");
  attributes.autoDataValidLed = readFlag(key, u"AutoDataValidLED");
  attributes.autoBeep = readFlag(key, u"AutoBeep");
  return attributes;
}

// The record is stored as its raw bytes, so its memory layout is the registry format: a change of
// its size makes loadAttributes() fall back to the default for grids stored before.
uint32_t storeGrid(std::u16string_view device, const b::GridRecord& grid) {
  return writeValue(device, u"Grid", p::REG_BINARY, &grid, sizeof grid);
}

uint32_t storeFlag(std::u16string_view device, int32_t attributeId, int16_t value) {
  const char16_t* name = flagValueName(attributeId);
  if (!name) return p::error::kInvalidParameter;
  // Any nonzero value is stored as all ones, so 1 comes back from readFlag() as -1.
  const uint32_t stored = value ? 0xFFFFFFFFu : 0u;
  return writeValue(device, name, p::REG_DWORD, &stored, sizeof stored);
}

// A missing value and 0 both mean the default, so 0 does not switch read-ahead off; larger values
// are capped at kMaxReadAheadLimit.
uint32_t loadReadAheadLimit(std::u16string_view device) {
  RegistryKey key;
  if (RegistryKey::open(p::HKEY_LOCAL_MACHINE, deviceKeyPath(device), &key) != 0) return kDefaultReadAheadLimit;
  const auto limit = p::queryDword(key, u"ReadAheadLimit");
  if (!limit || *limit == 0) return kDefaultReadAheadLimit;
  return std::min(*limit, kMaxReadAheadLimit);
}

const char* terminatorName(Terminator terminator) {
  switch (terminator) {
    case Terminator::Cr: return "CR";
    case Terminator::Lf: return "LF";
    case Terminator::CrLf: return "CRLF";
  }
  return "?";
}

// No value means that the device has no serial scanner set up: its key cannot be opened, or
// SerialPort is missing or empty. The other values are optional and leave the field's initial
// value in place when absent.
std::optional<SerialSettings> loadSerialSettings(std::u16string_view device) {
  RegistryKey key;
  if (RegistryKey::open(p::HKEY_LOCAL_MACHINE, deviceKeyPath(device), &key) != 0) return std::nullopt;
  const auto port = p::queryString(key, u"SerialPort");
  if (!port || port->empty()) return std::nullopt;
  SerialSettings settings;
  settings.port = p::utf16ToUtf8(*port);
  if (const auto baud = p::queryDword(key, u"SerialBaud")) settings.baud = *baud;
  if (const auto terminator = p::queryString(key, u"SerialTerminator")) {
    const std::string text = p::utf16ToUtf8(*terminator);
    if (text == "CR" || text == "cr") {
      settings.terminator = Terminator::Cr;
    } else if (text == "LF" || text == "lf") {
      settings.terminator = Terminator::Lf;
    } else if (text == "CRLF" || text == "crlf") {
      settings.terminator = Terminator::CrLf;
    } else {
      // Mixed case such as "Cr" ends up here too. The settings are still returned, with the
      // terminator unchanged and the warning for the caller to show.
      settings.warning = "SerialTerminator \"" + text + "\" is not CR, LF or CRLF; labels end with CR";
    }
  }
  if (const auto aim = p::queryDword(key, u"SerialAimPrefix")) settings.aimPrefix = *aim != 0;
  return settings;
}

}  // namespace kvx::reader
