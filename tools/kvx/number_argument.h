// Numbers typed on the kvx command line, read the same way by every command:
// decimal, or hexadecimal after "0x" or "0X", with an optional '-' or '+'
// in front; the whole text must be the number. A number outside the range
// the caller allows is refused, never cut or wrapped.
//
//   const uint32_t code = numberArgument<uint32_t>(text, "--code");
//   const int64_t mask = numberArgument(text, 0, 15, "--default-mask");
//
// Failures throw UsageError (exit code 2) with a message that names the
// argument:
//   "--code is not a number (decimal or 0x hex): 'x3'"
//   "--default-mask is above 15: '16'"   "--at is below -32768: '-40000'"
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>

#include "command_error.h"

namespace kvx::tools {

// The number in `text`, which must lie in [min, max]; `what` names the
// argument in the message.
[[nodiscard]] int64_t numberArgument(std::string_view text, int64_t min, int64_t max, std::string_view what);

// The same over the whole range of an integer type (up to 32 bits unsigned,
// 64 bits signed).
template <std::integral T>
[[nodiscard]] T numberArgument(std::string_view text, std::string_view what) {
  static_assert(std::is_signed_v<T> || sizeof(T) < sizeof(int64_t), "the range must fit in int64_t");
  return static_cast<T>(numberArgument(text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), what));
}

}  // namespace kvx::tools
