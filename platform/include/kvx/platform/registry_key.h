// An open registry key that closes itself: the one owner of an HKEY for
// code that keeps a key open across several calls.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "kvx/platform/registry.h"

namespace kvx::platform {

class RegistryKey {
public:
  RegistryKey() = default;
  // Takes over `key`, which it closes.
  explicit RegistryKey(HKEY key) : key_(key) {}
  ~RegistryKey() { reset(); }
  RegistryKey(RegistryKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
  RegistryKey& operator=(RegistryKey&& other) noexcept {
    if (this != &other) {
      reset();
      key_ = std::exchange(other.key_, nullptr);
    }
    return *this;
  }

  // Opens (or, with `create`, creates) root\path into *key; the registry's
  // error number, and *key untouched, on failure.
  [[nodiscard]] static uint32_t open(HKEY root, const std::u16string& path, RegistryKey* key, bool create = false) {
    HKEY opened = nullptr;
    const uint32_t error = create ? regCreateKey(root, path.c_str(), &opened) : regOpenKey(root, path.c_str(), &opened);
    if (error == 0) *key = RegistryKey(opened);
    return error;
  }

  HKEY get() const { return key_; }
  explicit operator bool() const { return key_ != nullptr; }
  void reset() {
    if (key_) regCloseKey(key_);
    key_ = nullptr;
  }

private:
  HKEY key_ = nullptr;
};

// A REG_DWORD value of the key; nothing when it is missing or of another
// type or size.
inline std::optional<uint32_t> queryDword(const RegistryKey& key, const char16_t* name) {
  uint32_t value = 0, size = sizeof value, type = 0;
  if (!key || regQueryValue(key.get(), name, &type, &value, &size) != 0 || type != REG_DWORD || size != sizeof value)
    return std::nullopt;
  return value;
}

// A REG_SZ value of the key without its terminator; nothing when it is
// missing or of another type.
inline std::optional<std::u16string> queryString(const RegistryKey& key, const char16_t* name) {
  uint32_t size = 0, type = 0;
  if (!key || regQueryValue(key.get(), name, &type, nullptr, &size) != 0 || type != REG_SZ) return std::nullopt;
  std::u16string text(size / sizeof(char16_t), u'\0');
  if (regQueryValue(key.get(), name, &type, text.data(), &size) != 0) return std::nullopt;
  text.resize(size / sizeof(char16_t));
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

}  // namespace kvx::platform
