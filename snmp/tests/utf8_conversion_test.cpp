/*
 * Checks the two converters between 16-bit units and UTF-8 bytes against fixed vectors, buffers
 * that are too small, input that ends early, and long mixed text. Each test goes through toUtf8 or
 * toUcs2, which own the buffers, fill the target with a marker value and report how far the source
 * and target pointers moved. The tests share one rule about bad input: malformed sequences and
 * lone surrogates convert to fixed results instead of failing. The two directions differ when the
 * target is full, so their expectations are not interchangeable.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "recorded_events.h"
#include "kvx/platform/text.h"
#include "kvx/snmp/status.h"
#include "kvx/snmp/utf8_conversion.h"

namespace {

using Units = std::vector<unsigned short>;
using Bytes = std::vector<unsigned char>;

// What one call left behind: its result, the bytes up to where the target pointer ended, and how
// many units the source pointer moved.
struct ToUtf8 {
  ConversionResult result;
  Bytes bytes;
  size_t sourceConsumed;
};

// The source is taken by value because the converter wants a non-const pointer to it.
ToUtf8 toUtf8(Units source, size_t targetSize) {
  Bytes target(targetSize + 1, 0xEE);  // one guard byte past the end
  unsigned short* from = source.data();
  unsigned char* to = target.data();
  ConversionResult result = ConvertUCS2toUTF8(&from, source.data() + source.size(), &to, target.data() + targetSize);
  EXPECT_EQ(target[targetSize], 0xEE) << "wrote past targetEnd";
  // Whatever the result, bytes between the final target pointer and the end must still hold the
  // marker, so a converter that writes ahead and then steps its pointer back fails here.
  for (unsigned char* after = to; after < target.data() + targetSize; ++after)
    EXPECT_EQ(*after, 0xEE) << "wrote past the end of its result, at " << (after - target.data());
  return {result, Bytes(target.data(), to), static_cast<size_t>(from - source.data())};
}

struct ToUcs2 {
  ConversionResult result;
  Units units;
  size_t sourceConsumed;
  // Lets a test tell "nothing was written" from "something was written but the pointer was not
  // moved", which units alone cannot show.
  Units target;  // the whole target afterwards
};

// Unlike toUtf8, this checks only the unit past the end. Units between the final pointer and the
// end are not checked here but handed back in target.
ToUcs2 toUcs2(Bytes source, size_t targetSize) {
  Units target(targetSize + 1, 0xEEEE);
  unsigned char* from = source.data();
  unsigned short* to = target.data();
  ConversionResult result = ConvertUTF8toUCS2(&from, source.data() + source.size(), &to, target.data() + targetSize);
  EXPECT_EQ(target[targetSize], 0xEEEE) << "wrote past targetEnd";
  return {result, Units(target.data(), to), static_cast<size_t>(from - source.data()), target};
}

TEST(Utf8Conversion, WideToUtf8Vectors) {
  struct Case {
    Units wide;
    Bytes utf8;
  };
  // A surrogate that does not form a high-low pair is encoded by itself in three bytes, so 0xDC00
  // gives ED B0 80. A pair in the wrong order, DE00 D83D, is two such units and gives six bytes.
  // The pairs 7F/80 and 7FF/800 stand on both sides of the steps from one to two and from two to
  // three bytes.
  Case cases[] = {
      {{0x41}, {0x41}},
      {{0x00E9}, {0xC3, 0xA9}},
      {{0x20AC}, {0xE2, 0x82, 0xAC}},
      {{0xD83D, 0xDE00}, {0xF0, 0x9F, 0x98, 0x80}},
      {{0xDBFF, 0xDFFF}, {0xF4, 0x8F, 0xBF, 0xBF}},
      {{0xDC00}, {0xED, 0xB0, 0x80}},
      {{0xD800}, {0xED, 0xA0, 0x80}},
      {{0xD800, 0x41}, {0xED, 0xA0, 0x80, 0x41}},
      {{0xDE00, 0xD83D}, {0xED, 0xB8, 0x80, 0xED, 0xA0, 0xBD}},
      {{0x0000}, {0x00}},
      {{0x007F, 0x0080}, {0x7F, 0xC2, 0x80}},
      {{0x07FF, 0x0800}, {0xDF, 0xBF, 0xE0, 0xA0, 0x80}},
      {{0xFFFF}, {0xEF, 0xBF, 0xBF}},
  };
  for (const Case& c : cases) {
    ToUtf8 out = toUtf8(c.wide, 64);
    EXPECT_EQ(out.result, ResultOk);
    EXPECT_EQ(out.bytes, c.utf8);
    EXPECT_EQ(out.sourceConsumed, c.wide.size());
  }
}

TEST(Utf8Conversion, Utf8ToWideVectors) {
  struct Case {
    const char* name;
    Bytes utf8;
    Units wide;
  };
  // The lead byte alone fixes the length, and continuation bytes are added in without a check: C3
  // 41 gives 0x30C0 + 0x41 - 0x3080 = 0x81. Values above 0xFFFF become a pair even past U+10FFFF:
  // F4 90 80 80 is 0x110000, less 0x10000 is 0x100000, and its upper part 0x400 added to 0xD800
  // gives 0xDC00. For the largest six-byte value that sum is 0x20D7BF, of which 16 bits stay,
  // 0xD7BF. Sums that fall below zero or pass 0x7FFFFFFF give 0xFFFD.
  Case cases[] = {
      {"ASCII", {0x41}, {0x41}},
      {"two bytes", {0xC3, 0xA9}, {0x00E9}},
      {"three bytes", {0xE2, 0x82, 0xAC}, {0x20AC}},
      {"four bytes", {0xF0, 0x9F, 0x98, 0x80}, {0xD83D, 0xDE00}},
      {"encoded lone surrogate", {0xED, 0xB0, 0x80}, {0xDC00}},
      {"overlong NUL is accepted", {0xC0, 0x80}, {0x0000}},
      {"lone continuation byte stands alone", {0x80}, {0x0080}},
      {"bad continuation is not checked", {0xC3, 0x41}, {0x0081}},
      {"past U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, {0xDC00, 0xDC00}},
      {"three bytes, continuations above 0xBF", {0xEF, 0xFF, 0xFF}, {0xD804, 0xDC3F}},
      {"three bytes wrapping below zero", {0xE0, 0x00, 0x00}, {0xFFFD}},
      {"two bytes wrapping below zero", {0xC0, 0x00}, {0xFFFD}},
      {"five bytes", {0xF8, 0x88, 0x80, 0x80, 0x80}, {0xDFC0, 0xDC00}},
      {"six bytes, largest", {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}, {0xD7BF, 0xDFFF}},
      {"six bytes past 0x7FFFFFFF", {0xFE, 0x80, 0x80, 0x80, 0x80, 0x80}, {0xFFFD}},
  };
  for (const Case& c : cases) {
    ToUcs2 out = toUcs2(c.utf8, 16);
    EXPECT_EQ(out.result, ResultOk) << c.name;
    EXPECT_EQ(out.units, c.wide) << c.name;
    EXPECT_EQ(out.sourceConsumed, c.utf8.size()) << c.name;
  }
}

// The source pointer stays on the lead byte of the unfinished sequence, so a caller can add the
// missing bytes and continue from there. Complete characters before it are converted and kept: of
// 41 42 F0 9F 98, two bytes are consumed and two units written.
TEST(Utf8Conversion, IncompleteSequenceStopsAtItsFirstByte) {
  ToUcs2 alone = toUcs2({0xC3}, 8);
  EXPECT_EQ(alone.result, ResultSourceIncomplete);
  EXPECT_EQ(alone.sourceConsumed, 0u);
  EXPECT_TRUE(alone.units.empty());

  ToUcs2 after = toUcs2({0x41, 0x42, 0xF0, 0x9F, 0x98}, 8);
  EXPECT_EQ(after.result, ResultSourceIncomplete);
  EXPECT_EQ(after.sourceConsumed, 2u);
  EXPECT_EQ(after.units, (Units{0x41, 0x42}));
}

// In this direction a full target keeps the characters that fitted, but the source pointer still
// moves to the end. A caller therefore cannot resume from it and has to judge by the result.
TEST(Utf8Conversion, WideTargetFullKeepsWhatWasWritten) {
  ToUtf8 ascii = toUtf8({0x61, 0x62, 0x63}, 2);
  EXPECT_EQ(ascii.result, ResultTargetFull);
  EXPECT_EQ(ascii.bytes, (Bytes{0x61, 0x62}));
  EXPECT_EQ(ascii.sourceConsumed, 3u) << "the source stands at its end whatever the result";

  // One byte for 0x41 and three for 0x20AC make four, one more than the room. The two bytes left
  // over stay untouched.
  ToUtf8 split = toUtf8({0x41, 0x20AC}, 3);
  EXPECT_EQ(split.result, ResultTargetFull);
  EXPECT_EQ(split.bytes, Bytes{0x41}) << "a character is written whole or not at all";

  ToUtf8 none = toUtf8({0xE9}, 1);
  EXPECT_EQ(none.result, ResultTargetFull);
  EXPECT_TRUE(none.bytes.empty());

  // Twenty ASCII units into 13 bytes: a run must stop exactly at the end of the target, even when
  // that is not a round number.
  ToUtf8 longAscii = toUtf8(Units(20, 0x41), 13);
  EXPECT_EQ(longAscii.result, ResultTargetFull);
  EXPECT_EQ(longAscii.bytes.size(), 13u);
}

// The opposite of the other direction: when the units do not all fit, neither pointer moves and
// the target keeps its marker.
TEST(Utf8Conversion, Utf8TargetFullWritesNothing) {
  ToUcs2 two = toUcs2({0x41, 0x42}, 1);
  EXPECT_EQ(two.result, ResultTargetFull);
  EXPECT_TRUE(two.units.empty());
  EXPECT_EQ(two.target[0], 0xEEEE) << "nothing written";
  EXPECT_EQ(two.sourceConsumed, 0u) << "so that the call can be repeated with more room";

  // Two characters of one unit each and a surrogate pair need four units, so three are not enough.
  // Without one of the two-byte characters the text needs exactly three and fits.
  ToUcs2 pair = toUcs2({0xC3, 0xA9, 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80}, 3);
  EXPECT_EQ(pair.result, ResultTargetFull);
  EXPECT_EQ(pair.target[0], 0xEEEE);

  ToUcs2 fits = toUcs2({0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80}, 3);
  EXPECT_EQ(fits.result, ResultOk);
  EXPECT_EQ(fits.units, (Units{0xE9, 0xD83D, 0xDE00}));

  // Both conditions hold here: the text ends inside a sequence and its two complete characters do
  // not fit in one unit. The full target is reported, not the incomplete source.
  ToUcs2 incompleteTooSmall = toUcs2({0x41, 0x42, 0xC3}, 1);
  EXPECT_EQ(incompleteTooSmall.result, ResultTargetFull);
  EXPECT_EQ(incompleteTooSmall.sourceConsumed, 0u);
}

TEST(Utf8Conversion, RoundTripsEveryNonSurrogateUnitAndAgreesWithThePlatform) {
  Units all;
  for (uint32_t unit = 1; unit < 0x10000; ++unit)
    if (unit < 0xD800 || unit > 0xDFFF) all.push_back(static_cast<unsigned short>(unit));
  // Surrogates were left out of the loop because in rising order they would not form pairs. These
  // six units are three valid pairs, so the text is well-formed UTF-16 and the platform's
  // converter must give the same bytes.
  all.insert(all.end(), {0xD83D, 0xDE00, 0xDBFF, 0xDFFF, 0xD800, 0xDC00});
  ToUtf8 utf8 = toUtf8(all, all.size() * 4);
  ASSERT_EQ(utf8.result, ResultOk);
  std::u16string wide(all.begin(), all.end());
  std::string expected = kvx::platform::utf16ToUtf8(wide);
  EXPECT_EQ(std::string(utf8.bytes.begin(), utf8.bytes.end()), expected);

  ToUcs2 back = toUcs2(utf8.bytes, all.size());
  ASSERT_EQ(back.result, ResultOk);
  EXPECT_EQ(back.units, all);
}

// Puts up to two two-byte characters before an ASCII run and a three-byte one after it, so runs
// start and end at different offsets.
TEST(Utf8Conversion, AsciiRunsOfEveryLengthAndAlignment) {
  for (size_t length = 0; length < 40; ++length) {
    for (size_t offset = 0; offset < 3; ++offset) {
      Units wide(offset, 0xE9);
      for (size_t i = 0; i < length; ++i) wide.push_back(static_cast<unsigned short>('a' + i % 26));
      wide.push_back(0x20AC);
      ToUtf8 utf8 = toUtf8(wide, wide.size() * 3);
      // Two bytes for each 0xE9, one for each letter and three for 0x20AC: offset 2 and length 5
      // give 4 + 5 + 3 = 12.
      ASSERT_EQ(utf8.bytes.size(), offset * 2 + length + 3);
      ToUcs2 back = toUcs2(utf8.bytes, wide.size());
      ASSERT_EQ(back.units, wide) << length << "/" << offset;
    }
  }
}

// Accented text around each case below, so that the case falls at every
// position of the blocks that long text is converted in.
const char16_t kLatin[] = u"Größe, Straße, déjà vu, Ærøskøbing, naïve café, señor Muñoz! ";

// Repeats the sample text for as long as needed. The array size less one leaves out the
// terminator, so no NUL gets into the text.
Units latinUnits(size_t count) {
  Units units;
  for (size_t i = 0; i < count; ++i) units.push_back(kLatin[i % (std::size(kLatin) - 1)]);
  return units;
}

Units joined(std::initializer_list<Units> parts) {
  Units all;
  for (const Units& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The expected bytes are put together from three separate short conversions. This works because
// the sample text holds no surrogates, so a lone one at the end of the case cannot pair with a
// neighbour.
TEST(Utf8Conversion, WideUnitsConvertAlikeAnywhereInLongText) {
  const Units cases[] = {
      {0x00E9},         {0x007F},         {0x0080},         {0x07FF}, {0x0800},
      {0x20AC},         {0xFFFF},         {0xD83D, 0xDE00}, {0xD800}, {0xDC00},
      {0xD800, 0x00E9}, {0xDE00, 0xD83D}, {0x0000},
  };
  for (const Units& unit : cases) {
    for (size_t before = 0; before < 12; ++before) {
      for (size_t after : {0u, 1u, 2u, 5u, 13u}) {
        Units prefix = latinUnits(before), suffix = latinUnits(after);
        Units text = joined({prefix, unit, suffix});
        Bytes expected = joined({toUtf8(prefix, 64).bytes, toUtf8(unit, 64).bytes, toUtf8(suffix, 64).bytes});
        // Room for three bytes a unit, the most a unit needs, and exactly
        // the room the text needs.
        for (size_t room : {text.size() * 3, expected.size()}) {
          ToUtf8 out = toUtf8(text, room);
          ASSERT_EQ(out.result, ResultOk) << before << "/" << after << "/" << room;
          ASSERT_EQ(out.bytes, expected) << before << "/" << after << "/" << room;
        }
      }
    }
  }
}

// Each case is complete by its own lead byte, so it takes nothing from the suffix and the three
// parts can be converted separately. C3 41 does consume the 41, but that byte belongs to the case.
TEST(Utf8Conversion, Utf8SequencesConvertAlikeAnywhereInLongText) {
  const Bytes cases[] = {
      {0xC3, 0xA9},
      {0xE2, 0x82, 0xAC},
      {0xF0, 0x9F, 0x98, 0x80},
      {0x80},
      {0xBF},
      {0xC3, 0x41},
      {0xC0, 0x00},
      {0xC1, 0x3F},
      {0xC0, 0x80},
      {0xDF, 0xFF},
      {0xC3, 0xC3, 0xA9},
      {0xE0, 0x00, 0x00},
      {0xEF, 0xFF, 0xFF},
      {0xF8, 0x88, 0x80, 0x80, 0x80},
      {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF},
      {0xFE, 0x80, 0x80, 0x80, 0x80, 0x80},
  };
  for (const Bytes& sequence : cases) {
    for (size_t before = 0; before < 12; ++before) {
      for (size_t after : {0u, 1u, 2u, 7u, 20u}) {
        Bytes prefix = toUtf8(latinUnits(before), 64).bytes, suffix = toUtf8(latinUnits(after), 64).bytes;
        Bytes text = joined({prefix, sequence, suffix});
        Units expected = joined({toUcs2(prefix, 64).units, toUcs2(sequence, 64).units, toUcs2(suffix, 64).units});
        // In place when there is a unit of room per byte, else through the
        // work area.
        for (size_t room : {text.size(), expected.size()}) {
          ToUcs2 out = toUcs2(text, room);
          ASSERT_EQ(out.result, ResultOk) << before << "/" << after << "/" << room;
          ASSERT_EQ(out.units, expected) << before << "/" << after << "/" << room;
          ASSERT_EQ(out.sourceConsumed, text.size());
        }
      }
    }
  }
}

TEST(Utf8Conversion, LongTextEndingInsideASequenceStopsAtItsFirstByte) {
  Bytes latin = toUtf8(latinUnits(40), 200).bytes;
  Units latinBack = toUcs2(latin, 200).units;
  // Each tail lacks exactly its last byte.
  for (Bytes tail : {Bytes{0xC3}, Bytes{0xE2, 0x82}, Bytes{0xF0, 0x9F, 0x98}, Bytes{0xFC, 0x80, 0x80, 0x80, 0x80}}) {
    // The second room counts only the units of the complete text, so the unfinished tail must not
    // be counted as needing room; otherwise the result would be a full target.
    for (size_t room : {latin.size() + tail.size(), latinBack.size()}) {
      ToUcs2 out = toUcs2(joined({latin, tail}), room);
      EXPECT_EQ(out.result, ResultSourceIncomplete);
      EXPECT_EQ(out.sourceConsumed, latin.size());
      EXPECT_EQ(out.units, latinBack);
    }
  }
}

TEST(Utf8Conversion, EachCallLogsItsTraceEvent) {
  // The log is shared by the whole process, and conversions in earlier tests also write to it.
  // Without clearing it the count of two would depend on the order of tests.
  kvx::test::clearLoggedEvents();
  toUtf8({0x41}, 4);
  toUcs2({0x41}, 4);
  auto events = kvx::test::loggedEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].code, 0x41480017u);
  EXPECT_EQ(events[1].code, 0x41480018u);
  EXPECT_EQ(events[0].parameter1, 0u);
  EXPECT_EQ(events[0].parameter2, 0u);
}

}  // namespace
