/*
 * Formats messages by code and checks the resulting UTF-16 text, its length and its terminator.
 * The fixture loads a message library, and its helpers pass inserts to formatMessage either as an
 * array of pointer-sized values or as a va_list. Other tests cover buffers that are too small,
 * codes found without the library, libraries that can't be used, and the search for a text's
 * highest insert number.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "kvx/platform/message_format.h"
#include "kvx/platform/message_text.h"

namespace kvx::platform {
namespace {

constexpr uint32_t kPlain = 0xC1F00001, kInserts = 0xC1F00002, kFormats = 0xC1F00003, kEscapes = 0xC1F00004,
                   kTwoLines = 0xC1F00005, kStops = 0xC1F00006, kLong = 0xC1F00007, kSkips = 0xC1F00008;

class MessageFormat : public testing::Test {
protected:
  // Loading is done here and not in a constructor because ASSERT_TRUE returns from the function,
  // which a constructor does not allow.
  void SetUp() override {
    std::string error;
    library_ = MessageLibrary::load(TEST_MESSAGE_LIBRARY, &error);
    ASSERT_TRUE(library_) << error;
  }

  std::u16string format(uint32_t code, const MessageInserts& inserts, size_t capacity = 1024) {
    std::vector<char16_t> out(capacity, u'#');
    const std::optional<FormattedText> result = formatMessage(&library_, code, inserts, out);
    if (!result) return u"<none>";
    EXPECT_EQ(out[result->length], u'\0');
    return std::u16string(out.data(), result->length);
  }

  std::u16string formatList(uint32_t code, ...) {
    va_list arguments;
    va_start(arguments, code);
    // The text must be complete before va_end, since the inserts are read from the live argument
    // list.
    std::u16string text = format(code, MessageInserts::fromVaList(&arguments));
    va_end(arguments);
    return text;
  }

  MessageLibrary library_;
};

// Passes a string as an insert value. It holds just the address, so the string must live until
// formatting is done.
uintptr_t text(const char16_t* value) { return reinterpret_cast<uintptr_t>(value); }

TEST_F(MessageFormat, TextsKeepTheirLinesAndEscapes) {
  struct Case {
    uint32_t code;
    std::u16string expected;
  };
  for (const Case& c : {Case{kPlain, u"A plain message.\r\n"}, Case{kTwoLines, u"First line\r\nsecond line\r\n"},
                        Case{kEscapes, u"100% sure.\r\n\tdone !"}, Case{kStops, u"Shown"}}) {
    EXPECT_EQ(format(c.code, MessageInserts::none()), c.expected) << std::hex << c.code;
  }
}

TEST_F(MessageFormat, InsertsFromAnArrayInAnyOrder) {
  // Insert numbers start at 1: the text names %2 first, which takes values[1], and then %1, which
  // takes values[0].
  const uintptr_t values[] = {text(u"3"), text(u"2"), text(u"/tmp")};
  EXPECT_EQ(format(kInserts, MessageInserts::fromArray(values)), u"Copied 2 of 3 files to /tmp.\r\n");
  // Values the caller does not have, and no values at all, leave the inserts as written.
  EXPECT_EQ(format(kInserts, MessageInserts::fromArray(values, 2)), u"Copied 2 of 3 files to %3.\r\n");
  EXPECT_EQ(format(kInserts, MessageInserts::none()), u"Copied %2 of %1 files to %3.\r\n");
  // A null pointer for a string insert counts as a value that is present and prints as nothing,
  // unlike a missing value.
  const uintptr_t nulls[] = {0, 0, 0};
  EXPECT_EQ(format(kInserts, MessageInserts::fromArray(nulls)), u"Copied  of  files to .\r\n");
}

TEST_F(MessageFormat, InsertFormatsFromAnArrayAndFromAVaList) {
  // "ab" is padded on the right to six units, and "xyz" is cut to two and padded on the left to
  // five. The long number is 2^40 + 7, which shows that the upper 32 bits are kept.
  const std::u16string expected = u"[0000BEEF] [ab    |] [   xy] [-5] [Q] [1099511627783] [ansi]";
  // The -5 is stored as 0xFFFFFFFB with the upper half clear, so it must be read back as a signed
  // 32-bit number. Read as 64 bits it would print 4294967291.
  const uintptr_t values[] = {0xBEEF,
                              text(u"ab"),
                              text(u"xyz"),
                              static_cast<uintptr_t>(static_cast<uint32_t>(-5)),
                              u'Q',
                              (uintptr_t{1} << 40) + 7,
                              reinterpret_cast<uintptr_t>("ansi")};
  EXPECT_EQ(format(kFormats, MessageInserts::fromArray(values)), expected);
  // Here the arguments have their natural types and sizes, with u'Q' promoted to int, so each must
  // be fetched with the type its insert calls for.
  EXPECT_EQ(formatList(kFormats, 0xBEEFu, u"ab", u"xyz", -5, u'Q', (1ull << 40) + 7, "ansi"), expected);
  EXPECT_EQ(formatList(kInserts, u"3", u"2", u"/tmp"), u"Copied 2 of 3 files to /tmp.\r\n");
  // An insert number the text skips still takes its place in the list.
  EXPECT_EQ(formatList(kSkips, u"a", nullptr, u"c"), u"c after a");
}

TEST_F(MessageFormat, ALongTextIsCutWithItsTerminatorInsideTheBuffer) {
  const std::u16string hundred(100, u'x');
  const uintptr_t values[] = {text(hundred.c_str())};
  std::vector<char16_t> out(1024, u'#');
  std::optional<FormattedText> result = formatMessage(&library_, kLong, MessageInserts::fromArray(values), out);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->truncated);
  // A buffer of 1024 units has room for 1023 and the terminator.
  EXPECT_EQ(result->length, 1023u);
  EXPECT_EQ(out[1023], u'\0');
  EXPECT_EQ(std::u16string(out.data(), 1023), std::u16string(1023, u'x'));

  // A text that fits exactly is whole; one unit less and it is cut.
  const std::u16string plain = u"A plain message.\r\n";
  // The plain text has 18 units. A capacity of 19 holds it whole; with 18 just 17 units fit, so
  // the final line feed is lost and truncated is set.
  for (size_t capacity : {plain.size() + 1, plain.size()}) {
    // Four spare units behind the span stay # unless something writes past its end.
    std::vector<char16_t> exact(capacity + 4, u'#');
    result = formatMessage(&library_, kPlain, MessageInserts::none(), std::span(exact).first(capacity));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->truncated, capacity == plain.size());
    EXPECT_EQ(std::u16string(exact.data(), result->length), plain.substr(0, capacity - 1));
    EXPECT_EQ(exact[capacity - 1], u'\0');
    EXPECT_EQ(exact[capacity], u'#');  // nothing written past the buffer
  }
  // A padded insert cannot write past the buffer either.
  const uintptr_t wide[] = {0, text(u"ab")};
  std::vector<char16_t> small(8, u'#');
  // The first insert would print eight zeros, but six units leave room for the bracket, four zeros
  // and the terminator.
  result = formatMessage(&library_, kFormats, MessageInserts::fromArray(wide, 2), std::span(small).first(6));
  ASSERT_TRUE(result);
  EXPECT_EQ(std::u16string(small.data(), 5), u"[0000");
  EXPECT_EQ(small[5], u'\0');
  EXPECT_EQ(small[6], u'#');
  // With an empty buffer there is not even room for a terminator. The message still counts as
  // found, with length 0.
  EXPECT_FALSE(formatMessage(&library_, kPlain, MessageInserts::none(), std::span<char16_t>()).value().length);
}

TEST_F(MessageFormat, TheLibraryFirstThenThePlatformsOwnMessages) {
  EXPECT_EQ(format(5, MessageInserts::none()), u"Access is denied.\r\n");
  EXPECT_EQ(format(10054, MessageInserts::none()), u"The connection was reset by the peer.\r\n");
  std::vector<char16_t> out(16, u'#');
  // A code that is not found gives no result and must leave the buffer as it was, which the #
  // checks.
  EXPECT_FALSE(formatMessage(&library_, 0xC1910010, MessageInserts::none(), out));
  EXPECT_EQ(out[0], u'#');
  // Without a library kPlain is unknown, while code 87 is still found among the platform's own
  // messages.
  EXPECT_FALSE(formatMessage(nullptr, kPlain, MessageInserts::none(), out));
  EXPECT_TRUE(formatMessage(nullptr, 87, MessageInserts::none(), out));
}

TEST(MessageLibraryLoad, RefusesWhatIsNotAMessageLibrary) {
  std::string error;
  EXPECT_FALSE(MessageLibrary::load("/nonexistent/libmessages.so", &error));
  EXPECT_NE(error.find("/nonexistent/libmessages.so"), std::string::npos) << error;
  // The math library loads well enough but has no message table, so the error has to name the
  // missing export instead of the file.
  EXPECT_FALSE(MessageLibrary::load("libm.so.6", &error));
  EXPECT_NE(error.find("exports no kvx_message_table"), std::string::npos) << error;
}

TEST(MessageText, HighestInsert) {
  struct Case {
    std::u16string text;
    unsigned highest;
  };
  // An insert number has at most two digits, so %100 is insert 10 followed by a plain 0. The %0
  // ends the text, which hides the %7 behind it. A doubled percent sign is not an insert, and
  // neither is %5 with an unclosed format.
  for (const Case& c : {Case{u"none", 0}, Case{u"%2 %12!d! %3", 12}, Case{u"%100", 10}, Case{u"%% %99", 99},
                        Case{u"%1%0 %7", 1}, Case{u"%5!bad", 0}}) {
    EXPECT_EQ(highestInsert(c.text), c.highest) << std::string(c.text.begin(), c.text.end());
  }
}

}  // namespace
}  // namespace kvx::platform
