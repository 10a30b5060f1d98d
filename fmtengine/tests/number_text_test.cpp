/*
 * Checks the conversions between numbers and UTF-16 text against fixed results and against the C
 * library's own printf and scanf. The reference helpers run the C function on the same value or
 * text, and the tests compare its answer with the engine's, including the cut at the length limit
 * and the sign of zero. Random inputs come from generators with fixed seeds, so a failing case
 * comes back on the next run. Integers outside the range of their type are tested by fixed results
 * alone.
 */
#include "kvx/fmtengine/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <limits>
#include <random>
#include <vector>

namespace kvx::fmtengine {
namespace {

// The reference is the C library itself. The test process never calls
// setlocale, so it runs in the classic locale.
std::u16string referencePrintf(double value, int precision) {
  std::vector<char> buffer(4096);
  const int n = std::snprintf(buffer.data(), buffer.size(), "%.*f", precision, value);
  // snprintf returns the length the whole text would have had, which for a finite value at
  // precision 5000 is more than the buffer holds. The cut to kMaxNumberChars therefore also keeps
  // the copy inside the buffer.
  return std::u16string(buffer.data(), buffer.data() + std::min<size_t>(size_t(n), kMaxNumberChars));
}

std::wstring toWide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

template <typename T>
T referenceScan(std::u16string_view text, const wchar_t* format) {
  // swscanf leaves its target alone when nothing matches, so this 0 becomes the reference answer
  // for text without a number, which is also what the engine's scan functions return.
  T value = 0;
  const std::wstring wide = toWide(text);
  (void)std::swscanf(wide.c_str(), format, &value);
  return value;
}

template <typename T>
bool sameNumber(T a, T b) {
  // NaN compares unequal even to itself, and -0 compares equal to 0, so both need more than ==.
  // NaNs count as the same when their signs agree; their payload bits are not compared.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// Meant for ASCII digits and failure messages: a character above 0xFF loses its high bits, so
// U+0661 is printed as 'a'.
std::string narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

TEST(NumberText, IntegerText) {
  // The smallest value of a signed type has no positive counterpart, so code that negates first
  // and prints the digits afterwards would overflow on it.
  const int32_t values[] = {0, 7, -7, 12345, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                            std::numeric_limits<int16_t>::min()};
  for (int32_t v : values) EXPECT_EQ(narrow(integerText(v)), std::to_string(v));
}

TEST(NumberText, FixedTextRoundsLikePrintf) {
  // 0.125 and 0.375 are exact in binary and so are real ties at two places: 12.5 hundredths go
  // down to the even 12, 37.5 go up to the even 38. A negative value that rounds to zero keeps its
  // sign.
  struct Case {
    double value;
    int precision;
    std::u16string expected;
  } cases[] = {
      {1.5, 0, u"2"},           {2.5, 0, u"2"},  // ties to even
      {0.125, 2, u"0.12"},      {0.375, 2, u"0.38"},
      {1.005, 2, u"1.00"},  // 1.005 is stored just below
      {1234.5, 2, u"1234.50"},  {-0.001, 2, u"-0.00"},
      {-12.5, 1, u"-12.5"},     {1e21, 0, u"1000000000000000000000"},
      {INFINITY, 2, u"inf"},    {-INFINITY, 0, u"-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(fixedText(c.value, c.precision), c.expected) << c.value << " " << c.precision;
}

TEST(NumberText, FixedTextMatchesTheCLibrary) {
  std::mt19937_64 random(20240611);
  std::uniform_int_distribution<int> precisionOf(0, 12);
  std::uniform_real_distribution<double> exponentOf(-12, 18);
  for (int i = 0; i < 20000; ++i) {
    // Drawing the exponent evenly spreads the values over all magnitudes from 1e-12 to 1e18. Drawn
    // directly from that range, nearly all of them would lie close to the top.
    double value = std::pow(10.0, exponentOf(random)) * (random() & 1 ? -1 : 1);
    if (i % 4 == 0) value = std::round(value * 1000) / 1000;  // many values near ties
    const int precision = precisionOf(random);
    ASSERT_EQ(fixedText(value, precision), referencePrintf(value, precision)) << value << " %." << precision << "f";
  }
  // Written as bit patterns so that the sign of zero and the signs of the NaNs are exactly the
  // ones meant.
  for (uint64_t bits : {0x0000000000000001ull, 0x000FFFFFFFFFFFFFull, 0x7FEFFFFFFFFFFFFFull, 0x8000000000000000ull,
                        0x7FF8000000000000ull, 0xFFF8000000000000ull}) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    // The smallest positive double, 2^-1074, has 1074 digits after the point, so these precisions
    // lie on both sides of the longest exact fraction.
    for (int precision : {0, 3, 17, 400, 1074, 1100, 1200, 5000}) {
      ASSERT_EQ(fixedText(value, precision), referencePrintf(value, precision)) << bits << " " << precision;
    }
  }
}

TEST(NumberText, FixedTextIsCutAtTheBufferSize) {
  EXPECT_EQ(fixedText(1.0 / 3, 600).size(), kMaxNumberChars);
  // 1e308 has 309 digits and must come out whole. With 200 decimals it would need 309 + 1 + 200 =
  // 510 characters and must fill the limit, so the two checks together hold kMaxNumberChars
  // between 309 and 510.
  EXPECT_EQ(fixedText(1e308, 0).size(), 309u);
  EXPECT_EQ(fixedText(1e308, 200).size(), kMaxNumberChars);
}

TEST(NumberText, ScanIntegers) {
  // Reading is decimal and stops at the first character that doesn't fit, so 0x10 gives the 0
  // before the x. A sign without a digit right after it gives 0.
  struct Case {
    std::u16string text;
    int32_t expected;
  } cases[] = {
      {u"42", 42},     {u" \t-42x", -42}, {u"+7", 7}, {u"007", 7},  {u"-", 0},         {u"+-1", 0},
      {u"abc", 0},     {u"", 0},          {u"1 2", 1}, {u"0x10", 0}, {u"\u00a012", 12},  // no-break space is white space
      {u"\u0661", 0},  // only ASCII digits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scanInt(c.text), c.expected) << narrow(c.text);
    EXPECT_EQ(scanLong(c.text), c.expected) << narrow(c.text);
    EXPECT_EQ(scanShort(c.text), int16_t(c.expected)) << narrow(c.text);
  }
}

TEST(NumberText, ScanIntegersClampOutOfRangeValues) {
  // No reference here: the C standard leaves scanf undefined when the number does not fit the
  // target type, so the clamped results are written out.
  EXPECT_EQ(scanShort(u"40000"), 32767);
  EXPECT_EQ(scanShort(u"-40000"), -32768);
  EXPECT_EQ(scanShort(u"-32768"), -32768);
  EXPECT_EQ(scanInt(u"2147483648"), 2147483647);
  // The smallest int has to be written as a subtraction, because the literal 2147483648 does not
  // fit an int.
  EXPECT_EQ(scanInt(u"-2147483648"), -2147483647 - 1);
  EXPECT_EQ(scanLong(u"-99999999999999999999999"), -2147483647 - 1);
}

TEST(NumberText, ScanIntegersMatchTheCLibraryInRange) {
  std::mt19937 random(7);
  for (int i = 0; i < 5000; ++i) {
    const int32_t value = int32_t(random());
    // The blanks in front must be skipped and the z must end the number without spoiling it.
    const std::u16string text = u"  " + integerText(value) + u"z";
    ASSERT_EQ(scanInt(text), referenceScan<int>(text, L"%d")) << narrow(text);
    // The conversion to int16_t brings the value into the range of short, where the reference is
    // defined.
    const std::u16string shortText = integerText(int16_t(value));
    ASSERT_EQ(scanShort(shortText), referenceScan<short>(shortText, L"%hd")) << narrow(shortText);
  }
}

// Texts built from the characters that matter to a number reader.
std::u16string randomNumberText(std::mt19937& random) {
  // The digits appear four times so that many of the random texts hold a readable number, while
  // signs, points, exponents and the letters of inf, nan and hex still turn up often.
  static constexpr char16_t kAlphabet[] = u"0123456789012345678901234567890123456789..eE+-xXpPaAfFiInNtTyY( ) ";
  const size_t length = random() % 14;
  std::u16string text;
  // std::size counts the closing null, which must not be drawn: it would end the text early for
  // the C library, which reads up to the first null.
  for (size_t i = 0; i < length; ++i) text.push_back(kAlphabet[random() % (std::size(kAlphabet) - 1)]);
  return text;
}

TEST(NumberText, ScanFloatingPointMatchesTheCLibrary) {
  // For half-finished forms such as 1e or 0x the expected value isn't spelled out; whatever the C
  // library makes of them is what the engine has to give.
  const std::u16string fixed[] = {
      u"12.5",   u"  -1234.50", u".05",         u"1.",         u"1e5",      u"1e",          u"1e+",
      u"1.5e-3", u"0x1.8p3",    u"0x",          u"0x.",        u"0xg",      u"-0x1p-2",     u"0x1p",
      u"inf",    u"-INFINITY",  u"infi",        u"infx",       u"nan",      u"-nan",        u"nan(12)",
      u".",      u"-",          u"+-1",         u"e5",         u"1e400",    u"-1e400",      u"1e-400",
      u"4.9e-324", u"2e-324",   u"1e-46",       u"3.4028236e38", u"0x1p99999", u"0x1p-99999", u"-0",
      u"1.5.3",  u"00012.5e-1x", u"0.000000000000000000000000000001e-300", u"1e99999999999999999999",
      u"123456789012345678901234567890", u"0.1000000000000000055511151231257827",
  };
  // A failed ASSERT leaves only this lambda, so the loops below go on and report every text that
  // differs.
  auto check = [](const std::u16string& text) {
    ASSERT_TRUE(sameNumber(scanDouble(text), referenceScan<double>(text, L"%lf"))) << narrow(text);
    ASSERT_TRUE(sameNumber(scanFloat(text), referenceScan<float>(text, L"%f"))) << narrow(text);
  };
  for (const std::u16string& text : fixed) check(text);
  std::mt19937 random(11);
  for (int i = 0; i < 50000; ++i) check(randomNumberText(random));
}

TEST(NumberText, ScanFloatRoundsOnceToFloat) {
  // 1 + 2^-24 is halfway between two floats. A hair above it must round up;
  // read through double first, the hair would be lost and the tie go down.
  EXPECT_EQ(scanFloat(u"1.000000059604644775390625000000001"), 1.00000011920928955078125f);
  // The exact tie goes to the float with the even last bit, which is 1.0.
  EXPECT_EQ(scanFloat(u"1.000000059604644775390625"), 1.0f);
}

}  // namespace
}  // namespace kvx::fmtengine
