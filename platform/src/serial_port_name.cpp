// Port names: the names applications use ("COM1:") are device settings,
// so a device can route them to whichever terminal carries the line.
#include <cstdint>
#include <string>
#include <string_view>

#include "kvx/platform/platform_error.h"
#include "kvx/platform/registry.h"
#include "kvx/platform/serial_port.h"
#include "kvx/platform/text.h"

namespace kvx::platform {

namespace {

constexpr char16_t kSerialPortsKey[] = u"Software\\Velmora\\SerialPorts";

// Accepts COM in either case, one to three digits and an optional colon: "com12:" passes, while
// "COM:" has no digits left and fails. The length check also guarantees that digits is not empty
// when back() is called.
bool isComName(std::u16string_view name) {
  if (name.size() < 4) return false;
  auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
  if (upper(name[0]) != u'C' || upper(name[1]) != u'O' || upper(name[2]) != u'M') return false;
  std::u16string_view digits = name.substr(3);
  if (digits.back() == u':') digits.remove_suffix(1);
  if (digits.empty() || digits.size() > 3) return false;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

}  // namespace

uint32_t resolveSerialPortName(std::u16string_view name, std::string* path) {
  if (!isComName(name)) {
    *path = utf16ToUtf8(name);
    return error::kSuccess;
  }
  std::u16string valueName(name);
  // Values are looked up with the colon, so "COM1" and "COM1:" reach the same setting.
  if (valueName.back() != u':') valueName += u':';
  HKEY key = nullptr;
  uint32_t result = regOpenKey(HKEY_LOCAL_MACHINE, kSerialPortsKey, &key);
  if (result != error::kSuccess) return result;
  char16_t text[512] = {};
  // Holds back one character of the zeroed buffer, offering 1022 of its 1024 bytes, so text stays
  // terminated even if the stored string has no terminator.
  uint32_t size = sizeof text - sizeof(char16_t);
  uint32_t type = 0;
  result = regQueryValue(key, valueName.c_str(), &type, text, &size);
  regCloseKey(key);
  if (result != error::kSuccess) return result;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return error::kFileNotFound;
  *path = utf16ToUtf8(std::u16string_view(text, utf16Length(text)));
  // An empty setting counts as no port; *path has been overwritten with the empty string by then.
  return path->empty() ? error::kFileNotFound : error::kSuccess;
}

}  // namespace kvx::platform
