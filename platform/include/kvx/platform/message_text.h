// The syntax of a message text: what the message compiler checks and what
// formatting a message reads. A text is UTF-16 made of
//   - plain characters, copied as they stand (a compiled text keeps each
//     line of its message file, ended by CR LF);
//   - %1 ... %99: an insert, the value of that number, optionally followed by
//     a printf-style format between exclamation marks (%2!08X!, %1!-10s!);
//     without one the insert is a string (!s!). Insert numbers have one or
//     two digits, so "%100" is insert 10 followed by "0";
//   - %0 ends the text (no trailing line break), %n a line break (CR LF),
//     %r a carriage return, %t a tab, "% " a space, %. %! %% the character
//     itself; a % before any other character gives that character.
//
// Formats: flags [-+ #0], a width, a .precision (each at most 4 digits),
// an optional size (h, l, ll, I32, I64, w) and one conversion:
//   s  a UTF-16 string      hs, S  a string in the device's ANSI code page
//   c  a UTF-16 character   hc, C  an ANSI character
//   d i  a signed number    u x X o  an unsigned number
// Numbers are 32 bits, 64 with ll or I64. "*" widths and floating-point
// conversions are not part of the syntax.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kvx/platform/export.h"

namespace kvx::platform {

// How an insert's value is passed and shown.
enum class InsertKind : uint8_t {
  Utf16String,
  AnsiString,
  Utf16Char,
  AnsiChar,
  Signed32,
  Unsigned32,
  Signed64,
  Unsigned64,
};

struct InsertFormat {
  InsertKind kind = InsertKind::Utf16String;
  char conversion = 's';
  bool leftAlign = false;
  std::string flags;       // for numbers: the flags as written, e.g. "0#"
  int width = -1;          // -1: none
  int precision = -1;      // -1: none
};

struct TextPiece {
  enum class Kind : uint8_t {
    Literal,    // `literal` as it stands
    Insert,     // insert `number` shown as `format`
    End,        // %0: nothing more is output
    Malformed,  // an insert whose format can't be read: `literal` holds the whole "%1!...!" (or "%1!..." to the end)
  };
  Kind kind = Kind::Literal;
  std::u16string_view literal;
  unsigned number = 0;
  InsertFormat format;
  size_t next = 0;  // where the next piece starts
};

// The piece of `text` that starts at `position` (< text.size()).
[[nodiscard]] KVX_EXPORT TextPiece readTextPiece(std::u16string_view text, size_t position);

// The highest insert number the text uses, 0 when it has none.
[[nodiscard]] KVX_EXPORT unsigned highestInsert(std::u16string_view text);

}  // namespace kvx::platform
