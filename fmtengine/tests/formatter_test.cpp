#include "kvx/fmtengine/formatter.h"

#include <gtest/gtest.h>

#include "model_fixture.h"
#include "worked_examples.h"

namespace kvx::fmtengine {
namespace {

using test::parsedModel;

using test::FormatCase;

void runCases(const std::vector<FormatCase>& cases, const SymbolSettings& symbols = {}) {
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(std::string(c.mask.begin(), c.mask.end()) + " flags " + std::to_string(c.flags) + " value '" +
                 std::string(c.value.begin(), c.value.end()) + "'");
    const MaskModel model = parsedModel(c.mask, c.flags, symbols);
    EXPECT_EQ(formatPicture(model, symbols, c.value).text, c.expected);
  }
}

TEST(Formatter, WorkedExamples) { runCases(test::kWorkedFormatExamples); }

TEST(Formatter, EmptyValueGivesTheBlankFilledMask) {
  runCases({
      {u"Z9Z9", FM_FLAG_ALPHA, u"", u" 0 0"},
      {u"ZZ9.99", 0, u"", u"  0.00"},  // right entry: trimmed, then padded to TotalChars
      {u"ZZ9.99", FM_FLAG_LEFT_ENTRY, u"", u"  0.00"},
      {u"$Z9", 0, u"", u" $0"},
  });
}

TEST(Formatter, OverflowAndTruncation) {
  runCases({
      // TotalChars 0: the overflow fill is empty.
      {u"X(0)", FM_FLAG_NO_TRUNCATE, u"a", u""},
      // The fill is TotalChars long, currency text included.
      {u"$99", 0, u"123", u"???"},
      // Alpha masks cut after the last position, right entry before the first.
      {u"XXX", FM_FLAG_TRUNCATE, u"abcdef", u"abc"},
      {u"XXX", FM_FLAG_TRUNCATE | FM_FLAG_RIGHT_ENTRY, u"abcdef", u"def"},
      // Numeric left entry: too many integer digits.
      {u"99.99", FM_FLAG_LEFT_ENTRY, u"123.45", u"?????"},
      {u"99.99", FM_FLAG_LEFT_ENTRY | FM_FLAG_TRUNCATE, u"123.45", u"23.45"},
      // Numeric right entry: too many fraction digits are dropped, not rounded.
      {u"99.99", FM_FLAG_TRUNCATE, u"1.999", u"01.99"},
      // Exactly MaxChars digits fit.
      {u"ZZ9", 0, u"999", u"999"},
      {u"ZZ9", 0, u"1000", u"???"},
  });
}

TEST(Formatter, NumericPreparation) {
  runCases({
      // Trailing and leading blanks go before the mask is applied.
      {u"ZZ9", 0, u" 12 ", u" 12"},
      // A right-entry mask ending in literal blanks loses them.
      {u"999  ", 0, u"12", u"  012"},
      // Without a sign position the sign takes a digit position.
      {u"ZZ9", 0, u"-5", u"  5"},
      {u"999", 0, u"-5", u"005"},
      // '-' as a literal: the value's sign is lost; the literal always shows.
      {u"-ZZ9", FM_FLAG_MINUS_SIGN_ALIAS, u"-5", u"-  5"},
      {u"-ZZ9", FM_FLAG_MINUS_SIGN_ALIAS, u"5", u"-  5"},
      // The first sign anywhere in the text is the sign.
      {u"SZZ9", 0, u"12-", u" -12"},
      // Leading zeros go only when the mask has decimals.
      {u"ZZ9V9", 0, u"007.5", u"  7.5"},
      {u"ZZZ9", 0, u"0075", u"0075"},
      // Digits fill from the left when a left-entry mask has no point.
      {u"ZZ9", FM_FLAG_LEFT_ENTRY, u"5", u"5 0"},
  });
}

TEST(Formatter, Separators) {
  runCases({
      // A separator shows only between shown digits.
      {u"ZZ,ZZ9", 0, u"5", u"     5"},
      {u"ZZ,ZZ9", 0, u"12345", u"12,345"},
      {u"99,999", 0, u"5", u"00,005"},
      // A separator at the left edge is never shown.
      {u"T999", 0, u"123", u" 123"},
      // Left entry writes every separator, even between blanks.
      {u"ZZ,ZZ9", FM_FLAG_LEFT_ENTRY, u"5", u"5 ,  0"},
  });
}

TEST(Formatter, AlphaMasksPrintSymbolsAsLetters) {
  runCases({
      {u"X$+-,.cstv", 0, u"a", u"aCSSTVCSTV"},
      {u"X^$", 0, u"a", u"a$"},
  });
}

TEST(Formatter, CharacterRules) {
  runCases({
      // Under X: letters (any script), digits, punctuation and symbols,
      // white space; a control character becomes a blank.
      {u"XXXXXX", 0, u"\u00e9\u20ac5!\t\u0007", u"\u00e9\u20ac5!\t "},
      // Combining marks and other numbers are in no class.
      {u"XX", 0, u"\u0301\u00bd", u"  "},
      // Under numeric Z: digits and white space only.
      {u"ZZZ9", FM_FLAG_LEFT_ENTRY, u"1a\t2", u"1 \t2"},
      // Only '0'-'9' are digits: an Arabic-Indic digit shows as '0' under 9.
      {u"99", FM_FLAG_ALPHA, u"\u0661\u0032", u"02"},
  });
}

TEST(Formatter, SymbolSettingsAreReadAtFormatTime) {
  SymbolSettings symbols;
  symbols.DecimalCharacter = u',';
  symbols.SeparatorCharacter = u'.';
  symbols.CurrencyString = u"EUR ";
  symbols.OverflowCharacter = u'*';
  runCases(
      {
          // TotalChars was parsed with these symbols: 10 + 3.
          {u"$ZZ,ZZ9.99", 0, u"1234,5", u" EUR 1.234,50"},
          {u"$ZZ,ZZ9.99", 0, u"1,5", u"     EUR 1,50"},
          {u"$ZZ,ZZ9.99", 0, u"12345678", u"*************"},
          {u"$ZZ,ZZ9.99", FM_FLAG_LEFT_ENTRY, u"1,5", u"EUR   .  1,50"},
      },
      symbols);
}

TEST(Formatter, NoMaskPassesTheValueThrough) {
  const MaskModel none = parsedModel(u"", kInitialPicFlags);
  EXPECT_EQ(formatPicture(none, {}, u"  any text ").text, u"  any text ");
}

TEST(Formatter, ReportsTheOverflowFill) {
  const MaskModel model = parsedModel(u"$ZZ9", 0);
  EXPECT_TRUE(formatPicture(model, {}, u"1234").overflowed);
  EXPECT_FALSE(formatPicture(model, {}, u"123").overflowed);
}

TEST(Formatter, HandBuiltModelWithSeveralCurrencyPositions) {
  // The parser keeps one currency position, but the model is a plain struct.
  MaskModel model;
  model.PicMask = u"CCC9";
  model.LiteralMap = u"    ";
  model.FormatType = kNumericFormat;
  model.FormatMode = kRightEntry;
  model.TotalChars = 4;
  model.MaxChars = 1;
  EXPECT_EQ(formatPicture(model, test::withCurrency(u"EUR"), u"5").text, u"EUREUREUR5");
  model.TotalChars = 30;
  EXPECT_EQ(formatPicture(model, test::withCurrency(u"EUR"), u"5").text, std::u16string(20, u' ') + u"EUREUREUR5");
}

TEST(Formatter, TrimBlanksRemovesOnlyBlanks) {
  EXPECT_EQ(trimBlanks(u"  a b  "), u"a b");
  EXPECT_EQ(trimBlanks(u"\ta\t"), u"\ta\t");
  EXPECT_EQ(trimBlanks(u"   "), u"");
}

}  // namespace
}  // namespace kvx::fmtengine
