/*
 * Answers lookups about bar code symbologies and label data types from two constant tables: by
 * code, by a loosely written name, or by the AIM prefix at the front of a label. Names from
 * callers and names from the tables go through the same folding before they are compared, so
 * spelling variants meet in one form. The grid filter finds a code's row first and then tests that
 * row's bit against the device's mask. Nothing here changes after start-up, so the lookups need no
 * order of calls and no lock, and the row pointers they return stay valid.
 */
#include "kvx/reader/symbologies.h"

#include <cctype>

namespace kvx::reader {

namespace {

namespace s = symbology;

// AIM letters from ISO/IEC 15424; EAN/UPC share 'E' and are told apart by
// the modifier (see parseAimPrefix).
constexpr SymbologyInfo kSymbologies[] = {
    {s::kUnknown, "Unknown", "none", 0, 0},
    {s::kCode39, "Code 39", "code3of9", 0x00001, 'A'},
    {s::kCode93, "Code 93", "", 0x00002, 'G'},
    {s::kCode49, "Code 49", "", 0x00004, 'T'},
    {s::kInterleaved2of5, "Interleaved 2 of 5", "itf i2of5 i25", 0x00008, 'I'},
    {s::kCodabar, "Codabar", "nw7", 0x00010, 'F'},
    {s::kUpcA, "UPC-A", "upc", 0x00020, 0},
    {s::kUpcE, "UPC-E", "", 0x00020, 0},
    {s::kEan8, "EAN-8", "", 0x00020, 0},
    {s::kEan13, "EAN-13", "ean jan", 0x00020, 'E'},
    {s::kCode128, "Code 128", "gs1128 ean128", 0x00040, 'C'},
    {s::kCode16K, "Code 16K", "", 0x00080, 'K'},
    {s::kPlessey, "Plessey", "", 0x00100, 'P'},
    {s::kCode11, "Code 11", "", 0x00200, 'H'},
    {s::kMsi, "MSI", "msiplessey", 0x00400, 'M'},
    {s::kPdf417, "PDF417", "pdf", 0x00800, 'L'},
    {s::kDiscrete2of5, "Discrete 2 of 5", "d2of5 industrial2of5", 0x01000, 'S'},
    {s::kTelepen, "Telepen", "", 0x02000, 'B'},
    {s::kDataBar, "GS1 DataBar", "databar rss14", kNonStandardGridBit, 'e'},
    {s::kDataBarExpanded, "GS1 DataBar Expanded", "databarexpanded rssexpanded", kNonStandardGridBit, 0},
    {s::kQrCode, "QR Code", "qr", kNonStandardGridBit, 'Q'},
    {s::kMicroQrCode, "Micro QR Code", "microqr", kNonStandardGridBit, 0},
    {s::kDataMatrix, "Data Matrix", "dm", kNonStandardGridBit, 'd'},
    {s::kAztec, "Aztec", "aztec", kNonStandardGridBit, 'z'},
    {s::kMaxiCode, "MaxiCode", "", kNonStandardGridBit, 'U'},
};

// These names are both what dataTypeName prints and what findDataTypeByName accepts, so
// "iso-15434" finds the last row.
constexpr DataTypeInfo kDataTypes[] = {
    {data_type::kText, "text"},
    {data_type::kBinary, "binary"},
    {data_type::kGs1, "GS1"},
    {data_type::kIso15434, "ISO 15434"},
};

// The form names are compared in: lowercase, without spaces, '-' and '_'.
std::string comparable(std::string_view name) {
  std::string folded;
  for (char c : name) {
    if (c == ' ' || c == '-' || c == '_') continue;
    // tolower is undefined for negative values other than EOF, so a char above 0x7F has to pass
    // through unsigned char first.
    folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return folded;
}

// Tries each word of a space-separated list in folded form. With "itf i2of5 i25" and wanted "i25",
// two words are cut off the front before the third matches; an empty list matches nothing.
bool aliasMatches(const char* aliases, const std::string& wanted) {
  std::string_view rest(aliases);
  while (!rest.empty()) {
    const size_t space = rest.find(' ');
    if (comparable(rest.substr(0, space)) == wanted) return true;
    // The last word has no space after it. Without this break, npos + 1 would wrap to 0, nothing
    // would be removed and the loop would never end.
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  return false;
}

}  // namespace

std::span<const SymbologyInfo> symbologies() { return kSymbologies; }

const SymbologyInfo* findSymbology(uint32_t code) {
  for (const SymbologyInfo& info : kSymbologies)
    if (info.code == code) return &info;
  return nullptr;
}

const SymbologyInfo* findSymbologyByName(std::string_view name) {
  const std::string wanted = comparable(name);
  // A name made only of separators, such as "- _", folds to nothing and finds no row.
  if (wanted.empty()) return nullptr;
  // "code-128" folds to "code128" and matches the name; "GS1-128" folds to "gs1128" and matches an
  // alias of the same row. The first matching row wins.
  for (const SymbologyInfo& info : kSymbologies)
    if (comparable(info.name) == wanted || aliasMatches(info.aliases, wanted)) return &info;
  return nullptr;
}

std::string symbologyName(uint32_t code) {
  const SymbologyInfo* info = findSymbology(code);
  // A code without a row still gets a printable name, for example "symbology 999".
  return info ? info->name : "symbology " + std::to_string(code);
}

bool gridAllows(int32_t mask, uint32_t code) {
  const SymbologyInfo* info = findSymbology(code);
  // A code outside the table came from a label source that knows more than
  // this table; it is filtered like the symbologies without a box.
  const uint32_t bit = info ? info->gridBit : kNonStandardGridBit;
  // Bit 0 belongs to the unknown symbology, which passes every mask. Mask 0x00041 lets Code 39
  // (0x1) and Code 128 (0x40) through and stops EAN-13 (0x20). The UPC and EAN rows share 0x20, so
  // a mask can only switch them together.
  return bit == 0 || (static_cast<uint32_t>(mask) & bit) != 0;
}

std::span<const DataTypeInfo> dataTypes() { return kDataTypes; }

std::optional<uint32_t> findDataTypeByName(std::string_view name) {
  const std::string wanted = comparable(name);
  for (const DataTypeInfo& info : kDataTypes)
    if (comparable(info.name) == wanted) return info.code;
  return std::nullopt;
}

std::string dataTypeName(uint32_t code) {
  for (const DataTypeInfo& info : kDataTypes)
    if (info.code == code) return info.name;
  return "data type " + std::to_string(code);
}

uint32_t guessDataType(std::string_view bytes) {
  // The loop variable is unsigned so that bytes from 0x80 up, as in UTF-8 text, do not turn
  // negative and count as control characters. An empty label is text, and GS1 or ISO 15434 is
  // never guessed: a group separator (0x1D) gives binary.
  for (unsigned char c : bytes)
    if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) return data_type::kBinary;
  return data_type::kText;
}

AimPrefix parseAimPrefix(std::string_view label) {
  if (label.size() < 3 || label[0] != ']') return {};
  const char letter = label[1];
  const char modifier = label[2];
  // "]E4" gives EAN-8 and any other modifier gives EAN-13, so UPC-A and UPC-E are not told apart
  // here. The 3 covers the bracket, the letter and the modifier.
  if (letter == 'E') return {modifier == '4' ? symbology::kEan8 : symbology::kEan13, 3};
  // Letters are compared with their case, since 'e' is DataBar while 'E' is EAN. Rows with letter
  // 0 are skipped, or a NUL byte after the bracket would match the first of them.
  for (const SymbologyInfo& info : kSymbologies)
    if (info.aimLetter != 0 && info.aimLetter == letter) return {info.code, 3};
  if (letter == 'X') return {symbology::kUnknown, 3};  // "other": a valid prefix with no symbology of ours
  return {};
}

}  // namespace kvx::reader
