// An open registry key that closes itself.
#pragma once

#include <utility>

#include "kvx/platform/registry.h"

namespace kvx::reader {

// Sole owner of one registry handle, where null means nothing is held. Declaring the move
// operations removes copying, so two objects cannot close the same handle.
class RegistryKey {
public:
  RegistryKey() = default;
  explicit RegistryKey(kvx::platform::HKEY key) : key_(key) {}
  ~RegistryKey() { reset(); }
  RegistryKey(RegistryKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
  RegistryKey& operator=(RegistryKey&& other) noexcept {
    // A self-move would otherwise close the handle and leave this key empty.
    if (this != &other) {
      reset();
      key_ = std::exchange(other.key_, nullptr);
    }
    return *this;
  }

  // HKLM\path; error number of the registry on failure.
  static uint32_t open(const std::u16string& path, RegistryKey* key) {
    kvx::platform::HKEY opened = nullptr;
    const uint32_t error = kvx::platform::regOpenKey(kvx::platform::HKEY_LOCAL_MACHINE, path.c_str(), &opened);
    // The target changes only on success, closing what it held before; on an error it keeps its
    // old handle.
    if (error == 0) *key = RegistryKey(opened);
    return error;
  }

  kvx::platform::HKEY get() const { return key_; }
  explicit operator bool() const { return key_ != nullptr; }
  void reset() {
    if (key_) kvx::platform::regCloseKey(key_);
    // The null makes a second reset, or the destructor after a reset, do nothing.
    key_ = nullptr;
  }

private:
  kvx::platform::HKEY key_ = nullptr;
};

}  // namespace kvx::reader
