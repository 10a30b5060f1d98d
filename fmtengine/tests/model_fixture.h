// Small helpers shared by the engine's tests.
#pragma once

#include <string>

#include "kvx/fmtengine/mask_model.h"
#include "kvx/fmtengine/picture_parser.h"

namespace kvx::fmtengine::test {

// Use the same symbols here as for the formatting call: parsing reads them too, and TotalChars
// counts the currency text, not just its one mask character.
inline MaskModel parsedModel(std::u16string_view mask, uint32_t flags, const SymbolSettings& symbols = {}) {
  MaskModel model;
  setFormat(model, mask, flags, symbols);
  return model;
}

inline SymbolSettings withCurrency(std::u16string currency) {
  SymbolSettings symbols;
  symbols.CurrencyString = std::move(currency);
  return symbols;
}

}  // namespace kvx::fmtengine::test
