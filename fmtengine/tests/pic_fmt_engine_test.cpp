/*
 * Exercises the picture-format engine directly in C++, without the COM object around it. The
 * engine tests build their own PicFmtEngine, so no symbol, mask or error level carries over from
 * one test to the next. In most of them SetFormatInfo parses a mask first, and later calls format,
 * unformat or validate text against the resulting model. Outcomes show in up to four places: the
 * returned code, the output argument, the parsed model, and the record of the last call, which
 * recordOf reads. Output variables often start with a value the call should not produce, so an
 * output left unwritten shows up.
 */
#include "kvx/fmtengine/pic_fmt_engine.h"

#include <gtest/gtest.h>

#include <functional>

namespace kvx::fmtengine {
namespace {

struct Record {
  int32_t error;
  int32_t id;
};

// Taking the engine as const and reading through the two record getters leaves the record as it
// was, so a test may call this several times in a row and see the same pair.
Record recordOf(const PicFmtEngine& engine) {
  Record r{};
  engine.get_LastError(r.error);
  engine.get_LastErrorID(r.id);
  return r;
}

// EXPECT rather than ASSERT lets the caller go on to compare the text even when the code is wrong,
// so a failure shows both.
std::u16string formatDouble(PicFmtEngine& engine, double value) {
  std::u16string out;
  EXPECT_EQ(engine.FormatDouble(value, out), kResultOk);
  return out;
}

TEST(PicFmtEngine, StartsEmptyWithAlphaLeftEntryFlags) {
  PicFmtEngine engine;
  const MaskModel& m = engine.model();
  EXPECT_EQ(m.RawPicMask, u"");
  EXPECT_EQ(m.PicMask, u"");
  EXPECT_EQ(m.PicFlags, 0x11u);
  EXPECT_EQ(m.FormatType, 0);
  EXPECT_EQ(m.FormatMode, 0);
  EXPECT_EQ(m.TotalChars, 0);
  // Starts at -1 so that a getter that wrote nothing could not pass for one returning
  // FM_ERROR_HIGH.
  int32_t level = -1;
  engine.get_ErrorLevel(level);
  EXPECT_EQ(level, FM_ERROR_HIGH);
  EXPECT_EQ(recordOf(engine).error, 0);
  EXPECT_EQ(recordOf(engine).id, FM_NO_METHOD_ERROR);
  std::u16string text;
  engine.get_DecimalCharacter(text);
  EXPECT_EQ(text, u".");
  engine.get_SeparatorCharacter(text);
  EXPECT_EQ(text, u",");
  engine.get_CurrencyString(text);
  EXPECT_EQ(text, u"$");
  engine.get_OverflowCharacter(text);
  EXPECT_EQ(text, u"?");
  engine.get_MaskEscapeCharacter(text);
  EXPECT_EQ(text, u"^");
}

TEST(PicFmtEngine, EveryMemberRecordsItsTag) {
  std::u16string text;
  int16_t s16 = 0;
  int32_t s32 = 0;
  float f = 0;
  double d = 0;
  // Pairs a tag with a call that succeeds under the mask $ZZ9.99. The lambdas share the output
  // variables by reference, and those values are not checked: only the return code and the record
  // matter here. The error level and record accessors are absent because they leave the record
  // alone. A new recording member needs a row of its own.
  const std::pair<FM_METHOD_TAG, std::function<int32_t(PicFmtEngine&)>> members[] = {
      {FM_SETFORMATINFO, [&](PicFmtEngine& e) { return e.SetFormatInfo(u"$ZZ9.99", 0); }},
      {FM_GETRAWPICMASK, [&](PicFmtEngine& e) { return e.get_RawPicMask(text); }},
      {FM_GETPICMASK, [&](PicFmtEngine& e) { return e.get_PicMask(text); }},
      {FM_PUTPICMASK, [&](PicFmtEngine& e) { return e.put_PicMask(u"ZZ9.99"); }},
      {FM_GETPICFLAGS, [&](PicFmtEngine& e) { return e.get_PicFlags(s32); }},
      {FM_PUTPICFLAGS, [&](PicFmtEngine& e) { return e.put_PicFlags(0); }},
      {FM_GETFORMATTYPE, [&](PicFmtEngine& e) { return e.get_FormatType(s16); }},
      {FM_GETFORMATMODE, [&](PicFmtEngine& e) { return e.get_FormatMode(s16); }},
      {FM_GETTOTALCHARS, [&](PicFmtEngine& e) { return e.GetTotalChars(s16); }},
      {FM_GETMAXCHARS, [&](PicFmtEngine& e) { return e.GetMaxChars(s16); }},
      {FM_GETMINCHARS, [&](PicFmtEngine& e) { return e.GetMinChars(s16); }},
      {FM_GETTRUNCATE, [&](PicFmtEngine& e) { return e.get_Truncate(s32); }},
      {FM_GETTRIM, [&](PicFmtEngine& e) { return e.get_Trim(s32); }},
      {FM_GETSIGNED, [&](PicFmtEngine& e) { return e.get_Signed(s32); }},
      {FM_GETNOPLUSSIGN, [&](PicFmtEngine& e) { return e.get_NoPlusSign(s32); }},
      {FM_GETDECIMALCHARS, [&](PicFmtEngine& e) { return e.get_DecimalChars(s16); }},
      {FM_GETTDECIMALCHARACTER, [&](PicFmtEngine& e) { return e.get_DecimalCharacter(text); }},
      {FM_PUTDECIMALCHARACTER, [&](PicFmtEngine& e) { return e.put_DecimalCharacter(u"."); }},
      {FM_GETSEPARATORCHARACTER, [&](PicFmtEngine& e) { return e.get_SeparatorCharacter(text); }},
      {FM_PUTSEPARATORCHARACTER, [&](PicFmtEngine& e) { return e.put_SeparatorCharacter(u","); }},
      {FM_GETCURRENCYSTRING, [&](PicFmtEngine& e) { return e.get_CurrencyString(text); }},
      {FM_PUTCURRENCYSTRING, [&](PicFmtEngine& e) { return e.put_CurrencyString(u"$"); }},
      {FM_GETOVERFLOWCHARACTER, [&](PicFmtEngine& e) { return e.get_OverflowCharacter(text); }},
      {FM_PUTOVERFLOWCHARACTER, [&](PicFmtEngine& e) { return e.put_OverflowCharacter(u"?"); }},
      {FM_GETMASKESCAPECHARACTER, [&](PicFmtEngine& e) { return e.get_MaskEscapeCharacter(text); }},
      {FM_PUTMASKESCAPECHARACTER, [&](PicFmtEngine& e) { return e.put_MaskEscapeCharacter(u"^"); }},
      {FM_GETINDEXPOSITION, [&](PicFmtEngine& e) { return e.GetIndexPosition(0, s16); }},
      {FM_FORMATSHORT, [&](PicFmtEngine& e) { return e.FormatShort(1, text); }},
      {FM_FORMATINT, [&](PicFmtEngine& e) { return e.FormatInt(1, text); }},
      {FM_FORMATLONG, [&](PicFmtEngine& e) { return e.FormatLong(1, text); }},
      {FM_FORMATFLOAT, [&](PicFmtEngine& e) { return e.FormatFloat(1, text); }},
      {FM_FORMATDOUBLE, [&](PicFmtEngine& e) { return e.FormatDouble(1, text); }},
      {FM_FORMATSTRING, [&](PicFmtEngine& e) { return e.FormatString(u"1", text); }},
      {FM_FORMATVALUE, [&](PicFmtEngine& e) { return e.FormatValue(u"1", text); }},
      {FM_UNFORMATSHORT, [&](PicFmtEngine& e) { return e.UnformatShort(u"1", s16); }},
      {FM_UNFORMATINT, [&](PicFmtEngine& e) { return e.UnformatInt(u"1", s32); }},
      {FM_UNFORMATLONG, [&](PicFmtEngine& e) { return e.UnformatLong(u"1", s32); }},
      {FM_UNFORMATFLOAT, [&](PicFmtEngine& e) { return e.UnformatFloat(u"1", f); }},
      {FM_UNFORMATDOUBLE, [&](PicFmtEngine& e) { return e.UnformatDouble(u"1", d); }},
      {FM_UNFORMATSTRING, [&](PicFmtEngine& e) { return e.UnformatString(u"1", text); }},
      {FM_VALIDATECHAR, [&](PicFmtEngine& e) { return e.ValidateChar(u'1', 0); }},
  };
  for (const auto& [tag, call] : members) {
    // A fresh engine for each row keeps a put, such as the new mask or flags, from changing what
    // the following rows run against.
    PicFmtEngine engine;
    engine.SetFormatInfo(u"$ZZ9.99", 0);
    // Leave a different record behind, so each member must write its own.
    engine.ValidateChar(u'a', 0);
    // Must stop here on failure: if the setup call did not leave kResultFalse behind, finding
    // kResultOk below would not prove that the member wrote its record.
    ASSERT_EQ(recordOf(engine).error, kResultFalse);
    EXPECT_EQ(call(engine), kResultOk) << tag;
    EXPECT_EQ(recordOf(engine).error, kResultOk) << tag;
    // For the FM_VALIDATECHAR row the setup call has already left this same id, so there only the
    // change of error from kResultFalse to kResultOk shows that a new record was written.
    EXPECT_EQ(recordOf(engine).id, tag);
  }
}

// The level decides only what the caller gets back. At the initial high level the rejected
// character returns kResultFalse; at low level the same call returns kResultOk, while the record
// still holds kResultFalse and the member's id.
TEST(PicFmtEngine, ValidateCharOutcomeFollowsTheErrorLevel) {
  PicFmtEngine engine;
  engine.SetFormatInfo(u"999", 0);
  EXPECT_EQ(engine.ValidateChar(u'a', 0), kResultFalse);
  EXPECT_EQ(recordOf(engine).error, kResultFalse);

  engine.put_ErrorLevel(FM_ERROR_LOW);
  EXPECT_EQ(engine.ValidateChar(u'a', 0), kResultOk);
  EXPECT_EQ(recordOf(engine).error, kResultFalse);
  EXPECT_EQ(recordOf(engine).id, FM_VALIDATECHAR);

  // Any level but exactly 1 behaves as low, and reads back unchanged.
  engine.put_ErrorLevel(5);
  EXPECT_EQ(engine.ValidateChar(u'a', 0), kResultOk);
  int32_t level = 0;
  engine.get_ErrorLevel(level);
  EXPECT_EQ(level, 5);
}

TEST(PicFmtEngine, ReadingTheRecordOrSettingTheLevelChangesNothing) {
  PicFmtEngine engine;
  engine.SetFormatInfo(u"999", 0);
  engine.ValidateChar(u'a', 0);
  engine.put_ErrorLevel(FM_ERROR_LOW);
  int32_t level;
  engine.get_ErrorLevel(level);
  // An extra read whose result is dropped. If reading recorded itself, the checks below would find
  // that read's outcome instead of the rejected character's.
  recordOf(engine);
  EXPECT_EQ(recordOf(engine).error, kResultFalse);
  EXPECT_EQ(recordOf(engine).id, FM_VALIDATECHAR);
}

TEST(PicFmtEngine, SymbolPutsIgnoreEmptyTextAndTakeTheFirstCharacter) {
  PicFmtEngine engine;
  std::u16string text;
  // One row per single-character symbol, with the value a new engine gives it. The rows work on
  // the same engine, which is fine because a row changes and reads back only its own symbol.
  struct Put {
    std::function<int32_t(std::u16string_view)> put;
    std::function<int32_t(std::u16string&)> get;
    std::u16string before;
  } puts[] = {
      {[&](auto t) { return engine.put_DecimalCharacter(t); }, [&](auto& t) { return engine.get_DecimalCharacter(t); }, u"."},
      {[&](auto t) { return engine.put_SeparatorCharacter(t); }, [&](auto& t) { return engine.get_SeparatorCharacter(t); }, u","},
      {[&](auto t) { return engine.put_OverflowCharacter(t); }, [&](auto& t) { return engine.get_OverflowCharacter(t); }, u"?"},
      {[&](auto t) { return engine.put_MaskEscapeCharacter(t); }, [&](auto& t) { return engine.get_MaskEscapeCharacter(t); }, u"^"},
  };
  for (Put& p : puts) {
    EXPECT_EQ(p.put(u""), kResultOk);
    // The explicit length keeps the leading NUL and the two letters in the view. Without it the
    // text would end at the NUL and merely repeat the empty case above. Text that begins with NUL
    // is ignored just like empty text.
    EXPECT_EQ(p.put(std::u16string_view(u"\0ab", 3)), kResultOk);
    p.get(text);
    EXPECT_EQ(text, p.before);
    EXPECT_EQ(p.put(u"xyz"), kResultOk);
    p.get(text);
    EXPECT_EQ(text, u"x");
  }
  EXPECT_EQ(engine.put_CurrencyString(u""), kResultOk);
  engine.get_CurrencyString(text);
  EXPECT_EQ(text, u"$");
  // Unlike the other symbols, the currency string is kept whole, including its trailing blank.
  engine.put_CurrencyString(u"EUR ");
  engine.get_CurrencyString(text);
  EXPECT_EQ(text, u"EUR ");
}

TEST(PicFmtEngine, OnlyTheMaskFlagsAndEscapeParseAgain) {
  PicFmtEngine engine;
  engine.SetFormatInfo(u"$99", 0);
  engine.put_CurrencyString(u"EUR");
  // TotalChars is worked out during a parse, so it still counts the old currency string: 1 for $
  // plus 2 digits. Once put_PicMask parses again, EUR gives 3 + 2 = 5, and after the return to $
  // the flags put brings it back to 3.
  EXPECT_EQ(engine.model().TotalChars, 3);
  engine.put_DecimalCharacter(u",");
  EXPECT_EQ(engine.model().PicMask, u"C99");
  engine.put_PicMask(u"$99");
  EXPECT_EQ(engine.model().TotalChars, 5);
  engine.put_CurrencyString(u"$");
  engine.put_PicFlags(int32_t(FM_FLAG_TRIM));
  EXPECT_EQ(engine.model().TotalChars, 3);
  EXPECT_EQ(engine.model().Trim, 1);
  EXPECT_EQ(engine.model().RawPicMask, u"$99");
  // Parsing a new mask this way keeps the flags that were put before it.
  engine.put_PicMask(u"999");
  EXPECT_EQ(engine.model().PicFlags, FM_FLAG_TRIM);
}

TEST(PicFmtEngine, NewEscapeCharacterParsesTheRawMaskAgain) {
  PicFmtEngine engine;
  engine.SetFormatInfo(u"99^.99", 0);
  // With ^ as escape, the point after it is plain text, so the mask has no decimal places.
  EXPECT_EQ(engine.model().PicMask, u"99.99");
  EXPECT_EQ(engine.model().DecimalChars, 0);
  engine.put_MaskEscapeCharacter(u"!");
  // Now ^ is an ordinary character that stays in the mask, and the point becomes the decimal
  // position V with two digits after it. This works only because the raw mask is kept: the parsed
  // 99.99 no longer shows where the escape stood.
  EXPECT_EQ(engine.model().PicMask, u"99^V99");
  EXPECT_EQ(engine.model().DecimalChars, 2);
  // Six blanks, one for each character of 99^V99.
  EXPECT_EQ(engine.model().LiteralMap, u"      ");
}

TEST(PicFmtEngine, NumbersArePrintedBeforeFormatting) {
  PicFmtEngine engine;
  // No mask: the converted text itself, with DecimalChars 0 digits.
  EXPECT_EQ(formatDouble(engine, 1.5), u"2");
  std::u16string text;
  engine.FormatShort(-5, text);
  EXPECT_EQ(text, u"-5");
  // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the smallest value
  // cannot be spelled as a negated literal.
  engine.FormatLong(-2147483647 - 1, text);
  EXPECT_EQ(text, u"-2147483648");

  engine.SetFormatInfo(u"$ZZ,ZZ9.99", 0);
  // The result has the mask's ten characters: the currency sign moves right to stand before the
  // first digit, and blanks fill the rest. 123456 needs six integer digits where the mask has
  // five, so the whole field turns into overflow characters.
  EXPECT_EQ(formatDouble(engine, 1234.5), u" $1,234.50");
  EXPECT_EQ(formatDouble(engine, 0.005), u"     $0.01");  // 0.005 is stored just above
  EXPECT_EQ(formatDouble(engine, 123456), u"??????????");
  // A float is widened first: 1234.565f is 1234.56494..., which rounds down.
  engine.FormatFloat(1234.565f, text);
  EXPECT_EQ(text, u" $1,234.56");
  EXPECT_EQ(formatDouble(engine, 1234.565), u" $1,234.57");
  // Integers have no decimal point, so their digits fill from the right.
  engine.FormatInt(12, text);
  EXPECT_EQ(text, u"     $0.12");
}

TEST(PicFmtEngine, FloatingPointTextUsesTheDecimalCharacter) {
  PicFmtEngine engine;
  engine.SetFormatInfo(u"$ZZ,ZZ9.99", 0);
  // Swapping the two symbols after the parse is enough for formatting and unformatting to use
  // them; the mask keeps its own point and comma and is not set again.
  engine.put_DecimalCharacter(u",");
  engine.put_SeparatorCharacter(u".");
  EXPECT_EQ(formatDouble(engine, 1234.5), u" $1.234,50");
  std::u16string text;
  // The mask has no S, so the minus sign does not appear in the result.
  engine.FormatFloat(-0.25f, text);
  EXPECT_EQ(text, u"     $0,25");
  // A text value is taken as it stands: its '.' is no decimal point now.
  engine.FormatString(u"1234,5", text);
  EXPECT_EQ(text, u" $1.234,50");
  // And the result reads back.
  double value = 0;
  engine.UnformatDouble(u" $1.234,50", value);
  EXPECT_EQ(value, 1234.5);
}

// Text shorter than the mask is lined up with its right end. Under ZZ.ZZ a lone 5 lands in the
// last decimal place and reads as 0.05, with or without blanks before it, while the full-length
// 12.50 reads as 12.5.
TEST(PicFmtEngine, ShortUnformattedTextIsTheFraction) {
  PicFmtEngine engine;
  engine.SetFormatInfo(u"ZZ.ZZ", 0);
  double d = -1;
  float f = -1;
  EXPECT_EQ(engine.UnformatDouble(u"5", d), kResultOk);
  EXPECT_EQ(d, 0.05);
  EXPECT_EQ(engine.UnformatFloat(u"   5", f), kResultOk);
  EXPECT_EQ(f, 0.05f);
  EXPECT_EQ(engine.UnformatDouble(u"12.50", d), kResultOk);
  EXPECT_EQ(d, 12.5);
}

TEST(PicFmtEngine, NumberUnformatNeedsANumericMask) {
  PicFmtEngine engine;
  engine.SetFormatInfo(u"XXX", 0);
  // Starts at 99 to show that the call writes 0 rather than leaving the output alone, even though
  // it reports success.
  int32_t value = 99;
  EXPECT_EQ(engine.UnformatLong(u"123", value), kResultOk);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(recordOf(engine).id, FM_UNFORMATLONG);
  std::u16string text;
  engine.UnformatString(u"123", text);
  EXPECT_EQ(text, u"123");

  // No mask: the numbers are 0 too, the text passes through.
  PicFmtEngine none;
  double d = 7;
  none.UnformatDouble(u"12.5", d);
  EXPECT_EQ(d, 0);
  none.UnformatString(u" 12.5 ", text);
  EXPECT_EQ(text, u" 12.5 ");
}

TEST(PicFmtEngine, UnformatReadsIntegersOfEachWidth) {
  PicFmtEngine engine;
  engine.SetFormatInfo(u"SZZ,ZZZ,ZZ9", 0);
  int16_t s = 0;
  int32_t i = 0, l = 0;
  engine.UnformatShort(u"   -12,345", s);
  engine.UnformatInt(u"-1,234,567", i);
  engine.UnformatLong(u"+1,234,567", l);
  EXPECT_EQ(s, -12345);
  EXPECT_EQ(i, -1234567);
  EXPECT_EQ(l, 1234567);
  // Out of range for 16 bits: clamped.
  engine.UnformatShort(u" 1,234,567", s);
  EXPECT_EQ(s, 32767);
}

TEST(PicFmtEngine, IndexPositionAndValidateThroughTheObject) {
  PicFmtEngine engine;
  engine.SetFormatInfo(u"$ZZ,ZZ9.99", 0);
  int16_t position = 0;
  // Indexes count the digit places from 0 and skip the currency sign, comma and point. In
  // $ZZ,ZZ9.99 these places are 1, 2, 4, 5, 6, 8 and 9, so index 6 is position 9.
  engine.GetIndexPosition(6, position);
  EXPECT_EQ(position, 9);
  engine.put_CurrencyString(u"EUR");
  engine.GetIndexPosition(0, position);
  // The longer currency string moves the first digit place to 3 at once, without a new parse.
  EXPECT_EQ(position, 3);
  EXPECT_EQ(engine.ValidateChar(u'7', 3), kResultOk);
  EXPECT_EQ(engine.ValidateChar(u'x', 3), kResultFalse);
}

TEST(PicFmtEngine, RestoredSymbolsTakeEffectAtTheNextParse) {
  PicFmtEngine engine;
  engine.SetFormatInfo(u"$99", 0);
  SymbolSettings loaded;
  loaded.CurrencyString = u"";
  loaded.DecimalCharacter = u'\0';
  // Restoring bypasses the rules of the puts: the empty currency string and the NUL decimal
  // character are taken as they are. It does not parse either, so TotalChars stays 3 until
  // SetFormatInfo runs again and counts 0 + 2.
  engine.restoreSymbols(loaded);
  EXPECT_EQ(engine.model().TotalChars, 3);
  engine.SetFormatInfo(engine.model().RawPicMask, int32_t(engine.model().PicFlags));
  EXPECT_EQ(engine.model().TotalChars, 2);
  std::u16string text;
  engine.get_DecimalCharacter(text);
  // Built by count, since a NUL literal converted to a string would come out empty rather than one
  // character long.
  EXPECT_EQ(text, std::u16string(1, u'\0'));
}

// The publisher is meant for failures that carry a description. A rejected character changes the
// return code and the record but has no such text, so the counter stays at 0.
TEST(PicFmtEngine, SuccessPublishesNothing) {
  PicFmtEngine engine;
  int published = 0;
  engine.setErrorPublisher([&](std::u16string_view) { ++published; });
  engine.SetFormatInfo(u"999", 0);
  engine.ValidateChar(u'a', 0);  // a failure without a description
  EXPECT_EQ(published, 0);
}

TEST(ErrorDescriptions, TableTexts) {
  EXPECT_EQ(errorDescription(kDescriptionNone), u"No Error");
  EXPECT_EQ(errorDescription(kDescriptionUnspecified), u"Unspecified Error");
  EXPECT_EQ(errorDescription(kDescriptionOutOfMemory), u"Out of Memory");
  // The system-message entry is not offered.
  EXPECT_EQ(errorDescription(-1), u"");
  // A code outside the table gives empty text instead of an error.
  EXPECT_EQ(errorDescription(3), u"");
}

}  // namespace
}  // namespace kvx::fmtengine
