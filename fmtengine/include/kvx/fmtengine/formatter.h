// Format: lays a value text out under the mask model.
//
// Input positions (X, 9, Z) take the value's characters by the character
// rules; the engine supplies the currency, sign, separator and decimal point;
// literals are copied. Which of four procedures runs depends on FormatType
// and FormatMode:
//   alpha, left entry or centered    value fills the mask from the left
//   alpha, right entry               value fills the mask from the right
//   numeric, left entry              digits aligned on the decimal point,
//                                    symbols where the mask has them
//   numeric, right entry or centered digits aligned on the decimal point,
//                                    currency and sign floating against the
//                                    first digit shown, right-aligned in
//                                    TotalChars
// With no mask the value comes back unchanged. A value that does not fit
// gives the overflow fill (OverflowCharacter, TotalChars times) unless
// Truncate is set, in which case it is cut. Nothing is ever rejected.
//
// Throws std::bad_alloc when memory runs out.
#pragma once

#include <string>
#include <string_view>

#include "kvx/fmtengine/mask_model.h"

namespace kvx::fmtengine {

struct FormattedText {
  std::u16string text;
  bool overflowed = false;  // text is the overflow fill
};

FormattedText formatPicture(const MaskModel& model, const SymbolSettings& symbols, std::u16string_view value);

// Removes every blank (U+0020) from both ends.
std::u16string_view trimBlanks(std::u16string_view text);

}  // namespace kvx::fmtengine
