// Reading formatted text back, and the questions an entry field asks while
// the user types.
//
// unformatPicture returns the characters that stand in the input positions
// of a text laid out by the mask, signs kept, symbols dropped (the decimal
// point too: decimalPointText puts it back for the floating-point readers).
// Alpha masks and numeric left-entry masks take characters by position, so
// the text must be aligned with the mask; numeric right-entry masks take
// digits and signs by content, passing over the currency text wherever it
// stands among the floating positions. No text is ever rejected. With no
// mask the text comes back unchanged.
//
// indexPosition maps input position n (from 0) to the character position at
// which it stands in a text laid out from the left with the currency written
// out; n < 0 gives 0, n past the last input position gives TotalChars.
//
// isValidChar tells whether a typed character may go into input position n:
// in left-entry masks by that position's symbol (X: letter, digit,
// punctuation or white space; 9: digit; anything else, or n past the last
// position: nothing); in every other mode by the mask's type alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kvx/fmtengine/mask_model.h"

namespace kvx::fmtengine {

// Throws std::bad_alloc when memory runs out.
std::u16string unformatPicture(const MaskModel& model, const SymbolSettings& symbols, std::u16string_view text);

// The value text with '.' put back before its last `decimalChars`
// characters, ready for scanDouble/scanFloat. A text shorter than that is
// first padded with leading '0' ('5' with 2 decimals reads 0.05).
std::u16string decimalPointText(std::u16string_view unformatted, int32_t decimalChars);

int16_t indexPosition(const MaskModel& model, const SymbolSettings& symbols, int16_t index);

bool isValidChar(const MaskModel& model, char16_t character, int16_t index);

}  // namespace kvx::fmtengine
