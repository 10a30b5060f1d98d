// kvx format: the picture format engine from the console.
//
//   kvx format MASK VALUE [--as short|int|long|float|double]   format
//   kvx format MASK --unformat TEXT [--as ...]                  unformat
//   kvx format MASK --index N                                   input position -> character position
//   kvx format MASK --validate CHAR --at N                      may CHAR go into input position N?
//   kvx format MASK --parse                                     the whole mask model
//   kvx format --batch                                          JSON lines on stdin (see format_batch.cpp)
// with --flags F (decimal or 0x...) and the symbol settings --decimal,
// --separator, --currency, --overflow, --escape.
//
// The engine never refuses a value: it prints the overflow fill, drops a
// sign the mask has no place for, prints NaN as 0 and reads any text as
// some value. The console says so instead, on stderr with exit code 1:
// a value that does not fit, a negative value under a mask without S, a
// value that is not a finite number, and text with a character that cannot
// stand where it stands (the engine's own ValidateChar), or whose input
// positions do not hold a number when a number is asked for. --validate
// exits 1 for "not valid".
#include <algorithm>
#include <cmath>
#include <iostream>

#include "kvx/fmtengine/formatter.h"

#include "commands.h"
#include "format_request.h"
#include "kvx/platform/text.h"
#include "number_argument.h"

namespace kvx::tools {
namespace {

using fmtengine::PicFmtEngine;
using platform::utf16ToUtf8;
using platform::utf8ToUtf16;

struct FormatOptions {
  std::string mask, value;
  std::string flags = "0";
  FormatSymbols symbols;
  std::string as;
  std::optional<std::string> unformat, index, validate, at;
  bool parse = false, batch = false;
};

// A single character, or U+XXXX for one that is awkward to type.
char16_t characterArgument(const std::string& text) {
  if (text.size() > 2 && (text[0] == 'U' || text[0] == 'u') && text[1] == '+') {
    return char16_t(numberArgument("0x" + text.substr(2), 0, 0xFFFF, "--validate"));
  }
  const std::u16string wide = utf8ToUtf16(text);
  if (wide.size() != 1) throw UsageError("--validate takes one character or U+XXXX: '" + text + "'");
  return wide[0];
}

std::string inQuotes(std::u16string_view text) { return "'" + utf16ToUtf8(text) + "'"; }

void printModel(const PicFmtEngine& engine) {
  const fmtengine::MaskModel& m = engine.model();
  std::cout << "RawPicMask:   " << inQuotes(m.RawPicMask) << "\n"
            << "PicMask:      " << inQuotes(m.PicMask) << "\n"
            << "LiteralMap:   " << inQuotes(m.LiteralMap) << "\n"
            << "PicFlags:     0x" << std::hex << m.PicFlags << std::dec << "\n"
            << "FormatType:   " << m.FormatType << "\n"
            << "FormatMode:   " << m.FormatMode << "\n"
            << "TotalChars:   " << m.TotalChars << "\n"
            << "MaxChars:     " << m.MaxChars << "\n"
            << "MinChars:     " << m.MinChars << "\n"
            << "Truncate:     " << m.Truncate << "\n"
            << "Trim:         " << m.Trim << "\n"
            << "Signed:       " << m.Signed << "\n"
            << "NoPlusSign:   " << m.NoPlusSign << "\n"
            << "DecimalChars: " << m.DecimalChars << "\n";
}

// The text the value is formatted from, for the checks below: the number
// as the engine reads it, or the text itself.
struct ValueToFormat {
  std::u16string text;
  bool negative = false;
  bool number = false;
};

[[noreturn]] void refuse(const std::string& why) { throw CommandError("format: " + why); }

void checkFormatted(const PicFmtEngine& engine, const std::string& value, const ValueToFormat& input,
                    const std::u16string& formatted) {
  const fmtengine::MaskModel& model = engine.model();
  const char16_t fill = engine.symbols().OverflowCharacter;
  bool overflowed = false;
  if (input.number) {
    // The engine lays out a number's digits; only the fill is all fill
    // characters (unless the fill is a digit, which a number may be all of).
    overflowed = !formatted.empty() && formatted == std::u16string(formatted.size(), fill) && !(fill >= u'0' && fill <= u'9');
  } else {
    overflowed = fmtengine::formatPicture(model, engine.symbols(), input.text).overflowed;
  }
  if (overflowed)
    refuse("'" + value + "' does not fit the mask '" + utf16ToUtf8(model.RawPicMask) + "' (it prints as the overflow fill '" +
           utf16ToUtf8(formatted) + "')");
  if (input.negative && model.FormatType == fmtengine::kNumericFormat && !model.Signed)
    refuse("the mask '" + utf16ToUtf8(model.RawPicMask) + "' has no sign position (S), so '" + value +
           "' would print without its sign as '" + utf16ToUtf8(formatted) + "'");
}

std::u16string formatValue(PicFmtEngine& engine, const std::string& value, const std::string& as) {
  std::u16string out;
  ValueToFormat input;
  input.number = !as.empty();
  if (as.empty()) {
    input.text = utf8ToUtf16(value);
    const std::u16string_view trimmed = fmtengine::trimBlanks(input.text);
    input.negative = !trimmed.empty() && trimmed.front() == u'-';
    checkEngineResult(engine.FormatString(input.text, out));
  } else if (as == "short" || as == "int" || as == "long") {
    const int32_t number = as == "short" ? numberArgument<int16_t>(value, "VALUE") : numberArgument<int32_t>(value, "VALUE");
    input.negative = number < 0;
    if (as == "short") checkEngineResult(engine.FormatShort(static_cast<int16_t>(number), out));
    else if (as == "int") checkEngineResult(engine.FormatInt(number, out));
    else checkEngineResult(engine.FormatLong(number, out));
  } else {
    double number = 0;
    try {
      number = parseFloatingArgument(value, "VALUE");
    } catch (const FormatRequestError& e) {
      throw UsageError(e.what());
    }
    if (std::isnan(number)) refuse("'" + value + "' is not a number, and the mask can only show numbers");
    if (std::isinf(number)) refuse("'" + value + "' is infinite, and the mask can only show finite numbers");
    input.negative = number < 0;
    if (as == "float") checkEngineResult(engine.FormatFloat(float(number), out));
    else checkEngineResult(engine.FormatDouble(number, out));
  }
  checkFormatted(engine, value, input, out);
  return out;
}

// Text unformats when each character that lands in an input position may
// stand there, and, when a number is asked for, those characters make one.
void checkUnformattable(PicFmtEngine& engine, const std::string& text, bool asNumber) {
  std::u16string held;
  checkEngineResult(engine.UnformatString(utf8ToUtf16(text), held));
  const bool leftEntry = engine.model().FormatMode == fmtengine::kLeftEntry;
  for (size_t i = 0; i < held.size(); ++i) {
    const char16_t c = held[i];
    if (c == u' ' || (asNumber && (c == u'-' || c == u'+'))) continue;
    if (engine.ValidateChar(c, static_cast<int16_t>(leftEntry ? i : 0)) != fmtengine::kResultOk)
      refuse("'" + text + "' does not unformat under '" + utf16ToUtf8(engine.model().RawPicMask) + "': '" +
             utf16ToUtf8(std::u16string(1, c)) + "' cannot stand in input position " + std::to_string(i));
  }
  if (!asNumber) return;
  std::u16string_view digits = fmtengine::trimBlanks(held);
  if (!digits.empty() && (digits.front() == u'-' || digits.front() == u'+')) digits.remove_prefix(1);
  const bool number = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
  if (!number)
    refuse("'" + text + "' does not unformat to a number under '" + utf16ToUtf8(engine.model().RawPicMask) +
           "': its input positions hold '" + utf16ToUtf8(held) + "'");
}

std::string unformatText(PicFmtEngine& engine, const std::string& text, const std::string& as) {
  checkUnformattable(engine, text, !as.empty());
  const std::u16string formatted = utf8ToUtf16(text);
  if (as.empty()) {
    std::u16string out;
    checkEngineResult(engine.UnformatString(formatted, out));
    return utf16ToUtf8(out);
  }
  if (as == "short") {
    int16_t value = 0;
    checkEngineResult(engine.UnformatShort(formatted, value));
    return std::to_string(value);
  }
  if (as == "int" || as == "long") {
    int32_t value = 0;
    checkEngineResult(as == "int" ? engine.UnformatInt(formatted, value) : engine.UnformatLong(formatted, value));
    return std::to_string(value);
  }
  if (as == "float") {
    float value = 0;
    checkEngineResult(engine.UnformatFloat(formatted, value));
    return shortestNumberText(double(value));
  }
  double value = 0;
  checkEngineResult(engine.UnformatDouble(formatted, value));
  return shortestNumberText(value);
}

void runFormat(const FormatOptions& o, const CLI::App& command) {
  if (o.batch) {
    runFormatBatch(std::cin, std::cout);
    return;
  }
  if (command.count("mask") == 0) throw UsageError("MASK is required (or --batch)");
  const int operations = int(o.unformat.has_value()) + int(o.index.has_value()) + int(o.validate.has_value()) + int(o.parse);
  if (operations > 1) throw UsageError("choose one of --unformat, --index, --validate, --parse");
  if (o.validate.has_value() != o.at.has_value()) throw UsageError("--validate and --at go together");
  if (operations == 1 && command.count("value") != 0) throw UsageError("VALUE is only for formatting");
  if (operations == 0 && command.count("value") == 0) throw UsageError("VALUE is required to format");
  if (!o.as.empty() && (o.index || o.validate || o.parse)) throw UsageError("--as goes with VALUE or --unformat");

  try {
    const uint32_t flags = uint32_t(numberArgument(o.flags, INT32_MIN, UINT32_MAX, "--flags"));
    PicFmtEngine engine = makeFormatEngine(o.mask, flags, o.symbols);
    if (o.parse) {
      printModel(engine);
    } else if (o.unformat) {
      std::cout << unformatText(engine, *o.unformat, o.as) << "\n";
    } else if (o.index) {
      int16_t position = 0;
      checkEngineResult(engine.GetIndexPosition(numberArgument<int16_t>(*o.index, "--index"), position));
      std::cout << position << "\n";
    } else if (o.validate) {
      const int16_t index = numberArgument<int16_t>(*o.at, "--at");
      const bool valid = engine.ValidateChar(characterArgument(*o.validate), index) == fmtengine::kResultOk;
      std::cout << (valid ? "valid" : "not valid") << "\n";
      if (!valid) throw SilentFailure();
    } else {
      std::cout << utf16ToUtf8(formatValue(engine, o.value, o.as)) << "\n";
    }
  } catch (const FormatRequestError& e) {
    throw CommandError("format: " + std::string(e.what()));
  }
}

}  // namespace

void addFormatCommand(CLI::App& app) {
  auto options = std::make_shared<FormatOptions>();
  auto* command = app.add_subcommand("format", "format, unformat and check values against a picture mask");
  command->add_option("mask", options->mask, "picture mask, e.g. '$ZZ,ZZ9.99'");
  command->add_option("value", options->value, "value to format");
  command->add_option("--flags", options->flags, "option flags (decimal or 0x...)");
  command->add_option("--decimal", options->symbols.decimal, "decimal character");
  command->add_option("--separator", options->symbols.separator, "thousands separator character");
  command->add_option("--currency", options->symbols.currency, "currency text");
  command->add_option("--overflow", options->symbols.overflow, "overflow fill character");
  command->add_option("--escape", options->symbols.escape, "mask escape character");
  command->add_option("--as", options->as, "number type of the value or result")
      ->check(CLI::IsMember({"short", "int", "long", "float", "double"}));
  command->add_option("--unformat", options->unformat, "read a formatted TEXT back");
  command->add_option("--index", options->index, "character position of input position N");
  command->add_option("--validate", options->validate, "may CHAR (or U+XXXX) be typed at input position --at N?");
  command->add_option("--at", options->at, "input position for --validate");
  command->add_flag("--parse", options->parse, "print the mask model");
  command->add_flag("--batch", options->batch, "serve JSON lines from stdin (for tools)");
  command->callback([options, command] { runFormat(*options, *command); });
}

}  // namespace kvx::tools
