/*
 * Checks BSTR allocation, length and ownership through both the raw functions and the Bstr
 * wrapper. Lengths come from the stored count, not from a terminator, so embedded zeros and odd
 * byte counts must survive.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "kvx/com/bstr.h"

namespace kvx::com {
namespace {

TEST(Bstr, ByteLengthKeepsOddLengthsAndEmbeddedZeros) {
  const char raw[] = {'a', '\0', 'b'};
  BSTR text = SysAllocStringByteLen(raw, 3);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringByteLen(text), 3u);
  // Three bytes hold one whole two-byte character, so the odd byte does not count.
  EXPECT_EQ(SysStringLen(text), 1u);
  EXPECT_EQ(std::memcmp(text, raw, 3), 0);
  // Terminated even after an odd byte count: a zero byte then a zero character.
  EXPECT_EQ(reinterpret_cast<const char*>(text)[3], 0);
  EXPECT_EQ(text[2], u'\0');
  Bstr copy = Bstr(Bstr::attach(text));
  EXPECT_EQ(SysStringByteLen(copy.get()), 3u);
}

TEST(Bstr, LengthsAndNullBehaveAsEmpty) {
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  BSTR withZero = SysAllocStringLen(u"a\0b", 3);
  EXPECT_EQ(SysStringLen(withZero), 3u);
  EXPECT_EQ(bstrView(withZero), std::u16string_view(u"a\0b", 3));
  // The source points into the string being replaced, so its text must be copied before the old
  // block is freed.
  ASSERT_TRUE(SysReAllocString(&withZero, withZero + 2));  // source inside the target
  EXPECT_EQ(bstrView(withZero), u"b");
  SysFreeString(withZero);
  EXPECT_EQ(Bstr::fromUtf8("Grüße").view(), u"Grüße");
  EXPECT_EQ(Bstr(u"Grüße").utf8(), "Grüße");
}

TEST(Bstr, OwnershipMovesAndCopies) {
  Bstr a(u"one");
  Bstr b = a;
  EXPECT_NE(a.get(), b.get());
  Bstr c = std::move(a);
  EXPECT_EQ(a.get(), nullptr);
  EXPECT_EQ(c.view(), u"one");
  *c.put() = SysAllocString(u"two");
  EXPECT_EQ(c.view(), u"two");
  SysFreeString(c.detach());
  EXPECT_TRUE(c.empty());
}

}  // namespace
}  // namespace kvx::com
