#include "kvx/fmtengine/picture_parser.h"

#include <gtest/gtest.h>

#include "model_fixture.h"

namespace kvx::fmtengine {
namespace {

using test::parsedModel;
using test::withCurrency;

struct ParseCase {
  std::u16string mask;
  uint32_t flags;
  std::u16string currency;
  std::u16string picMask;
  std::u16string literalMap;
  int32_t type, mode, total, max, min, truncate, trim, isSigned, decimals;
};

void expectModel(const ParseCase& c, const MaskModel& m) {
  EXPECT_EQ(m.RawPicMask, c.mask);
  EXPECT_EQ(m.PicMask, c.picMask);
  EXPECT_EQ(m.LiteralMap, c.literalMap);
  EXPECT_EQ(m.PicFlags, c.flags);
  EXPECT_EQ(m.FormatType, c.type);
  EXPECT_EQ(m.FormatMode, c.mode);
  EXPECT_EQ(m.TotalChars, c.total);
  EXPECT_EQ(m.MaxChars, c.max);
  EXPECT_EQ(m.MinChars, c.min);
  EXPECT_EQ(m.Truncate, c.truncate);
  EXPECT_EQ(m.Trim, c.trim);
  EXPECT_EQ(m.Signed, c.isSigned);
  EXPECT_EQ(m.DecimalChars, c.decimals);
}

void runCases(const std::vector<ParseCase>& cases) {
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(std::string(c.mask.begin(), c.mask.end()) + " flags " + std::to_string(c.flags));
    expectModel(c, parsedModel(c.mask, c.flags, withCurrency(c.currency)));
  }
}

TEST(PictureParser, WorkedExamples) {
  runCases({
      {u"$ZZ,ZZ9.99", 0, u"$", u"CZZTZZ9V99", u"          ", 2, 2, 10, 7, 3, 0, 0, 0, 2},
      {u"ZZ,ZZ9.99-", 0, u"$", u"SZZTZZ9V99", u"          ", 2, 2, 10, 7, 3, 0, 0, 1, 2},
      {u"X(3)-X(2)", FM_FLAG_MINUS_SIGN_ALIAS, u"$", u"XXX-XX", u"      ", 1, 1, 6, 5, 5, 1, 0, 0, 0},
      {u"(999) 999^-9999", 0, u"$", u"(999) 999-9999", u"         X    ", 2, 2, 14, 10, 10, 0, 0, 0, 0},
      {u"(999) 999-9999", 0, u"$", u"S(999) 9999999", u"              ", 2, 2, 14, 10, 10, 0, 0, 1, 0},
      {u"ZZZ", 0, u"$", u"ZZZ", u"   ", 1, 1, 3, 3, 0, 1, 0, 0, 0},
      {u"$9$9", 0, u"$", u"C99", u"   ", 2, 2, 3, 2, 2, 0, 0, 0, 0},
      {u"AB.CD", 0, u"$", u"CABVD", u"     ", 2, 2, 5, 0, 0, 0, 0, 0, 0},
      {u"$", 0, u"EUR", u"C", u" ", 2, 2, 3, 0, 0, 0, 0, 0, 0},
  });
}

TEST(PictureParser, RepeatCounts) {
  runCases({
      // A count of 0 or none at all writes nothing, but the mask is still parsed.
      {u"X(0)", 0, u"$", u"", u"", 1, 1, 0, 0, 0, 1, 0, 0, 0},
      {u"X()", 0, u"$", u"", u"", 1, 1, 0, 0, 0, 1, 0, 0, 0},
      // The count is held in 16 bits: 65540 wraps to 4.
      {u"X(65540)", 0, u"$", u"XXXX", u"    ", 1, 1, 4, 4, 4, 1, 0, 0, 0},
      // Non-digits add 0: '1a2' counts 1, 10, 102... here '1a' is 10.
      {u"9(1a)", 0, u"$", u"9999999999", u"          ", 2, 2, 10, 10, 10, 0, 0, 0, 0},
      // A count without ')' ends at the end of the mask.
      {u"X(3", 0, u"$", u"XXX", u"   ", 1, 1, 3, 3, 3, 1, 0, 0, 0},
      // A ')' without '(' is a literal.
      {u"X)X", 0, u"$", u"X)X", u"   ", 1, 1, 3, 2, 2, 1, 0, 0, 0},
      {u"x(2)z", 0, u"$", u"XXZ", u"   ", 1, 1, 3, 3, 2, 1, 0, 0, 0},
      // With the parenthesis alias, parentheses are plain literals.
      {u"X(3)", FM_FLAG_PARENTHESIS_ALIAS, u"$", u"X(3)", u"    ", 1, 1, 4, 1, 1, 1, 0, 0, 0},
  });
}

TEST(PictureParser, Escapes) {
  runCases({
      // An escaped '(' is no repeat: the text stays as a literal.
      {u"^(3)", 0, u"$", u"(3)", u"   ", 1, 1, 3, 0, 0, 1, 0, 0, 0},
      // The escape marks only the first copy of a run.
      {u"^X(3)", 0, u"$", u"XXX", u"X  ", 1, 1, 3, 2, 2, 1, 0, 0, 0},
      // A trailing escape leaves a mark with no character behind it.
      {u"99^", 0, u"$", u"99", u"  X", 2, 2, 2, 2, 2, 0, 0, 0, 0},
      {u"^^", 0, u"$", u"^", u"X", 1, 1, 1, 0, 0, 1, 0, 0, 0},
      // The escape before '(' is dropped; the '(' then starts a run itself.
      {u"^((2)", 0, u"$", u"((", u"  ", 1, 1, 2, 0, 0, 1, 0, 0, 0},
      // Escaped symbols stay literal and count for nothing.
      {u"^9^.9", 0, u"$", u"9.9", u"XX ", 2, 2, 3, 1, 1, 0, 0, 0, 0},
      // The marks move with their characters when sign and currency move.
      {u"9^$9$", 0, u"$", u"C9$9", u"  X ", 2, 2, 4, 2, 2, 0, 0, 0, 0},
      {u"$99^", 0, u"EUR", u"C99", u"   X", 2, 2, 5, 2, 2, 0, 0, 0, 0},
  });
}

TEST(PictureParser, SymbolNormalisationAndAliases) {
  runCases({
      {u"xzcstv", FM_FLAG_ALPHA, u"$", u"XZCSTV", u"      ", 1, 1, 6, 2, 1, 1, 0, 0, 0},
      // In alpha masks nothing moves and the symbols stay where they are.
      {u"X$+-,.", 0, u"$", u"XCSSTV", u"      ", 1, 1, 6, 1, 1, 1, 0, 0, 0},
      {u"X$+-,.", FM_FLAG_DOLLAR_SIGN_ALIAS | FM_FLAG_PLUS_SIGN_ALIAS | FM_FLAG_MINUS_SIGN_ALIAS |
                      FM_FLAG_COMMA_ALIAS | FM_FLAG_PERIOD_ALIAS,
       u"$", u"X$+-,.", u"      ", 1, 1, 6, 1, 1, 1, 0, 0, 0},
      // '.' as a literal: numeric, with no decimal positions.
      {u"9.99", FM_FLAG_PERIOD_ALIAS, u"$", u"9.99", u"    ", 2, 2, 4, 3, 3, 0, 0, 0, 0},
      // Sign and currency move to the front in the order they first appeared.
      {u"ZZ9.99-", 0, u"$", u"SZZ9V99", u"       ", 2, 2, 7, 5, 3, 0, 0, 1, 2},
      {u"-9$9+", 0, u"$", u"SC99", u"    ", 2, 2, 4, 2, 2, 0, 0, 1, 0},
      {u"9$9-", 0, u"$", u"CS99", u"    ", 2, 2, 4, 2, 2, 0, 0, 1, 0},
  });
}

TEST(PictureParser, TypeAndModeDerivation) {
  runCases({
      // Z alone gives no numeric hint.
      {u"ZZ/ZZ", 0, u"$", u"ZZ/ZZ", u"     ", 1, 1, 5, 4, 0, 1, 0, 0, 0},
      {u"X9", 0, u"$", u"X9", u"  ", 1, 1, 2, 2, 2, 1, 0, 0, 0},
      {u"X9", FM_FLAG_NUMERIC, u"$", u"X9", u"  ", 2, 2, 2, 2, 2, 0, 0, 0, 0},
      {u"99", FM_FLAG_ALPHA | FM_FLAG_NUMERIC, u"$", u"99", u"  ", 1, 1, 2, 2, 2, 1, 0, 0, 0},
      {u"99", FM_FLAG_LEFT_ENTRY | FM_FLAG_RIGHT_ENTRY | FM_FLAG_CENTERED, u"$", u"99", u"  ", 2, 1, 2, 2, 2, 0, 0, 0, 0},
      {u"XX", FM_FLAG_RIGHT_ENTRY | FM_FLAG_CENTERED, u"$", u"XX", u"  ", 1, 2, 2, 2, 2, 1, 0, 0, 0},
      // Centered numeric masks trim by default; centered alpha ones do not.
      {u"99", FM_FLAG_CENTERED, u"$", u"99", u"  ", 2, 3, 2, 2, 2, 0, 1, 0, 0},
      {u"XX", FM_FLAG_CENTERED, u"$", u"XX", u"  ", 1, 3, 2, 2, 2, 1, 0, 0, 0},
      {u"99", FM_FLAG_CENTERED | FM_FLAG_NO_TRIM, u"$", u"99", u"  ", 2, 3, 2, 2, 2, 0, 0, 0, 0},
      {u"99", FM_FLAG_TRIM | FM_FLAG_NO_TRIM, u"$", u"99", u"  ", 2, 2, 2, 2, 2, 0, 1, 0, 0},
      {u"XX", FM_FLAG_NO_TRUNCATE, u"$", u"XX", u"  ", 1, 1, 2, 2, 2, 0, 0, 0, 0},
      {u"99", FM_FLAG_TRUNCATE | FM_FLAG_NO_TRUNCATE, u"$", u"99", u"  ", 2, 2, 2, 2, 2, 1, 0, 0, 0},
      // Sign, no-plus and decimals exist only for numeric masks.
      {u"S9V9", FM_FLAG_NO_PLUS_SIGN | FM_FLAG_ALPHA, u"$", u"S9V9", u"    ", 1, 1, 4, 2, 2, 1, 0, 0, 0},
      // Unknown bits are kept and change nothing.
      {u"99", 0x80000000u | 0x4, u"$", u"99", u"  ", 2, 2, 2, 2, 2, 0, 0, 0, 0},
  });
}

TEST(PictureParser, NoPlusSignOnlyForNumericMasks) {
  EXPECT_EQ(parsedModel(u"S99", FM_FLAG_NO_PLUS_SIGN).NoPlusSign, 1);
  EXPECT_EQ(parsedModel(u"XS99", FM_FLAG_NO_PLUS_SIGN).NoPlusSign, 0);
}

TEST(PictureParser, CurrencyLengthCountsWhereTheFirstCIsUnmarked) {
  // The type of the mask does not matter for the total...
  EXPECT_EQ(parsedModel(u"XC", 0, withCurrency(u"EUR")).TotalChars, 4);
  // ...but an escaped first C does.
  EXPECT_EQ(parsedModel(u"X^CC", 0, withCurrency(u"EUR")).TotalChars, 3);
  // An empty currency text (only loaded state can have one) shortens it.
  EXPECT_EQ(parsedModel(u"$99", 0, withCurrency(u"")).TotalChars, 2);
}

TEST(PictureParser, NewParseKeepsNothingOfThePreviousModel) {
  MaskModel model = parsedModel(u"$ZZ9.99-", 0);
  setFormat(model, u"", 0x123, {});
  const ParseCase empty{u"", 0x123, u"$", u"", u"", 0, 0, 0, 0, 0, 0, 0, 0, 0};
  expectModel(empty, model);
}

TEST(PictureParser, EscapeCharacterComesFromTheSymbols) {
  SymbolSettings symbols;
  symbols.MaskEscapeCharacter = u'!';
  const MaskModel model = parsedModel(u"^9!9", 0, symbols);
  EXPECT_EQ(model.PicMask, u"^99");
  EXPECT_EQ(model.LiteralMap, u"  X");
  EXPECT_EQ(model.MaxChars, 1);
}

}  // namespace
}  // namespace kvx::fmtengine
