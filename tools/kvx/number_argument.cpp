/*
 * Reads a typed number in two stages: sign and 0x prefix are taken off by hand, the rest is parsed
 * as an unsigned 64-bit magnitude, and then the sign and the caller's range are applied. The texts
 * for "below" and "above" are built by small lambdas, so both range checks word them alike.
 */
#include "number_argument.h"

#include <charconv>
#include <string>

namespace kvx::tools {

int64_t numberArgument(std::string_view text, int64_t min, int64_t max, std::string_view what) {
  const auto quoted = [&] { return ": '" + std::string(text) + "'"; };
  std::string_view digits = text;
  const bool negative = !digits.empty() && digits.front() == '-';
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
  int base = 10;
  // "0x" alone is too short for this branch: it stays decimal, parsing stops at the x, and it is
  // refused as not a number.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  // from_chars takes no sign of its own here: "--5" and "0x-5" are not numbers.
  uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  const bool whole = !digits.empty() && digits.front() != '-' && digits.front() != '+' &&
                     end == digits.data() + digits.size();
  // A number too long for 64 bits passes this test, since from_chars still consumes its digits; it
  // is reported as out of range below.
  if (!whole || error == std::errc::invalid_argument)
    throw UsageError(std::string(what) + " is not a number (decimal or 0x hex)" + quoted());
  const auto below = [&] { return UsageError(std::string(what) + " is below " + std::to_string(min) + quoted()); };
  const auto above = [&] { return UsageError(std::string(what) + " is above " + std::to_string(max) + quoted()); };
  // -2^63 is the one magnitude that fits a negative int64_t and no positive one.
  constexpr uint64_t kLowestMagnitude = uint64_t{1} << 63;
  if (error == std::errc::result_out_of_range || magnitude > (negative ? kLowestMagnitude : kLowestMagnitude - 1))
    throw negative ? below() : above();
  // 2^63 is handled apart because negating it as an int64_t would overflow.
  const int64_t value = !negative                      ? static_cast<int64_t>(magnitude)
                        : magnitude == kLowestMagnitude ? std::numeric_limits<int64_t>::min()
                                                        : -static_cast<int64_t>(magnitude);
  if (value < min) throw below();
  if (value > max) throw above();
  return value;
}

}  // namespace kvx::tools
