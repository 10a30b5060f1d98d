// Reading the string values that class lookup needs from the registry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kvx/platform/registry.h"

namespace kvx::com::detail {

// The REG_SZ/REG_EXPAND_SZ value `name` (null: the unnamed value) of
// root\path, without its terminator. Nothing when the key or value is
// missing or is not a string; *error (when given) gets the registry's error
// number (0 when the value exists but is no string).
std::optional<std::u16string> readRegistryString(kvx::platform::HKEY root, std::u16string_view path,
                                                 const char16_t* name, uint32_t* error = nullptr);

}  // namespace kvx::com::detail
