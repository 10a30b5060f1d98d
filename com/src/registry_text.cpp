/*
 * Reads one string value by opening the key, asking for the value's type and byte size, then
 * fetching its data; a failing registry call's number ends up in the shared status.
 */
#include "registry_text.h"

#include <vector>

namespace kvx::com::detail {

namespace kp = kvx::platform;

std::optional<std::u16string> readRegistryString(kp::HKEY root, std::u16string_view path, const char16_t* name,
                                                 uint32_t* error) {
  uint32_t ignored;
  uint32_t& status = error ? *error : ignored;
  kp::HKEY key = nullptr;
  const std::u16string subkey(path);
  if ((status = kp::regOpenKey(root, subkey.c_str(), &key)) != 0) return std::nullopt;
  uint32_t type = 0, size = 0;
  std::optional<std::u16string> result;
  status = kp::regQueryValue(key, name, &type, nullptr, &size);
  if (status == 0 && (type == kp::REG_SZ || type == kp::REG_EXPAND_SZ)) {
    // The size is in bytes, so it is halved, and the extra zeroed unit takes up an odd size: 7
    // bytes give 3 + 1 units, room for 8.
    std::vector<char16_t> buffer(size / sizeof(char16_t) + 1, u'\0');
    status = kp::regQueryValue(key, name, &type, buffer.data(), &size);
    if (status == 0) {
      std::u16string text(buffer.data(), size / sizeof(char16_t));
      while (!text.empty() && text.back() == u'\0') text.pop_back();
      result = std::move(text);
    }
  }
  kp::regCloseKey(key);
  return result;
}

}  // namespace kvx::com::detail
