// The picture mask model: what a mask text and its option flags become, and
// the symbol settings that the formatter and unformatter read beside it.
//
// A mask such as '$ZZ,ZZ9.99' is processed into PicMask, whose symbols are
// X (text position), 9 (digit, required), Z (optional position), C (currency),
// S (sign), T (thousands separator) and V (decimal point). LiteralMap has one
// character per PicMask position: 'X' where the mask held an escaped character
// (always a literal there), ' ' elsewhere. A mask that ends in the escape
// character leaves LiteralMap one entry longer than PicMask; every reader of
// the map must therefore bound its index by PicMask, never by LiteralMap.
//
// Counts are signed 32-bit like the values the object hands out; TotalChars
// may even be smaller than PicMask's length when the currency text is empty.
#pragma once

#include <cstdint>
#include <string>

namespace kvx::fmtengine {

// Option flags (PicFlags). Bits not listed have no effect but are kept.
inline constexpr uint32_t FM_FLAG_ALPHA = 0x1;
inline constexpr uint32_t FM_FLAG_NUMERIC = 0x2;
inline constexpr uint32_t FM_FLAG_LEFT_ENTRY = 0x10;
inline constexpr uint32_t FM_FLAG_RIGHT_ENTRY = 0x20;
inline constexpr uint32_t FM_FLAG_CENTERED = 0x40;
inline constexpr uint32_t FM_FLAG_TRUNCATE = 0x100;
inline constexpr uint32_t FM_FLAG_NO_TRUNCATE = 0x200;
inline constexpr uint32_t FM_FLAG_TRIM = 0x400;
inline constexpr uint32_t FM_FLAG_NO_TRIM = 0x800;
inline constexpr uint32_t FM_FLAG_PARENTHESIS_ALIAS = 0x1000;
inline constexpr uint32_t FM_FLAG_PERIOD_ALIAS = 0x2000;
inline constexpr uint32_t FM_FLAG_COMMA_ALIAS = 0x4000;
inline constexpr uint32_t FM_FLAG_PLUS_SIGN_ALIAS = 0x8000;
inline constexpr uint32_t FM_FLAG_MINUS_SIGN_ALIAS = 0x10000;
inline constexpr uint32_t FM_FLAG_DOLLAR_SIGN_ALIAS = 0x20000;
inline constexpr uint32_t FM_FLAG_NO_PLUS_SIGN = 0x1000000;

// The flags of a new object: alpha, left entry.
inline constexpr uint32_t kInitialPicFlags = FM_FLAG_ALPHA | FM_FLAG_LEFT_ENTRY;

enum FormatTypeValue : int32_t { kNoFormat = 0, kAlphaFormat = 1, kNumericFormat = 2 };
enum FormatModeValue : int32_t { kNoMode = 0, kLeftEntry = 1, kRightEntry = 2, kCentered = 3 };

struct MaskModel {
  std::u16string RawPicMask;
  std::u16string PicMask;
  std::u16string LiteralMap;
  uint32_t PicFlags = 0;
  int32_t FormatType = kNoFormat;
  int32_t FormatMode = kNoMode;
  int32_t TotalChars = 0;
  int32_t MaxChars = 0;
  int32_t MinChars = 0;
  int32_t Truncate = 0;
  int32_t Trim = 0;
  int32_t Signed = 0;
  int32_t NoPlusSign = 0;
  int32_t DecimalChars = 0;

  // Whether PicMask position i holds an escaped (literal) character.
  bool isMarked(size_t i) const { return i < LiteralMap.size() && LiteralMap[i] == u'X'; }
};

struct SymbolSettings {
  char16_t DecimalCharacter = u'.';
  char16_t SeparatorCharacter = u',';
  std::u16string CurrencyString = u"$";
  char16_t OverflowCharacter = u'?';
  char16_t MaskEscapeCharacter = u'^';
};

}  // namespace kvx::fmtengine
