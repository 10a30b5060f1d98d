// The demo's screen as a picture, for a person to check the look: saved in
// the build's screenshots folder, named after the Qt platform (offscreen
// in the plain test run, xcb under Xvfb).
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include "screen_demo_layout.h"
#include "screen_test_support.h"

namespace kvx::test {
namespace {

using ScreenScreenshot = ScreenTest;

TEST_F(ScreenScreenshot, TheDemoScreen) {
  demo::drawDemoScreen(screen_, u"tcp 127.0.0.1 9100");
  demo::showHistory(screen_, {u"4006381333931", u"hello from the host", u"typed by hand"});
  demo::showStatus(screen_, u"From connection 1: 4006381333931");
  ASSERT_EQ(KVXSetCursorXY(screen_, demo::kInputField.column, demo::kInputField.row), kOk);
  const QString file = devapi::callOnUiThread([] {
                         Screen* screen = Screen::current();
                         // The field as someone is typing into it.
                         auto* field = screen->itemAtCursor(ItemKind::Field)->control.data();
                         QTest::keyClicks(field, QStringLiteral("ABC-123"));
                         QCoreApplication::processEvents();
                         const QString path = QStringLiteral(SCREENSHOT_DIR "/screen-demo-%1.png")
                                                  .arg(QGuiApplication::platformName());
                         const QPixmap picture = screen->window()->grab();
                         return picture.save(path) ? path : QString();
                       }).value();
  ASSERT_FALSE(file.isEmpty());
  // A picture of the whole window with the screen's light paper in it.
  const QImage saved(file);
  ASSERT_FALSE(saved.isNull());
  EXPECT_GE(saved.width(), 400);
  const QColor corner = saved.pixelColor(saved.width() - 2, saved.height() - 2);
  EXPECT_GT(corner.lightness(), 200);
}

}  // namespace
}  // namespace kvx::test
