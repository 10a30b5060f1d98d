// The screen in a process that already runs a QApplication, called from
// that application's own thread: the screen's widgets live on it, and a
// waiting call keeps its events running until the key comes.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>

#include "kvx/devapi/screen.h"
#include "kvx/ui/window_widget.h"

namespace kvx::test {
namespace {

using namespace kvx::devapi::screen;

// The focused control of the screen's window.
QWidget* focusedIn(platform::HWND screen) {
  QWidget* window = ui::widgetForWindow(screen);
  return window != nullptr ? window->focusWidget() : nullptr;
}

TEST(ScreenOnTheApplicationsThread, AFieldWaitsWhileTheApplicationsEventsRun) {
  int instance = 1;
  platform::HWND screen = KVXCreateScreen(&instance);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(ui::widgetForWindow(screen)->thread(), QApplication::instance()->thread());
  char16_t buffer[16] = {};
  ASSERT_EQ(KVXReceiveFieldEx(screen, 0, kNoTimeout, 0, 0x4000, fieldSizes(10), nullptr, buffer), kKeyOrdinary);
  QTimer::singleShot(0, [screen] {
    QWidget* field = focusedIn(screen);
    ASSERT_NE(qobject_cast<QLineEdit*>(field), nullptr);
    QTest::keyClicks(field, QStringLiteral("here"));
    QTest::keyClick(field, Qt::Key_Return);
  });
  EXPECT_EQ(KVXReceiveFieldEx(screen, 0, kNoTimeout, 0, 0x4000, fieldSizes(10), nullptr, buffer), kKeyEnter);
  EXPECT_EQ(std::u16string(buffer), u"here");
  EXPECT_EQ(KVXDestroyScreen(screen), kOk);
}

TEST(ScreenOnTheApplicationsThread, TheKeyReaderTimesOutThere) {
  int instance = 1;
  platform::HWND screen = KVXCreateScreen(&instance);
  ASSERT_NE(screen, nullptr);
  const auto start = std::chrono::steady_clock::now();
  uint32_t key = 0;
  EXPECT_EQ(KVXGetch(screen, &key, 300), kWaitTimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  QTimer::singleShot(0, [screen] { QTest::keyClick(focusedIn(screen), Qt::Key_F3); });
  EXPECT_EQ(KVXGetch(screen, &key, kNoTimeout), 0x01910007u);
  EXPECT_EQ(key, 0x72u);
  EXPECT_EQ(KVXDestroyScreen(screen), kOk);
}

}  // namespace
}  // namespace kvx::test
