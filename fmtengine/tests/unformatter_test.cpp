/*
 * Checks the way back from formatted text to the raw characters, the mapping from an input index
 * to a position in the text, and the test of a single typed character. The worked examples go
 * through PicFmtEngine, where SetFormatInfo has to precede the Unformat calls. The other tests
 * mostly parse a mask with parsedModel() and pass the model to free functions, with the symbols as
 * a separate argument where needed, so a model can meet symbols it was not parsed with. Some cases
 * run formatPicture() first to show that the text being read back is what the formatter writes.
 */
#include "kvx/fmtengine/unformatter.h"

#include <gtest/gtest.h>

#include "kvx/fmtengine/formatter.h"
#include "kvx/fmtengine/pic_fmt_engine.h"
#include "model_fixture.h"
#include "worked_examples.h"

namespace kvx::fmtengine {
namespace {

using test::parsedModel;
using test::withCurrency;

// Keeps the low byte of each character, which is enough for the trace messages it serves.
std::string narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

using test::Typed;
using test::UnformatCase;

TEST(Unformatter, WorkedExamples) {
  const std::vector<UnformatCase>& cases = test::kWorkedUnformatExamples;
  for (const UnformatCase& c : cases) {
    SCOPED_TRACE(narrow(c.mask) + " '" + narrow(c.formatted) + "'");
    // A new engine for each case, so no mask or symbol carries over from the one before.
    PicFmtEngine engine;
    ASSERT_EQ(engine.SetFormatInfo(c.mask, int32_t(c.flags)), kResultOk);
    std::u16string text;
    EXPECT_EQ(engine.UnformatString(c.formatted, text), kResultOk);
    EXPECT_EQ(text, c.unformatted);
    // The text result is checked for every case; this adds the numeric call that the case names,
    // if it names one.
    switch (c.typed) {
      case Typed::Short: {
        // Starts at 99 so that a call which reports success without writing a value is noticed.
        int16_t value = 99;
        EXPECT_EQ(engine.UnformatShort(c.formatted, value), kResultOk);
        EXPECT_EQ(value, c.number);
        break;
      }
      case Typed::Float: {
        float value = 99;
        EXPECT_EQ(engine.UnformatFloat(c.formatted, value), kResultOk);
        // The expected number is converted to float too, because a fraction that float cannot hold
        // exactly would otherwise differ from its double form.
        EXPECT_EQ(value, float(c.number));
        break;
      }
      case Typed::Double: {
        double value = 99;
        EXPECT_EQ(engine.UnformatDouble(c.formatted, value), kResultOk);
        EXPECT_EQ(value, c.number);
        break;
      }
      case Typed::None:
        break;
    }
  }
}

// Mask and text are walked side by side. In X^XX the middle X is an escaped literal, so "abc"
// gives 'a' and 'c'. With right entry "cd" fills the last two positions of X-XX, and the first X,
// left without text, gives a blank.
TEST(Unformatter, AlphaMasksTakeCharactersByPosition) {
  struct Case {
    std::u16string mask;
    uint32_t flags;
    std::u16string formatted, expected;
  } cases[] = {
      // Blanks stay, and positions past the text read as blanks.
      {u"X(3)-X(4)", FM_FLAG_MINUS_SIGN_ALIAS, u"ab -    ", u"ab     "},
      {u"X(3)-X(4)", FM_FLAG_MINUS_SIGN_ALIAS, u"ab", u"ab     "},
      // Escaped positions give nothing.
      {u"X^XX", 0, u"abc", u"ac"},
      // Right entry walks from the end of the text.
      {u"X-XX", FM_FLAG_RIGHT_ENTRY | FM_FLAG_MINUS_SIGN_ALIAS, u"b-cd", u"bcd"},
      {u"X-XX", FM_FLAG_RIGHT_ENTRY | FM_FLAG_MINUS_SIGN_ALIAS, u"cd", u" cd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.mask) + " '" + narrow(c.formatted) + "'");
    EXPECT_EQ(unformatPicture(parsedModel(c.mask, c.flags), {}, c.formatted), c.expected);
  }
}

// Left entry pairs the first character with the first mask position and does not look for the
// decimal point. For "12.50" under ZZZ9.99 the pairs are 1-Z, 2-Z, '.'-Z, 5-9 and 0-V. The point
// and the 0 are dropped, and the last two 9 positions have no text and give blanks, hence "125  ".
TEST(Unformatter, NumericLeftEntryDependsOnAlignment) {
  const MaskModel model = parsedModel(u"9999.99", FM_FLAG_LEFT_ENTRY);
  EXPECT_EQ(unformatPicture(model, {}, u"0012.50"), u"001250");
  // The same text with its leading blanks trimmed away shifts every position.
  const MaskModel trimmed = parsedModel(u"ZZZ9.99", FM_FLAG_LEFT_ENTRY);
  EXPECT_EQ(unformatPicture(trimmed, {}, u"  12.50"), u"1250");
  // Z takes only digits, 9 anything: '.' is dropped, '0' stands under V.
  EXPECT_EQ(unformatPicture(trimmed, {}, u"12.50"), u"125  ");
}

TEST(Unformatter, NumericLeftEntrySkipsTheCurrencyText) {
  const SymbolSettings euro = withCurrency(u"EUR");
  // The C at the front of the mask stands for all three characters of "EUR", so the blank after
  // them meets the first Z.
  const MaskModel model = parsedModel(u"$ZZ9.99", FM_FLAG_LEFT_ENTRY, euro);
  EXPECT_EQ(formatPicture(model, euro, u"12.5").text, u"EUR 12.50");
  EXPECT_EQ(unformatPicture(model, euro, u"EUR 12.50"), u"1250");
}

TEST(Unformatter, NumericRightEntryFindsTheCurrencyByContent) {
  // The currency text ends in a digit on purpose: if it is not recognised as currency, an extra 1
  // appears in the result.
  const SymbolSettings euro = withCurrency(u"E1");
  const MaskModel padded = parsedModel(u"$ZZ9", 0, euro);
  EXPECT_EQ(formatPicture(padded, euro, u"12").text, u" E112");
  EXPECT_EQ(unformatPicture(padded, euro, u" E112"), u"12");
  // A currency text at the very first character is not recognised: its
  // characters are read one by one, and its digit counts.
  const MaskModel trimmed = parsedModel(u"$ZZ9", FM_FLAG_TRIM, euro);
  EXPECT_EQ(formatPicture(trimmed, euro, u"12").text, u"E112");
  EXPECT_EQ(unformatPicture(trimmed, euro, u"E112"), u"112");
}

TEST(Unformatter, NumericRightEntryKeepsSignsAndDigitsOnly) {
  // Reading goes from the right. In the short text "1.5" the 5 and the '.' fall on the two last 9
  // positions, the 1 falls on V and is dropped, and the 9 before it finds no text and gives a
  // blank: " .5".
  const MaskModel model = parsedModel(u"SZZ,ZZ9.99", 0);
  // 9 positions take whatever stands there; Z, T and S only digits and signs.
  EXPECT_EQ(unformatPicture(model, {}, u"  +1,2x4.5y"), u"+1245y");
  EXPECT_EQ(unformatPicture(model, {}, u"1.5"), u" .5");
}

TEST(Unformatter, EmptyCurrencyTextDoesNotSwallowDigits) {
  // Only loaded state can have an empty currency. An empty text would
  // "match" at every position and hold the reader in place.
  const SymbolSettings none = withCurrency(u"");
  const MaskModel model = parsedModel(u"ZZ9", 0, none);
  EXPECT_EQ(unformatPicture(model, none, u"123"), u"123");
}

// Without a mask nothing is filtered, so blanks, letters and a currency sign come back as they
// went in.
TEST(Unformatter, NoMaskReturnsTheTextUnchanged) {
  EXPECT_EQ(unformatPicture(parsedModel(u"", kInitialPicFlags), {}, u" a$1 "), u" a$1 ");
}

// The point goes in front of the last `decimals` characters, after zeros have filled the text up
// to that length: "5" with 2 becomes "05" and then ".05". Characters are counted whatever they
// are, so a minus takes up a place, and with 0 decimals no point is written.
TEST(Unformatter, DecimalPointText) {
  struct Case {
    std::u16string text;
    int32_t decimals;
    std::u16string expected;
  } cases[] = {
      {u"12345", 2, u"123.45"}, {u"45", 2, u".45"},   {u"5", 2, u".05"},
      {u"", 2, u".00"},         {u"123", 0, u"123"}, {u"-5", 3, u".0-5"},
  };
  for (const Case& c : cases) EXPECT_EQ(decimalPointText(c.text, c.decimals), c.expected) << narrow(c.text);
}

TEST(IndexPosition, CurrencyMask) {
  const MaskModel dollar = parsedModel(u"$ZZ,ZZ9.99", 0);
  // The mask is held as CZZTZZ9V99. Its seven input positions skip C, T and V, which accounts for
  // the gaps at 0, 3 and 7. Index 7 is one past the last input position and gives the total
  // length, 10.
  const int16_t expected[] = {1, 2, 4, 5, 6, 8, 9, 10};
  for (int16_t i = 0; i < 8; ++i) EXPECT_EQ(indexPosition(dollar, {}, i), expected[i]) << i;
  EXPECT_EQ(indexPosition(dollar, {}, -1), 0);
  EXPECT_EQ(indexPosition(dollar, {}, 32767), 10);

  const SymbolSettings euro = withCurrency(u"EUR");
  const MaskModel euroModel = parsedModel(u"$ZZ,ZZ9.99", 0, euro);
  // "EUR" is two characters longer than "$", so each position moves up by 2, the total included.
  const int16_t expectedEuro[] = {3, 4, 6, 7, 8, 10, 11, 12};
  for (int16_t i = 0; i < 8; ++i) EXPECT_EQ(indexPosition(euroModel, euro, i), expectedEuro[i]) << i;
}

// Input positions are shifted by the width of the currency passed in, 3 for "EUR". An index past
// the last one returns the total stored when the mask was parsed with "$", which is still 10.
TEST(IndexPosition, UsesTheCurrentCurrencyButTheParsedTotal) {
  const MaskModel dollar = parsedModel(u"$ZZ,ZZ9.99", 0);
  const SymbolSettings euro = withCurrency(u"EUR");
  EXPECT_EQ(indexPosition(dollar, euro, 0), 3);
  EXPECT_EQ(indexPosition(dollar, euro, 7), 10);
}

TEST(IndexPosition, AlphaMasksCountCAsOneCharacter) {
  const SymbolSettings euro = withCurrency(u"EUR");
  const MaskModel model = parsedModel(u"XCX", 0, euro);
  EXPECT_EQ(indexPosition(model, euro, 0), 0);
  EXPECT_EQ(indexPosition(model, euro, 1), 2);
  EXPECT_EQ(indexPosition(model, euro, 2), 5);  // TotalChars counts the currency regardless
}

// The escaped '-' at position 9 is a literal, so index 6 goes to 10. Ten digits use the indexes 0
// to 9, and index 10 gives the total of 14.
TEST(IndexPosition, MarkedPositionsAreNotInputPositions) {
  const MaskModel model = parsedModel(u"(999) 999^-9999", 0);
  EXPECT_EQ(indexPosition(model, {}, 0), 1);
  EXPECT_EQ(indexPosition(model, {}, 3), 6);
  EXPECT_EQ(indexPosition(model, {}, 6), 10);
  EXPECT_EQ(indexPosition(model, {}, 9), 13);
  EXPECT_EQ(indexPosition(model, {}, 10), 14);
}

struct ValidateCase {
  std::u16string mask;
  uint32_t flags;
  int16_t index;
  char16_t character;
  bool valid;
};

// Here the index picks the mask character to judge against. An index past the last input position
// refuses even a digit, while a negative one falls back to the first mask character. A literal or
// currency sign in front is stepped over, so index 0 of "$99" is the first 9.
TEST(ValidateChar, ByPositionInLeftEntryMasks) {
  const std::vector<ValidateCase> cases = {
      {u"X9Z", 0, 0, u'a', true},     {u"X9Z", 0, 0, u'5', true},      {u"X9Z", 0, 0, u'!', true},
      {u"X9Z", 0, 0, u' ', true},     {u"X9Z", 0, 0, u'\x01', false},  {u"X9Z", 0, 0, u'\u00e9', true},
      {u"X9Z", 0, 1, u'5', true},     {u"X9Z", 0, 1, u'a', false},     {u"X9Z", 0, 1, u'\u0661', false},
      {u"X9Z", 0, 2, u'a', true},  // Z is X in alpha masks
      {u"X9Z", 0, 3, u'a', false},    {u"X9Z", 0, 3, u'5', false},     {u"X9Z", 0, 32767, u'5', false},
      {u"X9Z", 0, -1, u'a', true},  // negative: the mask's first character
      {u"9999.99", FM_FLAG_LEFT_ENTRY, 4, u'5', true},
      {u"9999.99", FM_FLAG_LEFT_ENTRY, 4, u'.', false},
      {u"ZZ9", FM_FLAG_LEFT_ENTRY, 0, u'a', false},  // Z is 9 in numeric masks
      {u"ZZ9", FM_FLAG_LEFT_ENTRY, 0, u'7', true},
      {u"(999)", FM_FLAG_LEFT_ENTRY, -5, u'5', false},  // judged against '('
      {u"$99", FM_FLAG_LEFT_ENTRY, 0, u'5', true},      // no currency extra
      {u"^99", FM_FLAG_LEFT_ENTRY, 0, u'5', true},
  };
  for (const ValidateCase& c : cases) {
    EXPECT_EQ(isValidChar(parsedModel(c.mask, c.flags), c.character, c.index), c.valid)
        << narrow(c.mask) << " index " << c.index << " char " << int(c.character);
  }
}

// In these modes the index has no influence, as 0, 100 and -100 show for ZZ9. The type alone
// decides: numeric masks take digits but not a minus, and alpha masks take letters, digits, points
// and blanks but neither a control character nor a lone combining accent.
TEST(ValidateChar, ByTypeInOtherModes) {
  const std::vector<ValidateCase> cases = {
      {u"ZZ9", 0, 0, u'5', true},       {u"ZZ9", 0, 100, u'5', true},    {u"ZZ9", 0, -100, u'5', true},
      {u"ZZ9", 0, 0, u'a', false},      {u"ZZ9", 0, 0, u'-', false},
      {u"XXX", 0x21, 7, u'a', true},    {u"XXX", 0x21, 0, u'5', true},   {u"XXX", 0x21, 0, u'.', true},
      {u"XXX", 0x21, 0, u' ', true},    {u"XXX", 0x21, 0, u'\a', false}, {u"XXX", 0x21, 0, u'\u0301', false},
      {u"XXX", 0x41, 0, u'a', true},  // centered alpha
      // No mask: neither alpha nor left entry, so digits only.
      {u"", 0, 0, u'5', true},          {u"", 0, 0, u'a', false},
  };
  for (const ValidateCase& c : cases) {
    EXPECT_EQ(isValidChar(parsedModel(c.mask, c.flags), c.character, c.index), c.valid)
        << narrow(c.mask) << " index " << c.index << " char " << int(c.character);
  }
}

}  // namespace
}  // namespace kvx::fmtengine
