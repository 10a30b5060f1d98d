#include "kvx/fmtengine/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "kvx/fmtengine/char_class.h"

namespace kvx::fmtengine {
namespace {

// A double's exact decimal expansion ends within 1074 fractional digits, so
// beyond this precision every further digit is '0' and needs no conversion.
constexpr int kExactFractionDigits = 1100;

size_t skipWhiteSpace(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && isWhiteSpaceChar(text[i])) ++i;
  return i;
}

// Reads an optional sign at text[i]; true for '-'.
bool readSign(std::u16string_view text, size_t& i) {
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) return text[i++] == u'-';
  return false;
}

template <typename Int>
Int scanInteger(std::u16string_view text) {
  size_t i = skipWhiteSpace(text);
  const bool negative = readSign(text, i);
  if (i >= text.size() || !isDigitChar(text[i])) return 0;
  const int64_t limit = negative ? -int64_t(std::numeric_limits<Int>::min())
                                 : int64_t(std::numeric_limits<Int>::max());
  int64_t magnitude = 0;
  for (; i < text.size() && isDigitChar(text[i]); ++i) {
    // The clamp keeps magnitude * 10 + 9 far inside 64 bits.
    magnitude = std::min(magnitude * 10 + (text[i] - u'0'), limit);
  }
  return Int(negative ? -magnitude : magnitude);
}

bool startsWithNoCase(std::string_view text, std::string_view lowerPrefix) {
  if (text.size() < lowerPrefix.size()) return false;
  for (size_t i = 0; i < lowerPrefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != lowerPrefix[i]) return false;
  }
  return true;
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// For a number that from_chars found out of range: whether it is too large
// (else it is too small). `digits` is the matched text without its sign or
// "0x"; the order of magnitude is counted in digits of the base (hex digits
// are 4 bits, and a 'p' exponent counts bits).
bool isOverflow(std::string_view digits, bool hex) {
  const int64_t digitWeight = hex ? 4 : 1;
  const char exponentChar = hex ? 'p' : 'e';
  size_t i = 0;
  while (i < digits.size() && digits[i] == '0') ++i;
  int64_t magnitude = 0;
  size_t integerDigits = 0;
  while (i < digits.size() && digits[i] != '.' && (digits[i] | 0x20) != exponentChar) {
    ++integerDigits;
    ++i;
  }
  if (integerDigits > 0) {
    magnitude = int64_t(integerDigits) * digitWeight;
    if (i < digits.size() && digits[i] == '.') {
      ++i;
      while (i < digits.size() && (digits[i] | 0x20) != exponentChar) ++i;
    }
  } else if (i < digits.size() && digits[i] == '.') {
    ++i;
    int64_t zeros = 0;
    while (i < digits.size() && digits[i] == '0') ++zeros, ++i;
    magnitude = -zeros * digitWeight;
    while (i < digits.size() && (digits[i] | 0x20) != exponentChar) ++i;
  }
  if (i < digits.size()) {
    ++i;
    bool negativeExponent = false;
    if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negativeExponent = digits[i++] == '-';
    int64_t exponent = 0;
    for (; i < digits.size(); ++i) exponent = std::min<int64_t>(exponent * 10 + (digits[i] - '0'), 1'000'000'000);
    magnitude += negativeExponent ? -exponent : exponent;
  }
  return magnitude > 0;
}

template <typename Float>
Float scanFloating(std::u16string_view text) {
  size_t i = skipWhiteSpace(text);
  const bool negative = readSign(text, i);
  // Only ASCII can belong to a number; the copy stops at the first other unit.
  std::string ascii;
  while (i < text.size() && text[i] < 0x80) ascii.push_back(char(text[i++]));
  const auto withSign = [negative](Float v) { return negative ? -v : v; };

  if (startsWithNoCase(ascii, "inf")) {
    if (ascii.size() > 3 && (ascii[3] | 0x20) == 'i' && !startsWithNoCase(ascii, "infinity")) return 0;
    return withSign(std::numeric_limits<Float>::infinity());
  }
  if (startsWithNoCase(ascii, "nan")) return withSign(std::numeric_limits<Float>::quiet_NaN());

  bool hex = false;
  std::string_view digits = ascii;
  if (startsWithNoCase(ascii, "0x")) {
    digits.remove_prefix(2);
    if (digits.empty() || !(isHexDigit(digits[0]) || digits[0] == '.')) return 0;
    hex = true;
  }
  // from_chars would take a second sign; the scanner never does.
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) return 0;

  Float value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                            hex ? std::chars_format::hex : std::chars_format::general);
  if (error == std::errc::invalid_argument) {
    // "0x" followed by '.' and no digit: the classic reading is the "0".
    return hex ? withSign(Float(0)) : Float(0);
  }
  if (error == std::errc::result_out_of_range) {
    const std::string_view matched(digits.data(), size_t(end - digits.data()));
    value = isOverflow(matched, hex) ? std::numeric_limits<Float>::infinity() : Float(0);
  }
  return withSign(value);
}

}  // namespace

std::u16string integerText(int32_t value) {
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::u16string(buffer, result.ptr);
}

std::u16string_view fixedText(double value, int32_t precision, NumberTextBuffer& buffer) {
  if (precision < 0) precision = 6;  // printf reads a negative precision as none given
  const int converted = std::min(precision, kExactFractionDigits);
  char digits[1 + 309 + 1 + kExactFractionDigits + 8];
  const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, converted);
  size_t length = std::min<size_t>(size_t(result.ptr - digits), kMaxNumberChars);
  std::copy(digits, digits + length, buffer.begin());
  if (precision > converted && std::isfinite(value)) {
    const size_t zeros = std::min<size_t>(size_t(precision - converted), kMaxNumberChars - length);
    std::fill_n(buffer.begin() + length, zeros, u'0');
    length += zeros;
  }
  return std::u16string_view(buffer.data(), length);
}

std::u16string fixedText(double value, int32_t precision) {
  NumberTextBuffer buffer;
  return std::u16string(fixedText(value, precision, buffer));
}

int16_t scanShort(std::u16string_view text) { return scanInteger<int16_t>(text); }
int32_t scanInt(std::u16string_view text) { return scanInteger<int32_t>(text); }
int32_t scanLong(std::u16string_view text) { return scanInteger<int32_t>(text); }
float scanFloat(std::u16string_view text) { return scanFloating<float>(text); }
double scanDouble(std::u16string_view text) { return scanFloating<double>(text); }

}  // namespace kvx::fmtengine
