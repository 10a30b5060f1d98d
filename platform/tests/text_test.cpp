/*
 * Checks the text conversions and the debug output capture against literal values. UTF-8 and
 * UTF-16 are converted both ways, malformed input included. Single-byte code pages are looked up
 * by number, then tried one byte at a time and as whole strings. The last test shows that text
 * goes to the innermost capture alive when it is written.
 */
#include "kvx/platform/text.h"

#include <gtest/gtest.h>

#include "kvx/platform/debug_output.h"

namespace kvx::platform {
namespace {

TEST(Utf, RoundTripsBmpAndSupplementaryCharacters) {
  // The characters take one, two, three and four bytes in UTF-8. U+1F600 is a surrogate pair in
  // UTF-16, so both halves must be joined before encoding.
  const std::u16string text = u"Gr\u00FC\u00DFe \u20AC \u65E5\u672C \U0001F600";
  // The literal is split after \x9F because a hex escape swallows every hex digit after it, and
  // the e would become part of the number.
  EXPECT_EQ(utf16ToUtf8(text), "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80");
  EXPECT_EQ(utf8ToUtf16(utf16ToUtf8(text)), text);
}

TEST(Utf, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    std::string utf8;
    std::u16string expected;
  } cases[] = {
      {"a\xFFz", u"a\uFFFDz"},            // invalid lead byte
      {"a\xC3", u"a\uFFFD"},              // truncated sequence
      {"\xC0\xAF", u"\uFFFD\uFFFD"},      // overlong lead bytes
      {"\xED\xA0\x80", u"\uFFFD"},        // encoded surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(utf8ToUtf16(c.utf8), c.expected) << c.utf8;
  EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(CodePage, AnsiAndOemPagesMapTheirUpperHalves) {
  const CodePage* ansi = CodePage::find(1252);
  const CodePage* oem = CodePage::find(437);
  ASSERT_NE(ansi, nullptr);
  ASSERT_NE(oem, nullptr);
  struct Case {
    const CodePage* page;
    uint8_t byte;
    char16_t character;
  } cases[] = {
      {ansi, 0x80, u'\u20AC'}, {ansi, 0xE9, u'\u00E9'}, {ansi, 0x9F, u'\u0178'},
      {ansi, 0x81, u'\u0081'},  // undefined in 1252: same code point
      {oem, 0x82, u'\u00E9'},  {oem, 0xC4, u'\u2500'},  {oem, 0xE1, u'\u00DF'},
      {ansi, 'A', u'A'},       {oem, 'z', u'z'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.page->toUnicode(c.byte), c.character) << int(c.byte);
    EXPECT_EQ(c.page->fromUnicode(c.character), c.byte) << int(c.byte);
  }
}

TEST(CodePage, UnmappableCharactersBecomeQuestionMarksAndRoundTripsHold) {
  const CodePage* ansi = CodePage::find(1252);
  ASSERT_NE(ansi, nullptr);
  EXPECT_EQ(ansi->encode(u"caf\u00E9 \u65E5"), "caf\xE9 ?");
  // The string holds a zero byte and the bytes 1252 leaves undefined, so both conversions must go
  // by length and lose nothing.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(ansi->encode(ansi->decode(all)), all);
}

TEST(CodePage, UnknownOrMultiBytePagesAreRefused) {
  EXPECT_EQ(CodePage::find(99999), nullptr);
  EXPECT_EQ(CodePage::find(932), nullptr);  // Shift-JIS is not single-byte
}

TEST(DebugOutput, CaptureReceivesExactTextAndNests) {
  DebugOutputCapture outer;
  debugOutput("CRegistry::Open Error\n");
  {
    DebugOutputCapture inner;
    debugOutputf("value %d\n", 42);
    debugOutput(u"\u00FC\n");
    EXPECT_EQ(inner.text(), "value 42\n\xC3\xBC\n");
  }
  debugOutput("after\n");
  EXPECT_EQ(outer.text(), "CRegistry::Open Error\nafter\n");
}

}  // namespace
}  // namespace kvx::platform
