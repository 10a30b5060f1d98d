// An open registry key that closes itself: the one owner of an HKEY for
// code that keeps a key open across several calls.
#pragma once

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

}  // namespace kvx::platform
