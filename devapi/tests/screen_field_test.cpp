// Input fields: which keys end a wait under which flags, what the caller's
// buffer gets, and the field's own behaviour (case, password, read-only,
// clearing, the field-full report).
#include <QLineEdit>

#include "screen_test_support.h"

namespace kvx::test {
namespace {

// Runs waits on input fields without a connection (id 0) and checks the code that ends each wait,
// the text in the caller's buffer and the state of the field's widget. A field belongs to its
// cursor position: the first call there shows it and returns kKeyOrdinary, and a further call at
// the same position waits. A WhenWaiting driver, set up before the waiting call, presses the keys
// once the wait has begun. Most cases run through the table in the first test; the later tests
// repeat calls on one field to follow what stays in it.
struct FieldCase {
  const char* name;
  uint32_t flags;
  uint16_t maxLength;
  // Gets the waiting control, and must include a key the flags accept, or the wait without a
  // timeout would not end.
  std::function<void(QWidget*)> keys;
  uint32_t code;
  std::u16string text;  // the buffer after an accepted key
};

class ScreenFieldTest : public ScreenTest {
protected:
  // Creates the field at (0, row), then waits on it while `keys` are
  // pressed in it.
  uint32_t waitOnField(int32_t row, uint32_t flags, uint16_t maxLength, std::function<void(QWidget*)> keys,
                       char16_t* buffer, uint32_t timeout = kNoTimeout) {
    EXPECT_EQ(KVXSetCursorXY(screen_, 0, row), kOk);
    EXPECT_EQ(KVXReceiveFieldEx(screen_, 0, timeout, 0, flags, fieldSizes(maxLength), nullptr, buffer),
              kKeyOrdinary);
    // The driver must exist before the call below, which blocks this thread until a key or the
    // timeout ends the wait.
    WhenWaiting driver(std::move(keys));
    return KVXReceiveFieldEx(screen_, 0, timeout, 0, flags, fieldSizes(maxLength), nullptr, buffer);
  }
};

TEST_F(ScreenFieldTest, KeysEndTheWaitOnlyWhenTheFlagsAcceptThem) {
  // Cases with an ignored key press an accepted one after it, so the final code shows which of the
  // two ended the wait. For "Esc ignored without 0x80", Esc would give kKeyEscape, but the wait
  // goes on to Enter and gives kKeyEnter. The field-full case has no Enter at all: with flag 4 and
  // length 3, the "c" of "abc" ends the wait itself. Flags 0x300 hold both case bits, 0x100 and
  // 0x200, and lower case wins.
  const std::vector<FieldCase> cases = {
      {"Enter with Enter|Esc", 0x4000 | 0x80, 20, typing("abc", Qt::Key_Return), kKeyEnter, u"abc"},
      {"keypad Enter", 0x4000, 20, typing("7", Qt::Key_Enter), kKeyEnter, u"7"},
      {"Esc with Enter|Esc", 0x4000 | 0x80, 20, typing("x", Qt::Key_Escape), kKeyEscape, u"x"},
      {"Tab ignored with Enter|Esc", 0x4000 | 0x80, 20,
       pressing({{Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_A, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}}),
       kKeyEnter, u"a"},
      {"Tab with flag 2", 0x2, 20, pressing({{Qt::Key_Tab, Qt::NoModifier}}), kKeyTab, u""},
      {"Shift+Tab with flag 2", 0x2, 20, pressing({{Qt::Key_Backtab, Qt::ShiftModifier}}), kKeyShiftTab, u""},
      {"Esc ignored without 0x80", 0x4000, 20,
       pressing({{Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}}), kKeyEnter, u""},
      {"F3 with flag 8", 0x8, 20, pressing({{Qt::Key_F3, Qt::NoModifier}}), kKeyF1 + 2, u""},
      {"F10 with flag 8", 0x8, 20, pressing({{Qt::Key_F10, Qt::NoModifier}}), kKeyF10, u""},
      {"F3 ignored without flag 8", 0x4000, 20,
       pressing({{Qt::Key_F3, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}}), kKeyEnter, u""},
      {"Up with 0x400", 0x400, 20, pressing({{Qt::Key_Up, Qt::NoModifier}}), kKeyUp, u""},
      {"Down with 0x400", 0x400, 20, pressing({{Qt::Key_Down, Qt::NoModifier}}), kKeyDown, u""},
      {"Down ignored without 0x400", 0x4000, 20,
       pressing({{Qt::Key_Down, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}}), kKeyEnter, u""},
      {"full at the third character", 0x4, 3, typing("abc"), kKeyFieldFull, u"abc"},
      {"two of three is not full", 0x4 | 0x4000, 3, typing("ab", Qt::Key_Return), kKeyEnter, u"ab"},
      {"full ignored without flag 4", 0x4000, 3, typing("abcd", Qt::Key_Return), kKeyEnter, u"abc"},
      {"upper case", 0x4000 | 0x100, 20, typing("aBc1", Qt::Key_Return), kKeyEnter, u"ABC1"},
      {"lower case wins over upper", 0x4000 | 0x300, 20, typing("AbC", Qt::Key_Return), kKeyEnter, u"abc"},
      {"read-only", 0x4000 | 0x10, 20, typing("abc", Qt::Key_Return), kKeyEnter, u""},
  };
  // A row of its own for each case gives it a new, empty field, so no text or flags carry over
  // from the case before.
  int32_t row = 0;
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting with text makes the cases that expect u"" meaningful: an accepted key must write an
    // empty string, not leave the buffer alone.
    char16_t buffer[64] = u"untouched";
    EXPECT_EQ(waitOnField(row++, c.flags, c.maxLength, c.keys, buffer), c.code);
    EXPECT_EQ(std::u16string(buffer), c.text);
  }
}

TEST_F(ScreenFieldTest, ANewPositionShowsAnEmptyFieldAndReturnsAtOnce) {
  char16_t buffer[16] = u"kept";
  ASSERT_EQ(KVXSetCursorXY(screen_, 3, 2), kOk);
  EXPECT_EQ(KVXReceiveFieldEx(screen_, 0, kNoTimeout, 0, 0x4000, fieldSizes(10), nullptr, buffer), kKeyOrdinary);
  // Showing the field is not an accepted key, so the buffer is left as it was.
  EXPECT_EQ(std::u16string(buffer), u"kept");
  const auto [shown, text] = onScreen([](Screen& screen) {
    ScreenItem* field = screen.itemAtCursor(ItemKind::Field);
    auto* edit = field != nullptr ? qobject_cast<QLineEdit*>(field->control.data()) : nullptr;
    // The "?" keeps a missing field apart from an empty one when the text is compared below.
    return std::pair(edit != nullptr && edit->isVisible(), edit != nullptr ? edit->text() : QStringLiteral("?"));
  });
  EXPECT_TRUE(shown);
  EXPECT_EQ(text, QString());
  // The same position again waits.
  WhenWaiting driver(typing("hi", Qt::Key_Return));
  EXPECT_EQ(KVXReceiveFieldEx(screen_, 0, kNoTimeout, 0, 0x4000, fieldSizes(10), nullptr, buffer), kKeyEnter);
  EXPECT_EQ(std::u16string(buffer), u"hi");
}

TEST_F(ScreenFieldTest, ClearFlagEmptiesTheFieldBeforeWaitingAndTextStaysOtherwise) {
  char16_t buffer[16] = {};
  // The cursor stays at the field after this call, so the calls below find the same field and wait
  // at once.
  ASSERT_EQ(waitOnField(0, 0x4000, 10, typing("old", Qt::Key_Return), buffer), kKeyEnter);
  {
    WhenWaiting driver(typing("er", Qt::Key_Return));
    // The typed "er" goes behind the "old" still in the field, which gives "older".
    EXPECT_EQ(KVXReceiveFieldEx(screen_, 0, kNoTimeout, 0, 0x4000, fieldSizes(10), nullptr, buffer), kKeyEnter);
  }
  EXPECT_EQ(std::u16string(buffer), u"older");
  {
    WhenWaiting driver(typing("new", Qt::Key_Return));
    // Flag 1 empties the field first. Without it the text would be "oldernew", whose eight
    // characters fit the length of 10, so the length limit could not hide a failed clear.
    EXPECT_EQ(KVXReceiveFieldEx(screen_, 0, kNoTimeout, 0, 0x4000 | 0x1, fieldSizes(10), nullptr, buffer),
              kKeyEnter);
  }
  EXPECT_EQ(std::u16string(buffer), u"new");
}

TEST_F(ScreenFieldTest, PasswordFieldsHideTheTextButReturnIt) {
  char16_t buffer[16] = {};
  ASSERT_EQ(KVXReceiveFieldEx(screen_, 0, kNoTimeout, 0, 0x4000 | 0x40, fieldSizes(10), nullptr, buffer),
            kKeyOrdinary);
  // The echo mode is read from the widget, as the returned text is the same for hidden and plain
  // fields.
  const bool hidden = onScreen([](Screen& screen) {
    auto* edit = qobject_cast<QLineEdit*>(screen.itemAtCursor(ItemKind::Field)->control.data());
    return edit->echoMode() == QLineEdit::Password;
  });
  EXPECT_TRUE(hidden);
  WhenWaiting driver(typing("s3cret", Qt::Key_Return));
  EXPECT_EQ(KVXReceiveFieldEx(screen_, 0, kNoTimeout, 0, 0x4000 | 0x40, fieldSizes(10), nullptr, buffer), kKeyEnter);
  EXPECT_EQ(std::u16string(buffer), u"s3cret");
}

TEST_F(ScreenFieldTest, TheBufferGetsAtMostTheMaximumLengthAndATerminator) {
  char16_t buffer[8];
  // The filler shows how far the call writes: "abcd" takes places 0 to 3, the terminator place 4,
  // and place 5 must still be '#'.
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_EQ(waitOnField(0, 0x4000, 4, typing("abcdefg", Qt::Key_Return), buffer), kKeyEnter);
  EXPECT_EQ(std::u16string(buffer), u"abcd");
  EXPECT_EQ(buffer[5], u'#');
}

TEST_F(ScreenFieldTest, ATimeoutReturnsAfterItsTimeWithTheBufferUntouched) {
  char16_t buffer[16] = u"kept";
  ASSERT_EQ(KVXReceiveFieldEx(screen_, 0, 300, 0, 0x4000, fieldSizes(10), nullptr, buffer), kKeyOrdinary);
  // Ends the test with a message if the timeout never fires, where the call would otherwise block.
  Watchdog watchdog("a field with a 300 ms timeout");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(KVXReceiveFieldEx(screen_, 0, 300, 0, 0x4000, fieldSizes(10), nullptr, buffer), kWaitTimedOut);
  // The limit is 50 ms under the timeout to allow for coarse timers. There is no upper limit, so a
  // slow machine does not fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  EXPECT_EQ(std::u16string(buffer), u"kept");
}

}  // namespace
}  // namespace kvx::test
