// The message box: shown modal on the UI thread with the caption and text
// given, it blocks its caller until OK closes it.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "message_box.h"
#include "screen_test_support.h"

namespace kvx::test {
namespace {

struct SeenBox {
  QString caption;
  QString text;
  int buttons = 0;
};

// Waits for the modal box, notes what it shows and presses `button`.
SeenBox pressInModalBox(QMessageBox::StandardButton button, Qt::Key key = Qt::Key_unknown) {
  SeenBox seen;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < giveUp) {
    const bool pressed = devapi::callOnUiThread([&] {
                           auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                           if (box == nullptr || !box->isVisible()) return false;
                           seen.caption = box->windowTitle();
                           seen.text = box->text();
                           seen.buttons = static_cast<int>(box->buttons().size());
                           if (key != Qt::Key_unknown) {
                             QTest::keyClick(box, key);
                           } else {
                             QTest::mouseClick(box->button(button), Qt::LeftButton);
                           }
                           return true;
                         }).value_or(false);
    if (pressed) return seen;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ADD_FAILURE() << "no modal message box came up";
  return seen;
}

TEST(MessageBox, ShowsCaptionAndTextAndReturnsOkWhenOkIsPressed) {
  SeenBox seen;
  std::thread person([&] { seen = pressInModalBox(QMessageBox::Ok); });
  int32_t result = 0;
  {
    Watchdog watchdog("a message box");
    result = devapi::showMessageBox(u"Warning", u"The battery is low.");
  }
  person.join();
  EXPECT_EQ(result, devapi::kMessageBoxOk);
  EXPECT_EQ(seen.caption, QStringLiteral("Warning"));
  EXPECT_EQ(seen.text, QStringLiteral("The battery is low."));
  EXPECT_EQ(seen.buttons, 1);
}

TEST(MessageBox, EscAnswersOkAsTheOnlyButton) {
  std::thread person([] { (void)pressInModalBox(QMessageBox::Ok, Qt::Key_Escape); });
  const int32_t result = devapi::showMessageBox(u"Error", u"Unable to get message string for message: 0xc1910099");
  person.join();
  EXPECT_EQ(result, devapi::kMessageBoxOk);
}

TEST(MessageBox, ABoxOverTheScreenLeavesTheScreenWorking) {
  int instance = 1;
  HWND screen = KVXCreateScreen(&instance);
  ASSERT_NE(screen, nullptr);
  std::thread person([] { (void)pressInModalBox(QMessageBox::Ok); });
  EXPECT_EQ(devapi::showMessageBox(u"Information", u"Done."), devapi::kMessageBoxOk);
  person.join();
  WhenWaiting driver(pressing({{Qt::Key_Return, Qt::NoModifier}}));
  EXPECT_EQ(KVXButton(screen, u"OK", 0), kKeySelect);
  EXPECT_EQ(KVXDestroyScreen(screen), kOk);
}

}  // namespace
}  // namespace kvx::test
