// A GUID as a value: the 16-byte identifier of COM classes and interfaces.
//
// The layout is the original one (a 32-bit, two 16-bit and eight 8-bit
// fields, 16 bytes, no padding), so a Guid may be copied into and out of
// persisted data as it stands on a little-endian machine. The registry form
// is the braced text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", 38 characters,
// written in uppercase hexadecimal; parsing accepts either case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kvx/platform/export.h"

namespace kvx::platform {

struct Guid {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};

  // The braced form, or nothing when `text` is anything else (no braces,
  // wrong length, a misplaced dash, a non-hex digit).
  KVX_EXPORT static std::optional<Guid> parse(std::u16string_view text);
  KVX_EXPORT static std::optional<Guid> parse(std::string_view text);

  // The braced uppercase form.
  KVX_EXPORT std::u16string toString() const;
  KVX_EXPORT std::string toUtf8String() const;

  friend bool operator==(const Guid&, const Guid&) = default;
};

static_assert(sizeof(Guid) == 16, "a GUID is 16 bytes without padding");

// Length of the braced form without a terminator.
inline constexpr size_t kGuidStringLength = 38;

}  // namespace kvx::platform
