// How a label becomes the delivered text: the escape names of the wedge
// texts, and the preamble, label and postamble cut to the data field.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "label_data.h"

namespace kvx::devapi {
namespace {

// A name counts only when it is the whole text: a backslash and one known letter or sign. So
// "\\r\\n" and "\\rx" come back as written although they begin with a name, and "\\R" shows that
// case matters. A lone backslash and the empty text also come back unchanged.
TEST(LabelDataTest, AnEscapeNameStandsForItsCharacterAndAnyOtherTextForItself) {
  const struct {
    std::u16string text;
    std::u16string expected;
  } cases[] = {
      {u"\\a", u"\a"},   {u"\\b", u"\b"},    {u"\\f", u"\f"},   {u"\\n", u"\n"},   {u"\\r", u"\r"},
      {u"\\t", u"\t"},   {u"\\v", u"\v"},    {u"\\'", u"'"},    {u"\\\"", u"\""},  {u"\\\\", u"\\"},
      {u"\\?", u"?"},    {u"\\x", u"\\x"},   {u"\\R", u"\\R"},  {u"\\r\\n", u"\\r\\n"},
      {u"\\rx", u"\\rx"}, {u"\\", u"\\"},    {u"r", u"r"},      {u"", u""},        {u"<stx>", u"<stx>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(expandEscapeName(c.text), c.expected) << std::string(c.text.begin(), c.text.end());
  }
}

// The receive state that lies behind the data field in the record: none of
// it may change, however long the text.
struct StateAfterData {
  // No value here is zero, so zeros written past the end of the data field would show up as a
  // change.
  uint32_t eomMethod = 3;
  uint8_t eom1 = 13;
  uint8_t eom2 = 10;
  int32_t bufferedMessages = 2;
  uint8_t firstRaw = 0x5A;
};

void fillState(InputRecord& record, const StateAfterData& state) {
  record.eomMethod = state.eomMethod;
  record.eom1 = state.eom1;
  record.eom2 = state.eom2;
  record.bufferedMessages = state.bufferedMessages;
  record.raw[0] = state.firstRaw;
}

TEST(LabelDataTest, TheTextIsCutToTheDataFieldPreambleFirstThenLabelThenPostamble) {
  // The lengths are chosen around 2048. 127 + 1918 + 3 is exactly full; 127 + 1920 leaves one
  // place, so only "E" of "END" remains; with 2000 label characters, 1921 fit and the postamble
  // gets nothing.
  const std::u16string preamble127(127, u'p');
  const struct {
    const char* name;
    std::u16string preamble;
    std::string label;
    std::u16string postamble;
    std::u16string expected;
  } cases[] = {
      {"all fit", u"\r", "4006381333931", u"END", u"\r4006381333931END"},
      {"exactly full", preamble127, std::string(2048 - 127 - 3, 'L'), u"END",
       preamble127 + std::u16string(2048 - 127 - 3, u'L') + u"END"},
      {"the postamble is cut", preamble127, std::string(2048 - 127 - 1, 'L'), u"END",
       preamble127 + std::u16string(2048 - 127 - 1, u'L') + u"E"},
      {"the label is cut, no postamble", preamble127, std::string(2000, 'L'), u"END",
       preamble127 + std::u16string(2048 - 127, u'L')},
      {"a full label alone", u"", std::string(2048, 'L'), u"\t", std::u16string(2048, u'L')},
      {"no label", u"<", "", u">", u"<>"},
  };
  const StateAfterData state;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto record = std::make_unique<InputRecord>();
    // Filling with '#' makes the terminator check below mean something: the zero can only come
    // from composeLabelData.
    std::fill(std::begin(record->data), std::end(record->data), u'#');
    fillState(*record, state);
    composeLabelData(*record, c.preamble, c.label, platform::CodePage::ansi(), c.postamble);
    // This must stop the test on a mismatch, because the next line reads dataLength characters
    // from the field.
    ASSERT_EQ(record->dataLength, c.expected.size());
    EXPECT_EQ(std::u16string(record->data, record->dataLength), c.expected);
    // A text that fills the field has no terminator, and the index would then lie behind the last
    // character.
    if (c.expected.size() < kMaxDataCharacters) {
      EXPECT_EQ(record->data[c.expected.size()], u'\0');
    }
    EXPECT_EQ(record->eomMethod, state.eomMethod);
    EXPECT_EQ(record->eom1, state.eom1);
    EXPECT_EQ(record->eom2, state.eom2);
    EXPECT_EQ(record->bufferedMessages, state.bufferedMessages);
    EXPECT_EQ(record->raw[0], state.firstRaw);
  }
}

TEST(LabelDataTest, LabelBytesAreReadInTheDevicesAnsiCodePage) {
  const platform::CodePage* page = platform::CodePage::find(1252);
  ASSERT_NE(page, nullptr);
  auto record = std::make_unique<InputRecord>();
  // Each byte becomes one character: 0x80 turns into U+20AC, 0xE9 into U+00E9, and the control
  // byte 0x01 passes through as it is.
  composeLabelData(*record, u"", "\x80 caf\xe9\x01", *page, u"");
  EXPECT_EQ(std::u16string(record->data, record->dataLength), u"\u20ac caf\u00e9\u0001");
}

}  // namespace
}  // namespace kvx::devapi
