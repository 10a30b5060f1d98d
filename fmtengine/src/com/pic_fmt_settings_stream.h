// The saved settings of a picture format object and their stream format.
//
// All numbers little-endian 32-bit:
//   version 0x00000300
//   RawPicMask, CurrencyString          string records
//   DecimalCharacter, SeparatorCharacter,
//   OverflowCharacter, MaskEscapeCharacter  string records of one character
//   PicFlags
// A string record is a byte count n, then n bytes of UTF-16LE text with its
// terminating U+0000 (n = 2 x length + 2; n = 0 for a null string).
//
// readSettings fills `settings` item by item, so on failure the items read
// before it hold their new values and the rest keep what they had:
//   E_FAIL           a version newer than 0x300;
//   STG_E_READFAULT  the data ends early (a string record is read in
//                    bounded pieces, so a count larger than the data that
//                    follows costs no more memory than that data);
//   the stream's own error otherwise.
// A text ends at its first U+0000 (an odd byte count drops the odd byte).
// A character item is taken only when its text is not empty, and then its
// first character; the mask and the currency take any text, even empty.
#pragma once

#include <cstdint>
#include <string>

#include "kvx/com/stream.h"
#include "kvx/fmtengine/mask_model.h"

namespace kvx::fmtengine {

inline constexpr uint32_t kSettingsStreamVersion = 0x00000300;

struct SavedSettings {
  std::u16string rawPicMask;
  SymbolSettings symbols;
  int32_t picFlags = 0;
};

[[nodiscard]] com::HRESULT writeSettings(com::IStream* stream, const SavedSettings& settings);
[[nodiscard]] com::HRESULT readSettings(com::IStream* stream, SavedSettings& settings);
// The bytes writeSettings writes for `settings`.
uint64_t settingsStreamSize(const SavedSettings& settings);

}  // namespace kvx::fmtengine
