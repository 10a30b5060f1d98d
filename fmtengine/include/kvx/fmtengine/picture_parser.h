// Set format: turns a mask text and option flags into the mask model.
//
// Every mask text is accepted; characters without a meaning are literals.
// The parse reads two symbol settings: the escape character, which marks the
// next character as a literal, and the length of the currency text, which
// TotalChars includes. Changing either of them later changes nothing until
// set format runs again.
//
// Memory exhaustion throws std::bad_alloc; the fields set before it keep
// their new values, the rest are cleared.
#pragma once

#include <cstdint>
#include <string_view>

#include "kvx/fmtengine/mask_model.h"

namespace kvx::fmtengine {

// Rebuilds `model` from nothing but the symbol settings: stores the mask
// (an empty one, like none at all, leaves every derived field 0) and the
// flags, then parses a non-empty mask.
void setFormat(MaskModel& model, std::u16string_view mask, uint32_t flags,
               const SymbolSettings& symbols);

}  // namespace kvx::fmtengine
