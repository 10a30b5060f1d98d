// The requests of `kvx format`, shared by the command line for people and the
// JSON-lines batch for tools.
//
// A request builds a fresh picture format engine, applies the symbol
// settings through the object's puts (escape character first, so the
// others never see a stale mask), sets mask and flags, and runs one
// operation. Bad input is reported as FormatRequestError with a message
// meant for the person or tool that sent it.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kvx/fmtengine/pic_fmt_engine.h"

namespace kvx::tools {

struct FormatRequestError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Symbol texts as given (UTF-8); unset ones keep the engine's defaults.
struct FormatSymbols {
  std::optional<std::string> decimal, separator, currency, overflow, escape;
};

// A configured engine. Throws FormatRequestError when the engine reports a
// failure (it can only run out of memory).
fmtengine::PicFmtEngine makeFormatEngine(std::string_view mask, uint32_t flags, const FormatSymbols& symbols);

// Throws FormatRequestError unless `result` is the engine's success.
void checkEngineResult(int32_t result);

// The shortest text that reads back to the same double ("1234.5", "0.05",
// "1e+300", "-inf", "nan").
std::string shortestNumberText(double value);

// A whole-text floating-point argument ("1e3", "+2.5", "-inf"); throws
// FormatRequestError naming `what` when the text is not such a number or is
// beyond the range of a double. (Integers: number_argument.h.)
double parseFloatingArgument(std::string_view text, std::string_view what);

// One JSON request line in, one JSON response line (without line end) out.
// Never throws for bad input: a malformed line gives {"error": "..."}.
std::string runFormatBatchLine(std::string_view line);

// The longest request line served; a longer one is answered with an error.
inline constexpr size_t kMaxBatchLineBytes = size_t{1} << 20;

// Reads JSON lines until end of input and answers each with one line, an
// error for a line over kMaxBatchLineBytes.
void runFormatBatch(std::istream& in, std::ostream& out);

}  // namespace kvx::tools
