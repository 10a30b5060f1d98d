// The symbology and data-type tables: names, grid bits, AIM identifiers.
#include <gtest/gtest.h>

#include <set>

#include "kvx/reader/engine_codes.h"
#include "kvx/reader/symbologies.h"

namespace kvx::reader {
namespace {

// Lookup ignores case, spaces, hyphens and underscores, so "Ean 13" and "ean13" reach the same
// entry. Short forms such as "itf", "qr" and "dm" must be found as well.
TEST(SymbologyTable, NamesAreFoundWhateverTheirSpelling) {
  const struct {
    const char* name;
    uint32_t code;
  } cases[] = {
      {"EAN-13", symbology::kEan13},       {"ean13", symbology::kEan13},   {"Ean 13", symbology::kEan13},
      {"code_128", symbology::kCode128},   {"CODE128", symbology::kCode128}, {"itf", symbology::kInterleaved2of5},
      {"Interleaved 2 of 5", symbology::kInterleaved2of5}, {"qr", symbology::kQrCode}, {"QR Code", symbology::kQrCode},
      {"dm", symbology::kDataMatrix},      {"data-matrix", symbology::kDataMatrix}, {"pdf417", symbology::kPdf417},
      {"upc-a", symbology::kUpcA},         {"UPCE", symbology::kUpcE},     {"aztec", symbology::kAztec},
      {"codabar", symbology::kCodabar},    {"unknown", symbology::kUnknown},
  };
  for (const auto& c : cases) {
    const SymbologyInfo* info = findSymbologyByName(c.name);
    ASSERT_NE(info, nullptr) << c.name;
    EXPECT_EQ(info->code, c.code) << c.name;
  }
  // A name has to match as a whole: "code 12" is only the start of "code 128", and "qrcodes" runs
  // past "QR Code". The empty name and "-", which has nothing left once separators are ignored,
  // must not match either.
  for (const char* name : {"", "code 12", "qrcodes", "-"}) EXPECT_EQ(findSymbologyByName(name), nullptr) << name;
}

TEST(SymbologyTable, CodesAndNamesAreUnique) {
  std::set<uint32_t> codes;
  std::set<std::string> names;
  for (const SymbologyInfo& info : symbologies()) {
    // insert().second is false for an element already in the set, so the first repeated code or
    // name fails here with its name.
    EXPECT_TRUE(codes.insert(info.code).second) << info.name;
    EXPECT_TRUE(names.insert(info.name).second) << info.name;
    // Compares addresses, not contents: the lookup has to return the table's own entry, and no
    // other entry may answer to that name first.
    EXPECT_EQ(findSymbologyByName(info.name), &info) << info.name;
  }
}

TEST(SymbologyTable, TheGridMaskFiltersByTheBoxesBits) {
  const struct {
    int32_t mask;
    uint32_t code;
    bool allowed;
  } cases[] = {
      {-1, symbology::kQrCode, true},          {0, symbology::kQrCode, false},
      {0x10000, symbology::kQrCode, true},     {0x13FFF, symbology::kDataMatrix, true},  {0x03FFF, symbology::kDataMatrix, false},
      {0x00020, symbology::kEan13, true},      {0x00020, symbology::kUpcE, true},
      {0x00040, symbology::kEan8, false},      {0x00001, symbology::kCode39, true},
      {0x00800, symbology::kPdf417, true},     {0, symbology::kUnknown, true},
      {0x10000, 999, true},                    {0x0FFFF, 999, false},
  };
  // 0x13FFF and 0x03FFF differ only in bit 0x10000, so that bit alone decides Data Matrix. The bit
  // 0x00020 covers both EAN-13 and UPC-E. An unknown symbology passes even with mask 0, while a
  // code outside the table, 999, passes with 0x10000 and fails with 0x0FFFF.
  for (const auto& c : cases) EXPECT_EQ(gridAllows(c.mask, c.code), c.allowed) << std::hex << c.mask << " " << c.code;
}

TEST(SymbologyTable, AimIdentifiersNameTheSymbology) {
  const struct {
    const char* label;
    uint32_t code;
    size_t length;
  } cases[] = {
      {"]E05901234123457", symbology::kEan13, 3}, {"]E412345670", symbology::kEan8, 3},
      {"]C0ABC", symbology::kCode128, 3},          {"]A0CODE39", symbology::kCode39, 3},
      {"]Q1hello", symbology::kQrCode, 3},         {"]d1x", symbology::kDataMatrix, 3},
      {"]X0other", symbology::kUnknown, 3},        {"]", symbology::kUnknown, 0},
      {"ABC", symbology::kUnknown, 0},             {"]?0x", symbology::kUnknown, 0},
  };
  // The length is what a caller would strip: "]", a letter and a modifier make 3. "]X0" keeps
  // length 3 although its letter names no known symbology, whereas "]?0x" has no letter after the
  // bracket and counts as no prefix at all.
  for (const auto& c : cases) {
    const AimPrefix aim = parseAimPrefix(c.label);
    EXPECT_EQ(aim.symbology, c.code) << c.label;
    EXPECT_EQ(aim.length, c.length) << c.label;
  }
}

TEST(SymbologyTable, DataTypesFromBytesAndNames) {
  EXPECT_EQ(guessDataType("plain text\twith tab\r\n"), data_type::kText);
  // The literal is split after \x1D because a hex escape takes every hex digit that follows it,
  // here "10ABC".
  EXPECT_EQ(guessDataType(std::string("01\x1D" "10ABC", 7)), data_type::kBinary);
  // The explicit length keeps the NUL; built from the bare literal, the string would be empty.
  EXPECT_EQ(guessDataType(std::string("\0", 1)), data_type::kBinary);
  EXPECT_EQ(guessDataType("\x7F"), data_type::kBinary);
  // Bytes above 0x7F count as text, so accented letters of a single-byte page do not turn a label
  // binary; 0x7F itself does.
  EXPECT_EQ(guessDataType("caf\xE9"), data_type::kText);
  EXPECT_EQ(findDataTypeByName("gs1"), data_type::kGs1);
  EXPECT_EQ(findDataTypeByName("ISO-15434"), data_type::kIso15434);
  EXPECT_FALSE(findDataTypeByName("utf8").has_value());
}

TEST(EngineCodes, EveryCodeIsAnErrorOfTheEnginesFacilityWithWords) {
  for (uint32_t code : {codes::kUnknownDevice, codes::kDeviceBusy, codes::kTimedOut, codes::kBufferTooSmall,
                        codes::kAttributeSize, codes::kCancelled}) {
    // Worked through for 0xC1040046: the top two bits are 3, the severity of an error, and bits 16
    // to 27 give 0x104, the facility.
    EXPECT_EQ(code >> 30, 3u);
    EXPECT_EQ((code >> 16) & 0xFFF, kEngineFacility);
    ASSERT_NE(findEngineCode(code), nullptr);
  }
  EXPECT_EQ(codes::kCancelled, 0xC1040046u);
  EXPECT_EQ(describeEngineCode(codes::kCancelled), "READER_CANCELLED (0xC1040046): the Read was cancelled");
  // A code without an entry is described by its hex number alone.
  EXPECT_EQ(describeEngineCode(0x80004005), "0x80004005");
}

}  // namespace
}  // namespace kvx::reader
