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

namespace kvx::fmtengine {

bool isDigitChar(char16_t c);
bool isLetterChar(char16_t c);
bool isPunctuationChar(char16_t c);
bool isWhiteSpaceChar(char16_t c);

// Letter, digit, punctuation or white space: what a text position accepts.
bool isTextChar(char16_t c);

}  // namespace kvx::fmtengine
