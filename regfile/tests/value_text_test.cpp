/*
 * Checks the conversions between text and stored registry data in both directions. Command-line
 * items and numbers become bytes, and malformed items are refused with BadValueData. On the way
 * back, data of the wrong size for its type must still give readable text.
 */
#include "kvx/regfile/value_text.h"

#include <gtest/gtest.h>

#include "kvx/platform/registry.h"

namespace kvx::regfile {
namespace {

using namespace platform;
using Bytes = std::vector<uint8_t>;

TEST(ValueText, CommandLineDataBecomesTheStoredBytes) {
  // Binary items are read as pairs of hex digits, so 123 leaves a digit over and 1,23 splits a
  // pair. In REG_MULTI_SZ a typed backslash and 0 separate strings just as a new item does: the
  // two items here store a, b and c, each terminated, plus a final terminator.
  struct Case {
    uint32_t type;
    std::vector<std::string> items;
    std::optional<Bytes> expected;  // nothing: refused
  } cases[] = {
      {REG_SZ, {"ab"}, Bytes{'a', 0, 'b', 0, 0, 0}},
      {REG_SZ, {}, Bytes{0, 0}},
      {REG_SZ, {"\xC3\xA9"}, Bytes{0xE9, 0, 0, 0}},
      {REG_SZ, {"a", "b"}, std::nullopt},
      {REG_EXPAND_SZ, {"%x%"}, Bytes{'%', 0, 'x', 0, '%', 0, 0, 0}},
      // Numbers are the program's to read (the console: kvx_reg_tests).
      {REG_DWORD, {"400"}, std::nullopt},
      {REG_BINARY, {"01,02", "ff 0A", "bc:00"}, Bytes{1, 2, 0xFF, 0x0A, 0xBC, 0}},
      {REG_BINARY, {}, Bytes{}},
      {REG_BINARY, {"123"}, std::nullopt},
      {REG_BINARY, {"1,23"}, std::nullopt},
      {REG_BINARY, {"zz"}, std::nullopt},
      {REG_MULTI_SZ, {"a\\0b", "c"}, Bytes{'a', 0, 0, 0, 'b', 0, 0, 0, 'c', 0, 0, 0, 0, 0}},
      {REG_MULTI_SZ, {}, Bytes{0, 0}},
      {REG_QWORD, {"1"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(typeName(c.type) + " " + (c.items.empty() ? "" : c.items.front()));
    if (c.expected) {
      EXPECT_EQ(valueDataFromArguments(c.type, c.items), *c.expected);
    } else {
      EXPECT_THROW(valueDataFromArguments(c.type, c.items), BadValueData);
    }
  }
}

TEST(ValueText, ADwordIsStoredAsFourLittleEndianBytes) {
  EXPECT_EQ(dwordData(400), (Bytes{0x90, 1, 0, 0}));
  EXPECT_EQ(dwordData(0xFFFFFFFF), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(dwordData(0), (Bytes{0, 0, 0, 0}));
}

TEST(ValueText, TypeNamesAndDataReadBack) {
  EXPECT_EQ(parseTypeName("reg_multi_sz"), REG_MULTI_SZ);
  EXPECT_EQ(parseTypeName("reg_qword"), REG_QWORD);
  EXPECT_EQ(parseTypeName("REG_QWORDS"), std::nullopt);
  EXPECT_EQ(typeName(11), "REG_QWORD");
  EXPECT_EQ(typeName(12), "0xc");
  EXPECT_EQ(qwordData(0x0102030405060708), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
  // Text stops at the first NUL, so the x after it is dropped, and a missing terminator is
  // accepted. A number needs its full size: four bytes 90 01 00 00 read as 0x190, but a two-byte
  // REG_DWORD is shown as plain hex bytes.
  struct Case {
    uint32_t type;
    Bytes data;
    std::string text;
  } cases[] = {
      {REG_SZ, {'h', 0, 0xE9, 0, 0, 0, 'x', 0}, "h\xC3\xA9"},
      {REG_EXPAND_SZ, {'%', 0}, "%"},
      {REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}, "a\\0b"},
      {REG_DWORD, {0x90, 1, 0, 0}, "0x190"},
      {REG_DWORD, {1, 2}, "0102"},
      {REG_BINARY, {0, 0xAB}, "00AB"},
      {REG_QWORD, {8, 7, 6, 5, 4, 3, 2, 0xF1}, "0xf102030405060708"},
      {REG_QWORD, {1, 2, 3, 4}, "01020304"},
  };
  for (const Case& c : cases) EXPECT_EQ(describeValueData(c.type, c.data), c.text);
}

}  // namespace
}  // namespace kvx::regfile
