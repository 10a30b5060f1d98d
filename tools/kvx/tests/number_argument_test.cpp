/*
 * Checks how numberArgument turns the text of a command-line argument into an integer within given
 * limits. One table holds texts that are accepted with their values, a second holds refused texts
 * with the exact message of the CommandError, and a last test covers the form that takes its
 * limits from a type. Text that is no number is told apart from a number out of range, even when
 * the number is too long for 64 bits.
 */
#include "number_argument.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kvx::tools {
namespace {

TEST(NumberArgument, ReadsDecimalAndHexWithinTheRange) {
  struct Case {
    std::string text;
    // Limits are 64 bits wide and signed, so one table can hold the ranges of both int32_t and
    // uint32_t. Both ends belong to the range: 15 passes with a maximum of 15.
    int64_t min, max;
    int64_t expected;
  } cases[] = {
      {"0", 0, 15, 0},
      {"15", 0, 15, 15},
      {"0x11", 0, 100, 17},
      {"0XfF", 0, 255, 255},
      {"-5", -10, 10, -5},
      {"+7", 0, 10, 7},
      {"-0x10", -16, 0, -16},
      {"0xFFFFFFFF", INT32_MIN, UINT32_MAX, 0xFFFFFFFFLL},
      {"-2147483648", INT32_MIN, INT32_MAX, INT32_MIN},
      {"9223372036854775807", INT64_MIN, INT64_MAX, INT64_MAX},
      {"-9223372036854775808", INT64_MIN, INT64_MAX, INT64_MIN},
      {"007", 0, 10, 7},
  };
  for (const Case& c : cases) EXPECT_EQ(numberArgument(c.text, c.min, c.max, "x"), c.expected) << c.text;
}

TEST(NumberArgument, RefusesWithAMessageThatNamesTheArgument) {
  struct Case {
    std::string text;
    int64_t min, max;
    // A sign goes before the hex prefix, so "-0x10" is read as -16 while "0x-5" is no number.
    std::string message;
  } cases[] = {
      {"", 0, 10, "--x is not a number (decimal or 0x hex): ''"},
      {"5x", 0, 10, "--x is not a number (decimal or 0x hex): '5x'"},
      {"x3", 0, 10, "--x is not a number (decimal or 0x hex): 'x3'"},
      {"0x", 0, 10, "--x is not a number (decimal or 0x hex): '0x'"},
      {"--5", -10, 10, "--x is not a number (decimal or 0x hex): '--5'"},
      {"0x-5", -10, 10, "--x is not a number (decimal or 0x hex): '0x-5'"},
      {" 5", 0, 10, "--x is not a number (decimal or 0x hex): ' 5'"},
      {"1.5", 0, 10, "--x is not a number (decimal or 0x hex): '1.5'"},
      {"11", 0, 10, "--x is above 10: '11'"},
      {"-1", 0, 10, "--x is below 0: '-1'"},
      {"0x1FFFFFFFF", 0, UINT32_MAX, "--x is above 4294967295: '0x1FFFFFFFF'"},
      {"99999999999999999999999", 0, 10, "--x is above 10: '99999999999999999999999'"},
      {"-99999999999999999999999", -10, 10, "--x is below -10: '-99999999999999999999999'"},
      {"9223372036854775808", INT64_MIN, INT64_MAX, "--x is above 9223372036854775807: '9223372036854775808'"},
      {"-9223372036854775809", INT64_MIN, INT64_MAX, "--x is below -9223372036854775808: '-9223372036854775809'"},
      {"3", 5, 10, "--x is below 5: '3'"},
  };
  for (const Case& c : cases) {
    // Stays empty when nothing is thrown, so a text that is wrongly accepted fails the comparison.
    std::optional<std::string> message;
    try {
      (void)numberArgument(c.text, c.min, c.max, "--x");
    } catch (const CommandError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message) << c.text;
  }
}

TEST(NumberArgument, TakesTheRangeOfAType) {
  EXPECT_EQ(numberArgument<uint32_t>("0xFFFFFFFF", "x"), 0xFFFFFFFFu);
  EXPECT_EQ(numberArgument<int16_t>("-32768", "x"), INT16_MIN);
  EXPECT_EQ(numberArgument<uint8_t>("0xff", "x"), 255);
  // A negative number is refused and not wrapped round to 4294967295.
  EXPECT_THROW((void)numberArgument<uint32_t>("-1", "x"), CommandError);
  EXPECT_THROW((void)numberArgument<int16_t>("32768", "x"), CommandError);
  EXPECT_THROW((void)numberArgument<uint8_t>("256", "x"), CommandError);
}

}  // namespace
}  // namespace kvx::tools
