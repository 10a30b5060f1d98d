// The message box: shown modal on the UI thread with the caption and text
// given, it blocks its caller until OK closes it.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "device_message.h"
#include "kvx/devapi_messages.h"
#include "kvx/platform/registry_key.h"
#include "message_box.h"
#include "screen_test_support.h"

namespace kvx::test {
namespace {

// Copies of what the box showed, since the box itself is gone once it is answered. If no box came
// up, buttons stays 0.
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
    // Widgets may only be touched on the UI thread, so finding the box, reading it and pressing it
    // happen in one call there, while this thread waits for the answer.
    const bool pressed = devapi::callOnUiThread([&] {
                           auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                           // The box may not exist yet or not be on the screen yet; both mean
                           // another try.
                           if (box == nullptr || !box->isVisible()) return false;
                           // The texts are read before the press, because the press closes the
                           // box.
                           seen.caption = box->windowTitle();
                           seen.text = box->text();
                           seen.buttons = static_cast<int>(box->buttons().size());
                           // A given key takes precedence, and `button` is then not used.
                           if (key != Qt::Key_unknown) {
                             QTest::keyClick(box, key);
                           } else {
                             // The box must have the button asked for, as button() returns null
                             // for one it lacks.
                             QTest::mouseClick(box->button(button), Qt::LeftButton);
                           }
                           return true;
                         }).value_or(false);
    // A call that brought no result counts as not pressed, so the loop goes on until the deadline.
    if (pressed) return seen;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // An ASSERT macro cannot be used in a function that returns a value, so the failure is recorded
  // and the empty SeenBox goes back.
  ADD_FAILURE() << "no modal message box came up";
  return seen;
}

TEST(MessageBox, ShowsCaptionAndTextAndReturnsOkWhenOkIsPressed) {
  SeenBox seen;
  // showMessageBox blocks this thread, so the one who presses OK must already be running on
  // another.
  std::thread person([&] { seen = pressInModalBox(QMessageBox::Ok); });
  int32_t result = 0;
  {
    Watchdog watchdog("a message box");
    result = devapi::showMessageBox(u"Warning", u"The battery is low.");
  }
  // The other thread writes `seen`, so it may be read only after the join.
  person.join();
  EXPECT_EQ(result, devapi::kMessageBoxOk);
  EXPECT_EQ(seen.caption, QStringLiteral("Warning"));
  EXPECT_EQ(seen.text, QStringLiteral("The battery is low."));
  EXPECT_EQ(seen.buttons, 1);
}

// Qt takes the only button of a message box as its escape button, so Esc gives the same result as
// a click on OK.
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
  // Set up before KVXButton is called, since that call does not return until a key answers it.
  WhenWaiting driver(pressing({{Qt::Key_Return, Qt::NoModifier}}));
  EXPECT_EQ(KVXButton(screen, u"OK", 0), kKeySelect);
  EXPECT_EQ(KVXDestroyScreen(screen), kOk);
}

// KVXMessage: the code's text under a caption after its severity, and what
// went wrong in an "Error" box when there is no text.
class MessageOfACode : public ::testing::Test {
protected:
  // A loaded library is kept for the whole process, so without this a test could get its texts
  // from the library of the test before it.
  void SetUp() override { devapi::forgetDeviceMessageLibrary(); }
  void TearDown() override { devapi::forgetDeviceMessageLibrary(); }
  static void setLibraryPath(const std::string& path) {
    const std::u16string value = platform::utf8ToUtf16(path);
    platform::RegistryKey key;
    ASSERT_EQ(platform::RegistryKey::open(platform::HKEY_LOCAL_MACHINE, u"Software\\Velmora\\MsgResource", &key, true),
              0u);
    // The size is in bytes and includes the terminator: a path of 10 characters is written as 22
    // bytes.
    ASSERT_EQ(platform::regSetValue(key.get(), u"DLLPath", platform::REG_SZ, value.c_str(),
                                    static_cast<uint32_t>((value.size() + 1) * sizeof(char16_t))),
              0u);
  }
  static SeenBox show(uint32_t code) {
    SeenBox seen;
    std::thread person([&] { seen = pressInModalBox(QMessageBox::Ok); });
    EXPECT_EQ(KVXMessage(code, nullptr, 1), devapi::kMessageBoxOk);
    person.join();
    return seen;
  }
  // Gives the text for a code that has one; the status check fails for others. The buffer starts
  // as zeros, and the result ends at the first zero.
  static QString textWithoutDisplay(uint32_t code) {
    std::u16string text(devapi::kMessageTextCapacity, u'\0');
    EXPECT_EQ(KVXMessageWithoutDisplay(code, nullptr, 1, text.data()), 0x01910000u);
    return QString::fromStdU16String(text.substr(0, text.find(u'\0')));
  }

  TestInstance instance_;
};

// The top two bits of the code choose the caption: 0x01910000 has 00, 0x81A00002 has 10 and
// 0xC1910003 has 11.
TEST_F(MessageOfACode, ShowsTheTextUnderTheCaptionOfItsSeverity) {
  setLibraryPath(MSGRES_LIBRARY);
  const struct {
    uint32_t code;
    const char* caption;
  } cases[] = {
      {0x01910000, "Success"},  // the device API's success
      {0xC1910003, "Error"},    // a wait that timed out
      {0x81A00002, "Warning"},  // a device service that ended and is started again
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const QString expected = textWithoutDisplay(c.code);
    // Without this, an empty box would match an empty expected text.
    ASSERT_FALSE(expected.isEmpty());
    const SeenBox seen = show(c.code);
    EXPECT_EQ(seen.caption, QString::fromLatin1(c.caption));
    EXPECT_EQ(seen.text, expected);
    EXPECT_EQ(seen.buttons, 1);
  }
}

TEST_F(MessageOfACode, SaysWhyThereIsNoText) {
  setLibraryPath(MSGRES_LIBRARY);
  SeenBox seen = show(0xC1910099);
  EXPECT_EQ(seen.caption, QStringLiteral("Error"));
  EXPECT_EQ(seen.text, QStringLiteral("Unable to get message string for message: 0xc1910099"));

  // Needed before the path changes: the library loaded above would otherwise stay in use and
  // supply a text.
  devapi::forgetDeviceMessageLibrary();
  setLibraryPath("/nonexistent/libkvxmsgres.so");
  // The library has a text for this code, as the test above shows, so the message can only come
  // from the failed load.
  seen = show(0xC1910003);
  EXPECT_EQ(seen.caption, QStringLiteral("Error"));
  EXPECT_EQ(seen.text, QStringLiteral("Unable to load MessageResource.DLL!"));
}

}  // namespace
}  // namespace kvx::test
