// The key reader (KVXGetch), buttons and list boxes.
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

#include "screen_test_support.h"

namespace kvx::test {
namespace {

using ScreenKeysTest = ScreenTest;

// Checks the waits that return a key or a choice instead of text: the key reader, buttons and list
// boxes. In the waiting tests a WhenWaiting driver presses keys on the control once the call
// waits, and the call's code tells what ended it. The key reader exists for one call only, while a
// button or list stays on the screen and is used again by the next call at its position. Outputs
// start with values no call would give, 0xDEAD or 77, so a call that writes nothing can be told
// from one that does.
struct GetchCase {
  const char* name;
  std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
  uint32_t code;
  // The number the call stores through its key pointer. Ordinary keys share one return code, so
  // this is what tells them apart.
  uint32_t virtualKey;
};

TEST_F(ScreenKeysTest, TheKeyReaderGivesEachKeyItsCodeAndVirtualKey) {
  // F3 is written as a plain number, which pins the value callers see; the other rows use the
  // named constants and would follow a change in them. Letters give the code of the capital even
  // without Shift, so A is 0x41. Shift alone is reported as 0x10, but with B queued behind it the
  // call gives B's 0x42.
  const std::vector<GetchCase> cases = {
      {"F3", {{Qt::Key_F3, Qt::NoModifier}}, 0x01910007, 0x72},
      {"F1", {{Qt::Key_F1, Qt::NoModifier}}, kKeyF1, 0x70},
      {"F10", {{Qt::Key_F10, Qt::NoModifier}}, kKeyF10, 0x79},
      {"Up", {{Qt::Key_Up, Qt::NoModifier}}, kKeyUp, 0x26},
      {"Down", {{Qt::Key_Down, Qt::NoModifier}}, kKeyDown, 0x28},
      {"a letter", {{Qt::Key_A, Qt::NoModifier}}, kKeyOrdinary, 0x41},
      {"a digit", {{Qt::Key_7, Qt::NoModifier}}, kKeyOrdinary, 0x37},
      {"Enter", {{Qt::Key_Return, Qt::NoModifier}}, kKeyOrdinary, 0x0D},
      {"Esc", {{Qt::Key_Escape, Qt::NoModifier}}, kKeyOrdinary, 0x1B},
      {"Tab", {{Qt::Key_Tab, Qt::NoModifier}}, kKeyOrdinary, 0x09},
      {"F11 is an ordinary key", {{Qt::Key_F11, Qt::NoModifier}}, kKeyOrdinary, 0x7A},
      {"Shift alone", {{Qt::Key_Shift, Qt::ShiftModifier}}, kKeyOrdinary, 0x10},
      {"Shift with a key queued behind it", {{Qt::Key_Shift, Qt::ShiftModifier}, {Qt::Key_B, Qt::ShiftModifier}},
       kKeyOrdinary, 0x42},
  };
  for (const GetchCase& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t key = 0xDEAD;
    WhenWaiting driver(pressing(c.keys));
    // This needs no setup call: unlike a field, the key reader waits on its first call.
    EXPECT_EQ(KVXGetch(screen_, &key, kNoTimeout), c.code);
    EXPECT_EQ(key, c.virtualKey);
  }
}

TEST_F(ScreenKeysTest, TheKeyReaderTimesOutAndLivesOnlyForItsCall) {
  uint32_t key = 0xDEAD;
  const auto start = std::chrono::steady_clock::now();
  {
    Watchdog watchdog("KVXGetch with a 500 ms timeout");
    EXPECT_EQ(KVXGetch(screen_, &key, 500), kWaitTimedOut);
  }
  // Allows the timer to be up to 50 ms early against the 500 ms asked for.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
  EXPECT_EQ(key, 0xDEADu);
  // The reader's item must be gone once the call returns, or later calls at this cursor position
  // would find it.
  EXPECT_FALSE(onScreen([](Screen& screen) { return screen.itemAtCursor(ItemKind::KeyReader) != nullptr; }));
}

TEST_F(ScreenKeysTest, TheKeyReaderDoesNotMoveTheCursor) {
  ASSERT_EQ(KVXSetCursorXY(screen_, 5, 6), kOk);
  WhenWaiting driver(pressing({{Qt::Key_Z, Qt::NoModifier}}));
  // A null key pointer is allowed when the caller wants only the return code.
  EXPECT_EQ(KVXGetch(screen_, nullptr, kNoTimeout), kKeyOrdinary);
  int32_t column = -1;
  int32_t row = -1;
  EXPECT_EQ(KVXGetCursorXY(screen_, &column, &row), kOk);
  EXPECT_EQ(std::pair(column, row), std::pair(5, 6));
}

struct ButtonCase {
  const char* name;
  uint32_t flags;
  // Gets the button itself, so a case can click it with the mouse as well as press keys on it.
  std::function<void(QWidget*)> action;
  uint32_t code;
};

TEST_F(ScreenKeysTest, AButtonEndsItsWaitOnEnterAClickOrAKeyItsFlagsAccept) {
  // The same flag bits as for fields choose the extra keys: 0x80 Esc, 2 Tab, 8 the function keys
  // and 0x400 the arrows. Enter, Space and a click need no flag. The Esc case without 0x80 adds
  // Enter, since Esc alone would leave the call waiting.
  const std::vector<ButtonCase> cases = {
      {"Enter", 0, pressing({{Qt::Key_Return, Qt::NoModifier}}), kKeySelect},
      {"Space clicks", 0, pressing({{Qt::Key_Space, Qt::NoModifier}}), kKeySelect},
      {"mouse click", 0, [](QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }, kKeySelect},
      {"Esc ignored without 0x80", 0,
       pressing({{Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}}), kKeySelect},
      {"Esc with 0x80", 0x80, pressing({{Qt::Key_Escape, Qt::NoModifier}}), kKeyEscape},
      {"Tab with 2", 0x2, pressing({{Qt::Key_Tab, Qt::NoModifier}}), kKeyTab},
      {"F2 with 8", 0x8, pressing({{Qt::Key_F2, Qt::NoModifier}}), kKeyF1 + 1},
      {"Up with 0x400", 0x400, pressing({{Qt::Key_Up, Qt::NoModifier}}), kKeyUp},
  };
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round names the same cell, so the call finds the button of the round before and must
    // apply the new flags to it.
    ASSERT_EQ(KVXSetCursorXY(screen_, 2, 2), kOk);
    WhenWaiting driver(c.action);
    EXPECT_EQ(KVXButton(screen_, u"OK", c.flags), c.code);
  }
  // One button for all of them, and the cursor stayed.
  EXPECT_EQ(onScreen([](Screen& screen) { return screen.window()->findChildren<QPushButton*>().size(); }), 1);
  int32_t column = -1;
  int32_t row = -1;
  EXPECT_EQ(KVXGetCursorXY(screen_, &column, &row), kOk);
  EXPECT_EQ(std::pair(column, row), std::pair(2, 2));
}

TEST_F(ScreenKeysTest, ShowOnlyButtonsAndListsReturnAtOnce) {
  // Flag 0x10 shows the control without waiting, so no driver is needed here.
  EXPECT_EQ(KVXButton(screen_, u"Later", 0x10), kKeyOrdinary);
  const char16_t* lines[] = {u"one", u"two", nullptr};
  int32_t selection = 77;
  // Moves off the button's cell, because a button leaves the cursor where it is.
  ASSERT_EQ(KVXSetCursorXY(screen_, 0, 3), kOk);
  EXPECT_EQ(KVXListBox(screen_, lines, 0x10, 2, &selection), kKeyOrdinary);
  EXPECT_EQ(selection, 77);
  EXPECT_TRUE(onScreen([](Screen& screen) {
    auto* list = screen.window()->findChild<QListWidget*>();
    return list != nullptr && list->count() == 2 && list->isVisible();
  }));
}

class ScreenListTest : public ScreenTest {
protected:
  // Eight lines at indexes 0 to 7, closed by the null pointer that ends the list for the call.
  const char16_t* lines_[9] = {u"alpha", u"bravo", u"charlie", u"delta", u"echo", u"foxtrot", u"golf", u"hotel",
                               nullptr};
};

TEST_F(ScreenListTest, EnterReturnsTheSelectedLine) {
  int32_t selection = 77;
  WhenWaiting driver(pressing({{Qt::Key_Home, Qt::NoModifier},
                               {Qt::Key_Down, Qt::NoModifier},
                               {Qt::Key_Down, Qt::NoModifier},
                               {Qt::Key_Return, Qt::NoModifier}}));
  EXPECT_EQ(KVXListBox(screen_, lines_, 0, 3, &selection), kKeySelect);
  EXPECT_EQ(selection, 2);
}

TEST_F(ScreenListTest, NothingSelectedGivesMinusOne) {
  int32_t selection = 77;
  WhenWaiting driver(pressing({{Qt::Key_Return, Qt::NoModifier}}));
  EXPECT_EQ(KVXListBox(screen_, lines_, 0, 3, &selection), kKeySelect);
  // The call writes -1 here; an untouched selection would still be 77.
  EXPECT_EQ(selection, -1);
}

TEST_F(ScreenListTest, TheListScrollsToTheSelectionAndUpDownEndTheWaitWithTheirFlag) {
  int32_t selection = 77;
  {
    // End jumps to index 7, which a list three rows high can show only after scrolling.
    WhenWaiting driver(pressing({{Qt::Key_End, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}}));
    EXPECT_EQ(KVXListBox(screen_, lines_, 0, 3, &selection), kKeySelect);
  }
  EXPECT_EQ(selection, 7);
  const auto [scrolled, rowsShown] = onScreen([](Screen& screen) {
    auto* list = screen.window()->findChild<QListWidget*>();
    // Whole-number division drops the part of a row that a frame may add or take, so the result
    // counts full rows.
    return std::pair(list->verticalScrollBar()->value(), list->viewport()->height() / screen.rowHeight());
  });
  EXPECT_GT(scrolled, 0);
  EXPECT_EQ(rowsShown, 3);
  {
    // The report of Up comes before the list moves: the selection is the
    // line Up was pressed on.
    WhenWaiting driver(pressing({{Qt::Key_Up, Qt::NoModifier}}));
    EXPECT_EQ(KVXListBox(screen_, lines_, 0x400, 3, &selection), kKeyUp);
  }
  EXPECT_EQ(selection, 7);
  {
    // Without 0x400, Up stays with the list and only moves the selection, so Enter is needed to
    // end the wait.
    WhenWaiting driver(pressing({{Qt::Key_Up, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}}));
    EXPECT_EQ(KVXListBox(screen_, lines_, 0, 3, &selection), kKeySelect);
  }
  // Two steps up from 7: the reported Up still moved the list to 6 after its call had taken the
  // selection, and the Up in this block moves it to 5.
  EXPECT_EQ(selection, 5);
}

TEST_F(ScreenListTest, CallingAgainWithOtherLinesShowsThemInTheSameList) {
  ASSERT_EQ(KVXListBox(screen_, lines_, 0x10, 3, nullptr), kKeyOrdinary);
  // Fewer lines than before, so any line left over from the first call would show up in the
  // comparison.
  const char16_t* fewer[] = {u"x-ray", u"yankee", nullptr};
  ASSERT_EQ(KVXListBox(screen_, fewer, 0x10, 3, nullptr), kKeyOrdinary);
  const QStringList shown = onScreen([](Screen& screen) {
    QStringList texts;
    const auto lists = screen.window()->findChildren<QListWidget*>();
    // With more or fewer than one list, the count comes back as the text, so the failed comparison
    // says what was found.
    if (lists.size() != 1) return QStringList{QStringLiteral("lists: %1").arg(lists.size())};
    for (int i = 0; i < lists.front()->count(); ++i) texts << lists.front()->item(i)->text();
    return texts;
  });
  EXPECT_EQ(shown, (QStringList{"x-ray", "yankee"}));
}

}  // namespace
}  // namespace kvx::test
