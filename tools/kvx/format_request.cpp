/*
 * Builds a configured format engine from request texts, and converts doubles to text and back.
 * Each engine call's result goes through checkEngineResult, so the first failure throws and no
 * half-configured engine is returned. The number helpers use charconv, so the locale doesn't
 * affect them.
 */
#include "format_request.h"

#include <charconv>
#include <cmath>

#include "kvx/platform/text.h"

namespace kvx::tools {

using fmtengine::kResultOk;
using fmtengine::PicFmtEngine;
using platform::utf8ToUtf16;

void checkEngineResult(int32_t result) {
  if (result != kResultOk) throw FormatRequestError(platform::utf16ToUtf8(fmtengine::errorDescription(fmtengine::kDescriptionOutOfMemory)));
}

PicFmtEngine makeFormatEngine(std::string_view mask, uint32_t flags, const FormatSymbols& symbols) {
  PicFmtEngine engine;
  // The tests ask whether a symbol was given, not whether it has text: an empty string is still
  // put.
  if (symbols.escape) checkEngineResult(engine.put_MaskEscapeCharacter(utf8ToUtf16(*symbols.escape)));
  if (symbols.decimal) checkEngineResult(engine.put_DecimalCharacter(utf8ToUtf16(*symbols.decimal)));
  if (symbols.separator) checkEngineResult(engine.put_SeparatorCharacter(utf8ToUtf16(*symbols.separator)));
  if (symbols.currency) checkEngineResult(engine.put_CurrencyString(utf8ToUtf16(*symbols.currency)));
  if (symbols.overflow) checkEngineResult(engine.put_OverflowCharacter(utf8ToUtf16(*symbols.overflow)));
  checkEngineResult(engine.SetFormatInfo(utf8ToUtf16(mask), int32_t(flags)));
  return engine;
}

std::string shortestNumberText(double value) {
  // The longest shortest-form double has 24 characters ("-2.2250738585072014e-308"), so to_chars
  // can't run out of room here.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

double parseFloatingArgument(std::string_view text, std::string_view what) {
  std::string_view digits = text;
  // from_chars takes a leading minus but no plus.
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Comparing `end` rejects trailing text such as "1e3x". For "1e999" `end` is still the end of
  // the text, so it passes here and gets the range error below.
  if (digits.empty() || error == std::errc::invalid_argument || end != digits.data() + digits.size()) {
    throw FormatRequestError(std::string(what) + " is not a number: '" + std::string(text) + "'");
  }
  if (error == std::errc::result_out_of_range) {
    throw FormatRequestError(std::string(what) + " is out of range for a double: " + std::string(text));
  }
  return value;
}

}  // namespace kvx::tools
