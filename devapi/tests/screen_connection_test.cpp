// Fields fed by connections: data arriving in window mode lands in the
// field, and the field's receives end with the call.
#include <QLineEdit>

#include "connection_table.h"
#include "devapi_test_support.h"
#include "screen_test_support.h"

namespace kvx::test {
namespace {

// Feeds text fields from a socket connection and checks how the data, the keys and the end of a
// call act on the wait and on the receive behind it. SetUp opens a screen, connects peer_ to
// server_ and sets the end-of-message rule; the tests then write into server_ and read on id_.
// Each field test calls twice at one position: the first call shows the field and returns at once,
// the second waits. As that call blocks the test's thread, a second thread sends, types or
// destroys, and is joined before the results are checked.
class ScreenConnectionTest : public ScreenTest {
protected:
  void SetUp() override {
    ScreenTest::SetUp();
    id_ = peer_.connect(&server_);
    ASSERT_NE(id_, 0u);
    // The 13 is the carriage return that ends each message the tests send. It marks the end only:
    // "scanned\r" reaches the field as "scanned".
    ASSERT_EQ(KVXSetEOMEx(1, 13, 0, id_), dst::kSuccess);
  }

  // Whether the connection's receive thread still waits for data: an
  // armed socket receive holds a wake-up port.
  bool receivePending() {
    // front() needs the id to be in the connection table still, so this may be called only while
    // the connection is open.
    devapi::ConnectionPtr record = devapi::connectionTable().select(id_).front();
    return record->wakePort.load() != 0;
  }

  // Waits (up to a limit) until the connection's receive has ended.
  bool receiveEnds() {
    // The deadline turns a receive that never ends into a failed expectation instead of a hanging
    // test. The port is polled because the receive may end on its own thread a little after the
    // call has returned.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (receivePending()) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // The counterpart of receiveEnds. A test that checks the cancel calls this before it presses a
  // key; otherwise the key could end the wait before a receive was armed, and receiveEnds would
  // succeed with nothing cancelled.
  bool receiveStarts() {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!receivePending()) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // Reads the widget through onScreen, and finds it by the cursor. The cursor must therefore still
  // be at the field's position, with a field there.
  QString fieldText() {
    return onScreen([](Screen& screen) {
      return qobject_cast<QLineEdit*>(screen.itemAtCursor(ItemKind::Field)->control.data())->text();
    });
  }

  TcpPeer peer_;
  platform::StreamSocket server_;
  uint32_t id_ = 0;
};

TEST_F(ScreenConnectionTest, DataEndsTheWaitWithFlag2000AndNamesItsConnection) {
  char16_t buffer[32] = {};
  uint32_t from = 0;
  ASSERT_EQ(KVXReceiveFieldEx(screen_, id_, kNoTimeout, 0, 0x2000, fieldSizes(20), &from, buffer), kKeyOrdinary);
  // The talker sends only once the main thread is waiting, so the data meets a waiting field. If
  // that never happens, untilWaiting gives false and nothing is sent.
  std::thread talker([this] {
    if (untilWaiting()) sendBytes(server_, "4006381333931\r");
  });
  EXPECT_EQ(KVXReceiveFieldEx(screen_, id_, kNoTimeout, 0, 0x2000, fieldSizes(20), &from, buffer), kKeyData);
  talker.join();
  EXPECT_EQ(std::u16string(buffer), u"4006381333931");
  // The caller learns the source through from, which started as 0, a value SetUp rules out for a
  // valid id.
  EXPECT_EQ(from, id_);
  EXPECT_EQ(fieldText(), QStringLiteral("4006381333931"));
}

TEST_F(ScreenConnectionTest, WithoutFlag2000DataFillsTheFieldAndAKeyEndsTheWait) {
  char16_t buffer[32] = {};
  uint32_t from = 0;
  ASSERT_EQ(KVXReceiveFieldEx(screen_, id_, kNoTimeout, 0, 0x4000, fieldSizes(20), &from, buffer), kKeyOrdinary);
  std::thread talker([this] {
    if (!untilWaiting()) return;
    sendBytes(server_, "scanned\r");
    // The field shows the data once it has come; then the person adds to it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The "!" must come after the data for the text to be "scanned!". When the time runs out the
    // keys are pressed all the same, so the wait ends and the test fails on the text instead of
    // hanging.
    while (fieldText() != QStringLiteral("scanned") && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    onFocused(typing("!", Qt::Key_Return));
  });
  EXPECT_EQ(KVXReceiveFieldEx(screen_, id_, kNoTimeout, 0, 0x4000, fieldSizes(20), &from, buffer), kKeyEnter);
  talker.join();
  EXPECT_EQ(std::u16string(buffer), u"scanned!");
  EXPECT_EQ(from, id_);
}

// Ten digits go into a field of five characters: "0123456789" arrives as "01234", and the wait
// still ends with the data code.
TEST_F(ScreenConnectionTest, DataLongerThanTheFieldIsCutToItsLength) {
  char16_t buffer[32] = {};
  ASSERT_EQ(KVXReceiveFieldEx(screen_, id_, kNoTimeout, 0, 0x2000, fieldSizes(5), nullptr, buffer), kKeyOrdinary);
  std::thread talker([this] {
    if (untilWaiting()) sendBytes(server_, "0123456789\r");
  });
  EXPECT_EQ(KVXReceiveFieldEx(screen_, id_, kNoTimeout, 0, 0x2000, fieldSizes(5), nullptr, buffer), kKeyData);
  talker.join();
  EXPECT_EQ(std::u16string(buffer), u"01234");
}

TEST_F(ScreenConnectionTest, TheIdFormCancelsItsReceivesWhenTheCallEnds) {
  char16_t buffer[32] = {};
  ASSERT_EQ(KVXReceiveFieldEx(screen_, id_, kNoTimeout, 0, 0x4000, fieldSizes(20), nullptr, buffer), kKeyOrdinary);
  std::thread person([this] {
    if (untilWaiting() && receiveStarts()) onFocused(typing("typed", Qt::Key_Return));
  });
  EXPECT_EQ(KVXReceiveFieldEx(screen_, id_, kNoTimeout, 0, 0x4000, fieldSizes(20), nullptr, buffer), kKeyEnter);
  person.join();
  EXPECT_TRUE(receiveEnds());
}

// The name form arms with the call's timeout, here none: without the
// cancel, its receive would stay armed on the field after the call.
TEST_F(ScreenConnectionTest, TheNameFormCancelsItsReceivesWhenTheCallEndsToo) {
  char16_t buffer[32] = {};
  // The name form takes a list of names closed by a null pointer.
  const char16_t* names[] = {u"127.0.0.1", nullptr};
  ASSERT_EQ(KVXReceiveField(screen_, names, kNoTimeout, 0, 0x4000, fieldSizes(20), nullptr, buffer), kKeyOrdinary);
  std::thread person([this] {
    if (untilWaiting() && receiveStarts()) onFocused(typing("typed", Qt::Key_Return));
  });
  EXPECT_EQ(KVXReceiveField(screen_, names, kNoTimeout, 0, 0x4000, fieldSizes(20), nullptr, buffer), kKeyEnter);
  person.join();
  EXPECT_TRUE(receiveEnds());
  EXPECT_EQ(std::u16string(buffer), u"typed");
}

TEST_F(ScreenConnectionTest, TheNameFormTakesDataFromTheNamedConnection) {
  char16_t buffer[32] = {};
  const char16_t* names[] = {u"127.0.0.1", nullptr};
  ASSERT_EQ(KVXReceiveField(screen_, names, 5000, 0, 0x2000, fieldSizes(20), nullptr, buffer), kKeyOrdinary);
  std::thread talker([this] {
    if (untilWaiting()) sendBytes(server_, "by name\r");
  });
  EXPECT_EQ(KVXReceiveField(screen_, names, 5000, 0, 0x2000, fieldSizes(20), nullptr, buffer), kKeyData);
  talker.join();
  EXPECT_EQ(std::u16string(buffer), u"by name");
}

TEST_F(ScreenConnectionTest, DestroyingTheScreenWhileAFieldWaitsOnAConnectionLeavesNothingBehind) {
  // Both outputs hold known values, so the checks after the call show that a wait ended by the
  // destroy writes neither of them.
  char16_t buffer[32] = u"kept";
  uint32_t from = 0;
  ASSERT_EQ(KVXReceiveFieldEx(screen_, id_, kNoTimeout, 0, 0x2000, fieldSizes(20), &from, buffer), kKeyOrdinary);
  std::thread destroyer([this] {
    // Waiting for the armed receive makes sure the screen goes away while the connection still has
    // a receive for the field.
    if (untilWaiting() && receiveStarts()) {
      EXPECT_EQ(KVXDestroyScreen(screen_), kOk);
    }
  });
  {
    Watchdog watchdog("a field whose screen is destroyed");
    EXPECT_EQ(KVXReceiveFieldEx(screen_, id_, kNoTimeout, 0, 0x2000, fieldSizes(20), &from, buffer), kNoScreen);
  }
  destroyer.join();
  EXPECT_TRUE(receiveEnds());
  EXPECT_EQ(std::u16string(buffer), u"kept");
  EXPECT_EQ(from, 0u);
  // The connection still works for its next reader.
  sendBytes(server_, "after\r");
  devapi::InputRecord record{};
  // A receive left over from the destroyed field would take this message first, so getting "after"
  // here also shows that none remained.
  EXPECT_EQ(KVXReceiveInputEx(nullptr, id_, 5000, &record), dst::kSuccess);
  EXPECT_EQ(dataOf(record), "after");
}

}  // namespace
}  // namespace kvx::test
