/*
 * Checks that Guid::parse and the two formatting methods agree on one text form: braces, five
 * dashed groups, uppercase on output and either case on input. Parsing gives an empty optional for
 * any of the malformed texts listed.
 */
#include "kvx/platform/guid.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kvx::platform {
namespace {

TEST(Guid, ParsesEitherCaseAndFormatsUppercaseBraced) {
  std::optional<Guid> guid = Guid::parse(u"{bf32efe1-E845-11d2-BEAE-0060970791b6}");
  ASSERT_TRUE(guid);
  // The first three groups are read as numbers, while the last two fill the eight bytes of Data4
  // in written order.
  EXPECT_EQ(guid->Data1, 0xBF32EFE1u);
  EXPECT_EQ(guid->Data2, 0xE845u);
  EXPECT_EQ(guid->Data3, 0x11D2u);
  const uint8_t tail[8] = {0xBE, 0xAE, 0x00, 0x60, 0x97, 0x07, 0x91, 0xB6};
  EXPECT_EQ(std::memcmp(guid->Data4, tail, 8), 0);
  EXPECT_EQ(guid->toString(), u"{BF32EFE1-E845-11D2-BEAE-0060970791B6}");
  EXPECT_EQ(guid->toUtf8String(), "{BF32EFE1-E845-11D2-BEAE-0060970791B6}");
  EXPECT_EQ(Guid::parse(guid->toUtf8String()), guid);
  EXPECT_EQ(Guid{}.toString(), u"{00000000-0000-0000-0000-000000000000}");
}

TEST(Guid, RefusesEverythingButTheBracedForm) {
  // The text with the moved dash has the correct length of 38, so counting characters is not
  // enough. The one with U+0100 holds a unit that does not fit in a byte and must not be narrowed
  // before the digit check.
  const char16_t* bad[] = {
      u"",
      u"BF32EFE1-E845-11D2-BEAE-0060970791B6",     // no braces
      u"{BF32EFE1-E845-11D2-BEAE-0060970791B}",    // short
      u"{BF32EFE1-E845-11D2-BEAE-0060970791B66}",  // long
      u"{BF32EFE1E845-11D2-BEAE--0060970791B6}",   // dash moved
      u"{BF32EFE1-E845-11D2-BEAE-0060970791BG}",   // not hex
      u"{BF32EFE1-E845-11D2-BE\u0100E-0060970791B6}",
      u"(BF32EFE1-E845-11D2-BEAE-0060970791B6)",
  };
  for (const char16_t* text : bad) EXPECT_FALSE(Guid::parse(text)) << std::u16string(text).size();
}

}  // namespace
}  // namespace kvx::platform
