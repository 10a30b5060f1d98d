/*
 * Sorts UTF-16 units into digit, letter, white space and punctuation classes, with 0 for the rest.
 * The ASCII answers are worked out at compile time into a table indexed by the unit, while
 * unicodeClass asks ICU for the general category.
 */
#include "kvx/fmtengine/char_class.h"

#include <unicode/uchar.h>

namespace kvx::fmtengine::detail {
namespace {

constexpr uint8_t asciiClass(char16_t c) {
  if (c >= u'0' && c <= u'9') return kDigitClass;
  if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return kLetterClass;
  if (c == u' ' || (c >= 0x09 && c <= 0x0D)) return kWhiteSpaceClass;
  if (c > 0x20 && c < 0x7F) return kPunctuationClass;
  return 0;
}

constexpr std::array<uint8_t, 128> asciiTable() {
  std::array<uint8_t, 128> table{};
  for (char16_t c = 0; c < 128; ++c) table[c] = asciiClass(c);
  return table;
}

}  // namespace

constexpr std::array<uint8_t, 128> kAsciiClasses = asciiTable();

// Does not answer kDigitClass: decimal digits fall to the default, so even u'0' gives 0 here and
// needs kAsciiClasses. Surrogate halves give 0 too, since one unit is looked up, not a pair.
uint8_t unicodeClass(char16_t c) {
  switch (u_charType(c)) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
      return kLetterClass;
    case U_CONNECTOR_PUNCTUATION:
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
    case U_MATH_SYMBOL:
    case U_CURRENCY_SYMBOL:
    case U_MODIFIER_SYMBOL:
    case U_OTHER_SYMBOL:
      return kPunctuationClass;
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return kWhiteSpaceClass;
    default:
      return 0;
  }
}

}  // namespace kvx::fmtengine::detail
