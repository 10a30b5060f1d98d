#include "kvx/fmtengine/char_class.h"

#include <unicode/uchar.h>

namespace kvx::fmtengine {
namespace {

// Units below 0x80 follow the classic C locale; the table keeps the hot
// numeric paths free of any call.
enum : uint8_t { kDigit = 1, kLetter = 2, kPunct = 4, kSpace = 8 };

constexpr uint8_t asciiClass(char16_t c) {
  if (c >= u'0' && c <= u'9') return kDigit;
  if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return kLetter;
  if (c == u' ' || (c >= 0x09 && c <= 0x0D)) return kSpace;
  if (c > 0x20 && c < 0x7F) return kPunct;
  return 0;
}

struct AsciiTable {
  uint8_t classes[128];
  constexpr AsciiTable() : classes{} {
    for (char16_t c = 0; c < 128; ++c) classes[c] = asciiClass(c);
  }
};
constexpr AsciiTable kAscii;

uint8_t unicodeClass(char16_t c) {
  switch (u_charType(c)) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
      return kLetter;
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
      return kPunct;
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return kSpace;
    default:
      return 0;
  }
}

uint8_t classOf(char16_t c) { return c < 128 ? kAscii.classes[c] : unicodeClass(c); }

}  // namespace

bool isDigitChar(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isLetterChar(char16_t c) { return classOf(c) == kLetter; }
bool isPunctuationChar(char16_t c) { return classOf(c) == kPunct; }
bool isWhiteSpaceChar(char16_t c) { return classOf(c) == kSpace; }
bool isTextChar(char16_t c) { return classOf(c) != 0; }

}  // namespace kvx::fmtengine
