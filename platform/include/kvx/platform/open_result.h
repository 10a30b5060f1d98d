// The result of creating or opening a named kernel object.
#pragma once

#include <cstdint>

namespace kvx::platform {

// `object` is usable when `error` is 0. `existed` tells a create-or-open
// that the name already stood for a live object, which it then opened; it
// is always true after a successful open-existing-only. `error` is the
// platform error number of the failure (2 when open-existing-only finds no
// such object).
//
//   auto [section, existed, error] = SharedSection::createOrOpen(u"Name", 64);
template <class Object>
struct [[nodiscard]] OpenResult {
  Object object;
  bool existed = false;
  uint32_t error = 0;

  explicit operator bool() const { return error == 0; }
};

}  // namespace kvx::platform
