// The engine's symbology and data-type codes, as ReadInfo carries them.
//
// Each symbology has a code, a display name, the grid-mask bit that enables
// it (attribute 128) and the AIM symbology-identifier letter that serial
// scanners may send in front of a label ("]E0..."). Symbologies the grid
// has no box for share the "Non-standard AIM Symbology" bit 0x10000. The
// unknown symbology (code 0: a serial scanner that does not say) is never
// filtered by the grid: the reader cannot tell what it was.
//
// Names are looked up without regard to case, spaces, '-' and '_', so
// "EAN-13", "ean13" and "Ean 13" are one name; each symbology also has a few
// short aliases ("itf", "qr", "dm", ...).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kvx::reader {

namespace symbology {
inline constexpr uint32_t kUnknown = 0;
inline constexpr uint32_t kCode39 = 1;
inline constexpr uint32_t kCode93 = 2;
inline constexpr uint32_t kCode49 = 3;
inline constexpr uint32_t kInterleaved2of5 = 4;
inline constexpr uint32_t kCodabar = 5;
inline constexpr uint32_t kUpcA = 6;
inline constexpr uint32_t kUpcE = 7;
inline constexpr uint32_t kEan8 = 8;
inline constexpr uint32_t kEan13 = 9;
inline constexpr uint32_t kCode128 = 10;
inline constexpr uint32_t kCode16K = 11;
inline constexpr uint32_t kPlessey = 12;
inline constexpr uint32_t kCode11 = 13;
inline constexpr uint32_t kMsi = 14;
inline constexpr uint32_t kPdf417 = 15;
inline constexpr uint32_t kDiscrete2of5 = 16;
inline constexpr uint32_t kTelepen = 17;
inline constexpr uint32_t kDataBar = 18;
inline constexpr uint32_t kDataBarExpanded = 19;
inline constexpr uint32_t kQrCode = 20;
inline constexpr uint32_t kMicroQrCode = 21;
inline constexpr uint32_t kDataMatrix = 22;
inline constexpr uint32_t kAztec = 23;
inline constexpr uint32_t kMaxiCode = 24;
}  // namespace symbology

namespace data_type {
inline constexpr uint32_t kText = 1;      // characters of the ANSI code page
inline constexpr uint32_t kBinary = 2;    // bytes that are not plain text
inline constexpr uint32_t kGs1 = 3;       // GS1 element strings, fields separated by GS (0x1D)
inline constexpr uint32_t kIso15434 = 4;  // ISO/IEC 15434 structured data
}  // namespace data_type

// Grid-mask bit shared by every symbology without a box of its own.
inline constexpr uint32_t kNonStandardGridBit = 0x10000;

struct SymbologyInfo {
  uint32_t code;
  const char* name;     // display name, "EAN-13"
  const char* aliases;  // extra names separated by spaces, may be empty
  uint32_t gridBit;     // 0 for the unknown symbology
  char aimLetter;       // the letter after ']' in an AIM identifier, 0 if none
};

std::span<const SymbologyInfo> symbologies();
const SymbologyInfo* findSymbology(uint32_t code);
const SymbologyInfo* findSymbologyByName(std::string_view name);
// "EAN-13", or "symbology 77" for a code not in the table.
std::string symbologyName(uint32_t code);

// Whether a grid mask lets a label of `code` through.
bool gridAllows(int32_t mask, uint32_t code);

struct DataTypeInfo {
  uint32_t code;
  const char* name;
};
std::span<const DataTypeInfo> dataTypes();
std::optional<uint32_t> findDataTypeByName(std::string_view name);
std::string dataTypeName(uint32_t code);

// Text unless the bytes hold control characters other than tab, CR and LF.
uint32_t guessDataType(std::string_view bytes);

// An AIM symbology identifier at the front of a label: "]" + letter +
// modifier character. `length` is 3 when one was recognised.
struct AimPrefix {
  uint32_t symbology = symbology::kUnknown;
  size_t length = 0;
};
AimPrefix parseAimPrefix(std::string_view label);

}  // namespace kvx::reader
