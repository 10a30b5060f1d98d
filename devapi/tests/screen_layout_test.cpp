// Texts, the cursor, the cell grid and scrolling of the screen.
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "kvx/platform/window.h"
#include "screen_test_support.h"

namespace kvx::test {
namespace {

using ScreenLayoutTest = ScreenTest;

// Measures where the screen puts its items: texts, the cursor, the cell grid, scrolling and
// clearing. The tests place items through the KVX calls and then read the Qt widgets back through
// onScreen, comparing them with multiples of the column width and row height instead of fixed
// pixels, so they do not depend on the font. Several tests use row 80 or 90 to put an item below
// the window and bring up the scroll bar. This helper lists the visible labels for the tests that
// count texts.
QStringList labelTexts(Screen& screen) {
  QStringList texts;
  for (QLabel* label : screen.window()->findChildren<QLabel*>()) {
    if (label->isVisible()) texts << label->text();
  }
  // Sorted, so the expected lists follow the alphabet and not the order in which the labels were
  // made.
  texts.sort();
  return texts;
}

TEST_F(ScreenLayoutTest, TheMainWindowIsAZaredIdaWindow) {
  EXPECT_TRUE(platform::isWindow(screen_));
  EXPECT_EQ(platform::getWindowText(screen_), u"ZaredIda");
  EXPECT_EQ(onScreen([](Screen& screen) { return screen.window()->windowTitle(); }), QStringLiteral("ZaredIda"));
  // One screen per process: a second create hands back the first.
  int other = 2;
  // The second tag differs from the first, yet the same window comes back. A null tag gives no
  // window, even while a screen is up.
  EXPECT_EQ(KVXCreateScreen(&other), screen_);
  EXPECT_EQ(KVXCreateScreen(nullptr), nullptr);
}

TEST_F(ScreenLayoutTest, PutsMovesTheCursorBehindEachText) {
  ASSERT_EQ(KVXSetCursorXY(screen_, 0, 0), kOk);
  EXPECT_EQ(KVXPuts(screen_, u"AB", 0), kOk);
  EXPECT_EQ(KVXPuts(screen_, u"CD", 0), kOk);
  int32_t column = -1;
  int32_t row = -1;
  EXPECT_EQ(KVXGetCursorXY(screen_, &column, &row), kOk);
  // Two texts of two characters take the column from 0 to 2 and then to 4; the row stays.
  EXPECT_EQ(std::pair(column, row), std::pair(4, 0));
}

// The length decides: "new" has three characters like "old" and takes its place, while "longer"
// has six and is added beside "new" in the same cell.
TEST_F(ScreenLayoutTest, ATextOfTheSameLengthAtThePlaceReplacesTheOldOne) {
  ASSERT_EQ(KVXSetCursorXY(screen_, 1, 1), kOk);
  ASSERT_EQ(KVXPuts(screen_, u"old", 0), kOk);
  ASSERT_EQ(KVXSetCursorXY(screen_, 1, 1), kOk);
  ASSERT_EQ(KVXPuts(screen_, u"new", kStyleBold), kOk);
  EXPECT_EQ(onScreen(labelTexts), QStringList{"new"});
  ASSERT_EQ(KVXSetCursorXY(screen_, 1, 1), kOk);
  ASSERT_EQ(KVXPuts(screen_, u"longer", 0), kOk);
  EXPECT_EQ(onScreen(labelTexts), (QStringList{"longer", "new"}));
}

TEST_F(ScreenLayoutTest, ItemsSitOnTheCellGrid) {
  ASSERT_EQ(KVXSetCursorXY(screen_, 3, 2), kOk);
  ASSERT_EQ(KVXPuts(screen_, u"Name", kStyleReverse), kOk);
  // The length is 10 but the width is 6, so the check on the field's width below shows which of
  // the two numbers sets it. The buffer may be null here because this first call only shows the
  // field.
  ASSERT_EQ(KVXReceiveFieldEx(screen_, 0, 0, 0, 0, fieldSizes(10, 6), nullptr, nullptr), kKeyOrdinary);
  const auto [labelRect, fieldRect, cell] = onScreen([](Screen& screen) {
    QLabel* label = screen.window()->findChild<QLabel*>();
    QWidget* field = screen.itemAtCursor(ItemKind::Field)->control;
    return std::tuple(label->geometry(), field->geometry(), QSize(screen.columnWidth(), screen.rowHeight()));
  });
  // Column 3 and row 2 are counted from zero. "Name" covers columns 3 to 6, so the field starts at
  // column 7.
  EXPECT_EQ(labelRect.topLeft(), QPoint(3 * cell.width(), 2 * cell.height()));
  // Widths are whole columns plus 2 pixels, heights exactly one row.
  EXPECT_EQ(labelRect.size(), QSize(4 * cell.width() + 2, cell.height()));
  // The field follows the text, six columns wide.
  EXPECT_EQ(fieldRect.topLeft(), QPoint(7 * cell.width(), 2 * cell.height()));
  EXPECT_EQ(fieldRect.width(), 6 * cell.width() + 2);
}

TEST_F(ScreenLayoutTest, StylesPickBoldItalicUnderlinedFonts) {
  // The style is a set of bits: 1 bold, 2 italic, 4 underlined. Style 7 has all three, which shows
  // that they combine.
  const std::vector<std::pair<uint32_t, std::array<bool, 3>>> cases = {
      {0, {false, false, false}}, {1, {true, false, false}}, {2, {false, true, false}},
      {4, {false, false, true}}, {7, {true, true, true}},
  };
  int32_t row = 0;
  for (const auto& [style, expected] : cases) {
    SCOPED_TRACE(style);
    ASSERT_EQ(KVXSetCursorXY(screen_, 0, row++), kOk);
    ASSERT_EQ(KVXPuts(screen_, u"Styled", style), kOk);
    const std::array<bool, 3> shown = onScreen([&](Screen& screen) {
      ScreenItem* text = nullptr;
      for (QLabel* label : screen.window()->findChildren<QLabel*>()) {
        // The labels of earlier rounds are still there, so the right one is found by its height on
        // the screen. row has already moved on to the next round, hence row - 1.
        if (label->y() == (row - 1) * screen.rowHeight()) text = screen.itemForControl(label);
      }
      const QFont font = text->control->font();
      return std::array<bool, 3>{font.bold(), font.italic(), font.underline()};
    });
    EXPECT_EQ(shown, expected);
  }
}

TEST_F(ScreenLayoutTest, AnItemBelowTheWindowAddsAScrollBarAndNarrowsWideControls) {
  // A text as wide as the window before the scroll bar comes.
  ASSERT_EQ(KVXPuts(screen_, std::u16string(300, u'=').c_str(), 0), kOk);
  const int widthBefore = onScreen([](Screen& screen) { return screen.window()->findChild<QLabel*>()->width(); });
  EXPECT_FALSE(onScreen([](Screen& screen) {
    return screen.window()->findChild<QScrollArea*>()->verticalScrollBar()->isVisible();
  }));
  // No clear comes between the two measurements, so the same label is measured before and after
  // the scroll bar appears.
  ASSERT_EQ(KVXSetCursorXY(screen_, 0, 80), kOk);
  ASSERT_EQ(KVXReceiveFieldEx(screen_, 0, 0, 0, 0, fieldSizes(8), nullptr, nullptr), kKeyOrdinary);
  const auto [barShown, widthAfter, clientWidth] = onScreen([](Screen& screen) {
    auto* area = screen.window()->findChild<QScrollArea*>();
    return std::tuple(area->verticalScrollBar()->isVisible(), screen.window()->findChild<QLabel*>()->width(),
                      area->viewport()->width());
  });
  EXPECT_TRUE(barShown);
  EXPECT_LT(widthAfter, widthBefore);
  // The label must fit beside the bar, not merely be narrower than before.
  EXPECT_LE(widthAfter, clientWidth);
}

TEST_F(ScreenLayoutTest, WaitingScrollsTheFieldIntoViewAndShiftArrowsScrollTwoRows) {
  ASSERT_EQ(KVXSetCursorXY(screen_, 0, 80), kOk);
  ASSERT_EQ(KVXReceiveFieldEx(screen_, 0, 0, 0, 0x4000, fieldSizes(8), nullptr, nullptr), kKeyOrdinary);
  int scrolled = 0;
  int afterShiftUp = 0;
  int viewHeight = 0;
  // The bar is read while the call waits, since the scrolling belongs to the start of the wait.
  // The captured variables are filled before the Enter that lets the call return, so they can be
  // read after it.
  WhenWaiting driver([&](QWidget* field) {
    auto* area = Screen::current()->window()->findChild<QScrollArea*>();
    auto* bar = area->verticalScrollBar();
    scrolled = bar->value();
    viewHeight = area->viewport()->height();
    // Shift+Up scrolls the window and does not end the wait; the plain Enter below does that.
    QTest::keyClick(field, Qt::Key_Up, Qt::ShiftModifier);
    afterShiftUp = bar->value();
    QTest::keyClick(field, Qt::Key_Return);
  });
  EXPECT_EQ(KVXReceiveFieldEx(screen_, 0, kNoTimeout, 0, 0x4000, fieldSizes(8), nullptr, nullptr), kKeyEnter);
  const int rowHeight = onScreen([](Screen& screen) { return screen.rowHeight(); });
  EXPECT_GT(scrolled, 0);
  // Row 80 counts from zero, so its lower edge is at 81 row heights. The view's lower edge, scroll
  // position plus height, must reach at least that far.
  EXPECT_GE(scrolled + viewHeight, 81 * rowHeight);  // the field's row is in the window
  EXPECT_EQ(afterShiftUp, scrolled - 2 * rowHeight);
}

TEST_F(ScreenLayoutTest, ClearingRemovesEveryItemAndHomesTheCursor) {
  // Row 90 lies below the window, so the scroll bar is up before the clear and its absence
  // afterwards means something.
  ASSERT_EQ(KVXSetCursorXY(screen_, 4, 90), kOk);
  ASSERT_EQ(KVXPuts(screen_, u"far down", 0), kOk);
  // Success is a value other than 0 here, unlike most calls of the screen, which return kOk.
  EXPECT_NE(KVXClearScreen(screen_), 0u);
  int32_t column = -1;
  int32_t row = -1;
  EXPECT_EQ(KVXGetCursorXY(screen_, &column, &row), kOk);
  EXPECT_EQ(std::pair(column, row), std::pair(0, 0));
  EXPECT_EQ(onScreen(labelTexts), QStringList{});
  EXPECT_FALSE(onScreen([](Screen& screen) {
    return screen.window()->findChild<QScrollArea*>()->verticalScrollBar()->isVisible();
  }));
}

}  // namespace
}  // namespace kvx::test
