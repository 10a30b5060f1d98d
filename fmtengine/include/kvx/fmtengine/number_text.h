// Numbers to text and back, as the classic C locale's printf and scanf do
// them, without ever reading the process locale.
//
// Printing:
//   integerText   "%d": '-' before negatives, no grouping.
//   fixedText     "%.*f": fixed point with exactly `precision` digits after
//                 a '.', none at all for precision 0, correctly rounded from
//                 the exact binary value (ties to even), "inf"/"nan" with
//                 their sign. The text is cut after kMaxNumberChars
//                 characters, the room of the conversion buffer.
// Scanning (the value starts at 0; a text without a number leaves it there):
//   leading white space is skipped (the engine's class), then an optional
//   sign and the longest number that follows.
//   scanShort/Int/Long  "%hd"/"%d"/"%ld": decimal digits; a value beyond the
//                 target's range is clamped to its nearest limit.
//   scanFloat/Double    "%f"/"%lf": decimal with optional exponent, hex
//                 ("0x1.8p3"), "inf", "infinity", "nan", any case; rounded
//                 once, straight to the target type. Overflow gives infinity,
//                 underflow 0. "inf" followed by an incomplete "inity"
//                 reads as nothing, as the classic scanner does.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvx::fmtengine {

inline constexpr size_t kMaxNumberChars = 499;

std::u16string integerText(int32_t value);
std::u16string fixedText(double value, int32_t precision);

// fixedText into the caller's buffer, for the hot path; the result views it.
using NumberTextBuffer = std::array<char16_t, kMaxNumberChars>;
std::u16string_view fixedText(double value, int32_t precision, NumberTextBuffer& buffer);

int16_t scanShort(std::u16string_view text);
int32_t scanInt(std::u16string_view text);
int32_t scanLong(std::u16string_view text);
float scanFloat(std::u16string_view text);
double scanDouble(std::u16string_view text);

}  // namespace kvx::fmtengine
