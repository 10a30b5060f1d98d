/*
 * Splits message text with percent escapes into pieces, one piece per call. readTextPiece looks at
 * one position and yields literal text, a numbered insert, a malformed insert or an end marker,
 * and piece.next is the position to pass in for the following call, as highestInsert does. For an
 * insert, insertAt reads the number and hands whatever stands between exclamation marks to
 * readFormat, which settles flags, width, precision and argument kind. No state is kept between
 * calls.
 */
#include "kvx/platform/message_text.h"

namespace kvx::platform {
namespace {

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A run of up to four digits at `*at`; -1 when there is none. Longer runs
// make the format unreadable rather than a width nobody meant.
bool readNumber(std::u16string_view spec, size_t* at, int* value) {
  size_t digits = 0;
  int number = 0;
  while (*at < spec.size() && isDigit(spec[*at])) {
    // Refusing the fifth digit keeps the value at 9999 or below, so the int cannot overflow.
    if (++digits > 4) return false;
    number = number * 10 + (spec[*at] - u'0');
    ++*at;
  }
  *value = digits ? number : -1;
  return true;
}

enum class Size { None, Short, Long, LongLong, Wide };

bool startsWith(std::u16string_view text, size_t at, std::u16string_view prefix) {
  return text.substr(at, prefix.size()) == prefix;
}

// Longer prefixes are tried first: "ll" would otherwise be read as Long with a stray l left over.
// With no size prefix, *at stays put and the unit there is left for the conversion.
Size readSize(std::u16string_view spec, size_t* at) {
  if (startsWith(spec, *at, u"ll") || startsWith(spec, *at, u"I64")) {
    *at += spec[*at] == u'l' ? 2 : 3;
    return Size::LongLong;
  }
  if (startsWith(spec, *at, u"I32")) {
    *at += 3;
    return Size::Long;
  }
  switch (spec.size() > *at ? spec[*at] : 0) {
    case u'h': ++*at; return Size::Short;
    case u'l': ++*at; return Size::Long;
    case u'w': ++*at; return Size::Wide;
    default: return Size::None;
  }
}

// The size flips the character width: s is UTF-16 unless h precedes it, while S is ANSI unless l
// or w does. So "hs" gives AnsiString and "lS" gives Utf16String. A 64-bit size on text, or w on
// an integer, returns false, though *kind has been written by then.
bool kindOf(char16_t conversion, Size size, InsertKind* kind) {
  const bool wide64 = size == Size::LongLong;
  switch (conversion) {
    case u's': *kind = size == Size::Short ? InsertKind::AnsiString : InsertKind::Utf16String; return !wide64;
    case u'S': *kind = size == Size::Long || size == Size::Wide ? InsertKind::Utf16String : InsertKind::AnsiString; return !wide64;
    case u'c': *kind = size == Size::Short ? InsertKind::AnsiChar : InsertKind::Utf16Char; return !wide64;
    case u'C': *kind = size == Size::Long || size == Size::Wide ? InsertKind::Utf16Char : InsertKind::AnsiChar; return !wide64;
    case u'd':
    case u'i': *kind = wide64 ? InsertKind::Signed64 : InsertKind::Signed32; return size != Size::Wide;
    case u'u':
    case u'x':
    case u'X':
    case u'o': *kind = wide64 ? InsertKind::Unsigned64 : InsertKind::Unsigned32; return size != Size::Wide;
    default: return false;
  }
}

// The text between the exclamation marks: flags, width, precision, size,
// conversion, nothing else.
bool readFormat(std::u16string_view spec, InsertFormat* format) {
  size_t at = 0;
  // Leading zeros are taken here as flags, so "08" leaves flags "0" and width 8.
  while (at < spec.size() && std::u16string_view(u"-+ #0").find(spec[at]) != std::u16string_view::npos) {
    if (spec[at] == u'-') format->leftAlign = true;
    format->flags += static_cast<char>(spec[at]);
    ++at;
  }
  if (!readNumber(spec, &at, &format->width)) return false;
  if (at < spec.size() && spec[at] == u'.') {
    ++at;
    if (!readNumber(spec, &at, &format->precision)) return false;
    if (format->precision < 0) format->precision = 0;  // "%.s" as printf reads it
  }
  const Size size = readSize(spec, &at);
  // Exactly one unit, the conversion, must be left. This also rejects an empty spec, and keeps the
  // reads of spec[at] below in range.
  if (at + 1 != spec.size()) return false;
  format->conversion = static_cast<char>(spec[at]);
  return kindOf(spec[at], size, &format->kind);
}

TextPiece literal(std::u16string_view text, size_t next) {
  TextPiece piece;
  piece.literal = text;
  piece.next = next;
  return piece;
}

// The caller has checked that a digit from 1 to 9 follows the percent sign. At most two digits are
// taken, so "%123" is insert 12 and the 3 becomes literal text.
TextPiece insertAt(std::u16string_view text, size_t percent) {
  size_t at = percent + 1;
  unsigned number = text[at++] - u'0';
  if (at < text.size() && isDigit(text[at])) number = number * 10 + (text[at++] - u'0');
  TextPiece piece;
  piece.kind = TextPiece::Kind::Insert;
  piece.number = number;
  piece.next = at;
  if (at >= text.size() || text[at] != u'!') return piece;
  const size_t close = text.find(u'!', at + 1);
  if (close == std::u16string_view::npos || !readFormat(text.substr(at + 1, close - at - 1), &piece.format)) {
    // A bad format keeps its raw text from the percent sign through the closing mark, or to the
    // end of the text when there is no closing mark, and reading resumes after it.
    piece.kind = TextPiece::Kind::Malformed;
    const size_t end = close == std::u16string_view::npos ? text.size() : close + 1;
    piece.literal = text.substr(percent, end - percent);
    piece.next = end;
    return piece;
  }
  piece.next = close + 1;
  return piece;
}

}  // namespace

// position must be below text.size(), as the first read is unchecked. The returned next is greater
// than position, so a loop over it ends.
TextPiece readTextPiece(std::u16string_view text, size_t position) {
  if (text[position] != u'%') {
    const size_t percent = text.find(u'%', position);
    const size_t end = percent == std::u16string_view::npos ? text.size() : percent;
    return literal(text.substr(position, end - position), end);
  }
  if (position + 1 >= text.size()) return literal(text.substr(position, 1), position + 1);  // a lone % at the end
  const char16_t c = text[position + 1];
  if (c >= u'1' && c <= u'9') return insertAt(text, position);
  switch (c) {
    case u'0': {
      TextPiece end;
      end.kind = TextPiece::Kind::End;
      end.next = text.size();
      return end;
    }
    case u'n': return literal(u"\r\n", position + 2);
    case u'r': return literal(u"\r", position + 2);
    case u't': return literal(u"\t", position + 2);
    // Other escaped units stand for themselves: "%%" gives one percent sign.
    default: return literal(text.substr(position + 1, 1), position + 2);
  }
}

// Malformed inserts do not count, nor does anything after "%0". Returns 0 when the text has no
// inserts.
unsigned highestInsert(std::u16string_view text) {
  unsigned highest = 0;
  for (size_t at = 0; at < text.size();) {
    const TextPiece piece = readTextPiece(text, at);
    if (piece.kind == TextPiece::Kind::End) break;
    if (piece.kind == TextPiece::Kind::Insert && piece.number > highest) highest = piece.number;
    at = piece.next;
  }
  return highest;
}

}  // namespace kvx::platform
