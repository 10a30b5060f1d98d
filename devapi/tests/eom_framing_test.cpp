// Framing outgoing messages, and the limits of a framed message.
#include <gtest/gtest.h>

#include <string>

#include "eom_framing.h"
#include "kvx/devapi.h"

namespace kvx::devapi {
namespace {

// Frames the text and returns the bytes that would be sent. The string is built from pointer and
// length, so the zero bytes of a length prefix survive.
std::string framedBytes(std::u16string_view text, EomSetting eom, uint32_t* result) {
  FramedMessage framed;
  *result = frameMessage(text, eom, &framed);
  return std::string(reinterpret_cast<const char*>(framed.bytes.data()), framed.length);
}

// The setting lists the method first, then the two end characters; wire is the complete expected
// output.
struct FramingCase {
  const char* name;
  EomSetting eom;
  std::u16string_view text;
  std::string wire;
};

// Expected strings with a zero byte carry an explicit length, as they would otherwise end at that
// byte. The literals are split before "abc" because a, b and c are hex digits and would be read as
// part of the escape.
TEST(EomFraming, EachMethodPutsItsFrameOnTheWire) {
  const FramingCase cases[] = {
      {"none", {0, 13, 10}, u"abc", "abc"},
      {"one character", {1, 13, 0}, u"abc", "abc\r"},
      {"two characters", {2, 13, 10}, u"abc", "abc\r\n"},
      {"length low first", {3, 0, 0}, u"abc", std::string("\x03\x00" "abc", 5)},
      {"length high first", {4, 0, 0}, u"abc", std::string("\x00\x03" "abc", 5)},
      {"empty with a length", {3, 0, 0}, u"", std::string("\x00\x00", 2)},
      {"ANSI bytes", {0, 0, 0}, u"\u00e9\u20ac", "\xe9\x80"},
      {"a character the page lacks", {0, 0, 0}, u"\u4e00", "?"},
  };
  for (const FramingCase& c : cases) {
    uint32_t result = 0;
    EXPECT_EQ(framedBytes(c.text, c.eom, &result), c.wire) << c.name;
    EXPECT_EQ(result, status::devapi::kSuccess) << c.name;
  }
}

// 300 is 0x012C, so method 3 sends 2C 01 and method 4 sends 01 2C. A length above 255 is needed to
// show that both bytes are used.
TEST(EomFraming, LengthPrefixCountsHundredsOfBytesInBothOrders) {
  const std::u16string text(300, u'x');
  uint32_t result = 0;
  EXPECT_EQ(framedBytes(text, {3, 0, 0}, &result).substr(0, 2), std::string("\x2c\x01", 2));
  EXPECT_EQ(framedBytes(text, {4, 0, 0}, &result).substr(0, 2), std::string("\x01\x2c", 2));
}

// characters counts the text alone, without the bytes its frame adds.
struct LimitCase {
  uint32_t method;
  size_t characters;
  uint32_t expected;
};

// The limit covers text and frame together. Method 1 adds one byte, so 2047 characters make 2048
// and pass, while 2048 make 2049 and fail. Methods 2 to 4 add two bytes, which moves the last
// accepted length to 2046.
TEST(EomFraming, MessagesOverTwoThousandFortyEightBytesAreRefused) {
  const LimitCase cases[] = {
      {0, 2048, status::devapi::kSuccess},       {0, 2049, status::devapi::kMessageTooLong},
      {1, 2047, status::devapi::kSuccess},       {1, 2048, status::devapi::kMessageTooLong},
      {2, 2046, status::devapi::kSuccess},       {2, 2047, status::devapi::kMessageTooLong},
      {3, 2046, status::devapi::kSuccess},       {3, 2047, status::devapi::kMessageTooLong},
      {4, 2046, status::devapi::kSuccess},       {4, 2047, status::devapi::kMessageTooLong},
  };
  for (const LimitCase& c : cases) {
    const std::u16string text(c.characters, u'a');
    uint32_t result = 0;
    // The end characters are passed for every method, though only methods 1 and 2 put them on the
    // wire. Just the result is checked here, not the bytes.
    const std::string wire = framedBytes(text, {c.method, 13, 10}, &result);
    EXPECT_EQ(result, c.expected) << "method " << c.method << ", " << c.characters << " characters";
  }
}

}  // namespace
}  // namespace kvx::devapi
