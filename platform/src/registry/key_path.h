// Finding keys by path: the steps every registry call shares.
#pragma once

#include <string_view>
#include <vector>

#include "kvx/platform/registry.h"
#include "registry/connection.h"

namespace kvx::platform::registry {

// Splits a subkey path into key names: one leading and one trailing '\' are
// ignored; an empty name inside, or a name over 255 characters, is
// kInvalidParameter. A null path has no names.
uint32_t splitKeyPath(const char16_t* path, std::vector<std::u16string_view>* names);

// 0 when the key exists, kKeyDeleted when it does not, or a storage error.
uint32_t checkKeyExists(Connection& connection, KeyId key);

// Follows `names` from `start`. kFileNotFound when a key on the way is
// missing, kKeyDeleted when `start` itself is gone.
uint32_t walkKeyPath(Connection& connection, KeyId start, const std::vector<std::u16string_view>& names,
                     KeyId* result);

// Like walkKeyPath, creating each missing key. *created tells whether the
// last key was made. kInvalidParameter, with nothing made, when a key to be
// made would lie deeper than kMaxKeyDepth. Runs inside a write scope.
uint32_t createKeyPath(Connection& connection, KeyId start, const std::vector<std::u16string_view>& names,
                       KeyId* result, bool* created);

// The connection of this thread and the key of a handle, or the error.
struct CallTarget {
  Connection* connection = nullptr;
  KeyId key = 0;
  uint32_t error = 0;
};
CallTarget targetOf(HKEY handle);

}  // namespace kvx::platform::registry
