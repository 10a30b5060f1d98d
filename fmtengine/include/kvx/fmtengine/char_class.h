// The character classes of the engine, defined once for every operation.
//
// Below U+0080 they are exactly the classic C locale's:
//   digit        '0'-'9'
//   letter       'A'-'Z', 'a'-'z'
//   punctuation  the printable characters that are neither letters, digits
//                nor the blank: !"#$%&'()*+,-./:;<=>?@[\]^_`{|}~
//   white space  blank, tab, line feed, vertical tab, form feed, return
// From U+0080 on, by Unicode general category, one UTF-16 unit at a time:
//   digit        never: only '0'-'9' are digits anywhere
//   letter       Lu, Ll, Lt, Lm, Lo
//   punctuation  every P* and S* category (so symbols such as the euro sign
//                count as punctuation, as ASCII's '$' and '+' do)
//   white space  Zs, Zl, Zp (no-break space, ideographic space, ...)
// Everything else (controls, marks, other numbers, surrogate halves, private
// use, unassigned) belongs to no class. The process locale is never read.
#pragma once

#include <array>
#include <cstdint>

namespace kvx::fmtengine {

namespace detail {
enum : uint8_t { kDigitClass = 1, kLetterClass = 2, kPunctuationClass = 4, kWhiteSpaceClass = 8 };
// The class of each unit below 0x80, and the Unicode lookup for the rest.
// Inline so the formatter's and the number readers' loops stay call-free for
// ASCII text.
extern const std::array<uint8_t, 128> kAsciiClasses;
uint8_t unicodeClass(char16_t c);
inline uint8_t classOf(char16_t c) { return c < 128 ? kAsciiClasses[c] : unicodeClass(c); }
}  // namespace detail

inline bool isDigitChar(char16_t c) { return c >= u'0' && c <= u'9'; }
inline bool isLetterChar(char16_t c) { return detail::classOf(c) == detail::kLetterClass; }
inline bool isPunctuationChar(char16_t c) { return detail::classOf(c) == detail::kPunctuationClass; }
inline bool isWhiteSpaceChar(char16_t c) { return detail::classOf(c) == detail::kWhiteSpaceClass; }

// Letter, digit, punctuation or white space: what a text position accepts.
inline bool isTextChar(char16_t c) { return detail::classOf(c) != 0; }

}  // namespace kvx::fmtengine
