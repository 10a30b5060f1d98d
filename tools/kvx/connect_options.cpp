/*
 * Turns the --eom text into the method number and characters that runSession hands to KVXSetEOMEx:
 * the keywords are matched first, and anything else is split at its first comma.
 */
#include "connect_options.h"

#include "command_error.h"
#include "number_argument.h"

namespace kvx::tools {

namespace {

char16_t parseCharacter(std::string_view text) {
  // The cast keeps a byte above 127 from turning negative. A single digit is a character too: "5"
  // gives 53, not 5.
  if (text.size() == 1) return static_cast<unsigned char>(text[0]);
  if (text == "\\r") return 13;
  if (text == "\\n") return 10;
  if (text == "\\t") return 9;
  if (text == "\\0") return 0;
  return static_cast<char16_t>(numberArgument(text, 0, 255, "--eom character"));
}

}  // namespace

EomChoice parseEomOption(std::string_view text) {
  if (text == "none") return {0, 0, 0};
  if (text == "cr") return {1, 13, 0};
  if (text == "lf") return {1, 10, 0};
  if (text == "crlf") return {2, 13, 10};
  if (text == "len-le") return {3, 0, 0};
  if (text == "len-be") return {4, 0, 0};
  if (text.empty()) throw CommandError("--eom is empty");
  // A lone "," is the comma itself.
  const size_t comma = text.size() > 1 ? text.find(',') : std::string_view::npos;
  if (comma == std::string_view::npos) return {1, parseCharacter(text), 0};
  // "13,10" gives method 2 with 13 and 10, the same as crlf.
  return {2, parseCharacter(text.substr(0, comma)), parseCharacter(text.substr(comma + 1))};
}

}  // namespace kvx::tools
