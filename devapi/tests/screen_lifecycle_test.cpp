// Calls without a screen, and a screen destroyed or cleared while a call
// waits on it (run under the sanitizers: nothing may be used after it is
// freed).
#include "screen_test_support.h"

namespace kvx::test {
namespace {

// Covers the ends of a screen's life: calls with no screen, a screen destroyed or cleared under a
// waiting call, a window asked to close, and a process that exits with its screen up. A wait that
// loses its control must return kNoScreen and leave the caller's outputs alone. As the waiting
// call blocks its thread, a second thread destroys or clears the screen once untilWaiting reports
// the wait, and a Watchdog bounds the call. Clearing keeps the screen usable, while after a
// destroy a new one has to be created.
TEST(ScreenWithoutScreen, EveryCallFailsWithNoScreen) {
  HWND none = nullptr;
  int32_t column = 0;
  int32_t row = 0;
  uint32_t key = 0;
  int32_t selection = 0;
  char16_t buffer[8] = {};
  const char16_t* lines[] = {u"a", nullptr};
  // The lambdas pass a null window, and the short timeout of 10 keeps the field and key calls from
  // blocking for long if they should wait after all.
  const std::vector<std::pair<const char*, std::function<uint32_t()>>> calls = {
      {"KVXDestroyScreen", [&] { return KVXDestroyScreen(none); }},
      {"KVXSetCursorXY", [&] { return KVXSetCursorXY(none, 1, 1); }},
      {"KVXGetCursorXY", [&] { return KVXGetCursorXY(none, &column, &row); }},
      {"KVXPuts", [&] { return KVXPuts(none, u"x", 0); }},
      {"KVXButton", [&] { return KVXButton(none, u"x", 0); }},
      {"KVXListBox", [&] { return KVXListBox(none, lines, 0, 1, &selection); }},
      {"KVXReceiveField", [&] { return KVXReceiveField(none, nullptr, 10, 0, 0, 4, nullptr, buffer); }},
      {"KVXReceiveFieldEx", [&] { return KVXReceiveFieldEx(none, 0, 10, 0, 0, 4, nullptr, buffer); }},
      {"KVXGetch", [&] { return KVXGetch(none, &key, 10); }},
  };
  // Before any screen, and after one was destroyed.
  for (int round = 0; round < 2; ++round) {
    for (const auto& [name, call] : calls) {
      SCOPED_TRACE(name);
      EXPECT_EQ(call(), kNoScreen);
    }
    // Clearing is outside the table because it reports failure as 0 instead of kNoScreen.
    EXPECT_EQ(KVXClearScreen(none), 0u);
    // Only the first round creates and destroys a screen, so the second round repeats the calls in
    // a process that has had one.
    if (round == 0) {
      int instance = 1;
      HWND screen = KVXCreateScreen(&instance);
      ASSERT_NE(screen, nullptr);
      EXPECT_EQ(KVXDestroyScreen(screen), kOk);
      EXPECT_FALSE(platform::isWindow(screen));
    }
  }
  EXPECT_EQ(KVXCreateScreen(nullptr), nullptr);
  EXPECT_EQ(KVXCreateScreenEx(nullptr, u"Courier New", 12), nullptr);
}

using ScreenLifecycleTest = ScreenTest;

TEST_F(ScreenLifecycleTest, DestroyingTheScreenEndsEveryKindOfWait) {
  // The lambdas capture this and read screen_ when they run, so each one uses the screen created
  // at the end of the round before.
  const std::vector<std::pair<const char*, std::function<uint32_t()>>> waits = {
      {"button", [this] { return KVXButton(screen_, u"Wait", 0); }},
      {"list",
       [this] {
         const char16_t* lines[] = {u"a", u"b", nullptr};
         int32_t selection = 5;
         const uint32_t code = KVXListBox(screen_, lines, 0, 2, &selection);
         // 5 is not an index of the two lines, so finding it again shows that the ended wait wrote
         // no selection.
         EXPECT_EQ(selection, 5);
         return code;
       }},
      {"field",
       [this] {
         char16_t buffer[8] = u"kept";
         (void)KVXReceiveFieldEx(screen_, 0, kNoTimeout, 0, 0x4000, 6, nullptr, buffer);
         // The field needs this second call to wait, as the first only shows it. The other three
         // kinds wait on their first call.
         const uint32_t code = KVXReceiveFieldEx(screen_, 0, kNoTimeout, 0, 0x4000, 6, nullptr, buffer);
         EXPECT_EQ(std::u16string(buffer), u"kept");
         return code;
       }},
      {"key reader", [this] { return KVXGetch(screen_, nullptr, kNoTimeout); }},
  };
  for (const auto& [name, wait] : waits) {
    SCOPED_TRACE(name);
    std::thread destroyer([this] {
      if (untilWaiting()) {
        EXPECT_EQ(KVXDestroyScreen(screen_), kOk);
      }
    });
    {
      Watchdog watchdog(name);
      EXPECT_EQ(wait(), kNoScreen);
    }
    // The thread must be done before screen_ is assigned below, since it reads that member for the
    // destroy call.
    destroyer.join();
    // Gives the next round a screen, and the last round leaves one for the fixture's teardown.
    screen_ = KVXCreateScreen(&instanceTag_);
    ASSERT_NE(screen_, nullptr);
  }
}

TEST_F(ScreenLifecycleTest, ClearingTheScreenEndsAWaitAndTheScreenGoesOn) {
  std::thread clearer([this] {
    if (untilWaiting()) {
      EXPECT_NE(KVXClearScreen(screen_), 0u);
    }
  });
  {
    Watchdog watchdog("a button whose screen is cleared");
    // The wait ends with the same code as after a destroy, although the window remains, because
    // the button it waited on is gone.
    EXPECT_EQ(KVXButton(screen_, u"Wait", 0), kNoScreen);
  }
  clearer.join();
  WhenWaiting driver(pressing({{Qt::Key_Return, Qt::NoModifier}}));
  // Shows that the cleared screen still takes new controls and keys.
  EXPECT_EQ(KVXButton(screen_, u"Again", 0), kKeySelect);
}

TEST_F(ScreenLifecycleTest, AClosedWindowStaysForTheApplication) {
  // The close is tried twice, first through Qt on the UI thread and then as a WM_CLOSE message,
  // and neither may take the window away.
  const bool visible = devapi::callOnUiThread([] {
                         QWidget* window = Screen::current()->window();
                         window->close();
                         return window->isVisible();
                       }).value();
  EXPECT_TRUE(visible);
  (void)platform::sendMessage(screen_, platform::WM_CLOSE, 0, 0);
  EXPECT_TRUE(platform::isWindow(screen_));
}

}  // namespace
}  // namespace kvx::test

namespace kvx::test {
namespace {

// An application that exits with its screen still up, right after a key
// ended its wait (the UI thread still busy with the key's release): the
// screen and its UI thread end on the way out without tripping over what
// the process has already let go.
TEST(ScreenAtExit, AScreenLeftUpEndsCleanlyWhenTheProcessExits) {
  // Runs in a child process so that its exit can be observed. Codes 3 and 4 tell which step failed
  // before the exit; any other nonzero status comes from the way out.
  const int status = runInChild([] {
    int instance = 1;
    HWND screen = KVXCreateScreen(&instance);
    if (screen == nullptr) return 3;
    (void)KVXPuts(screen, u"left up", 0);
    (void)KVXReceiveFieldEx(screen, 0, 0, 0, 0, fieldSizes(8), nullptr, nullptr);
    WhenWaiting driver([](QWidget* field) {
      QTest::keyClicks(field, QStringLiteral("abc"));
      QTest::keyClick(field, Qt::Key_Return);
    });
    // Eight characters, the field's length, and the terminator.
    char16_t buffer[9] = {};
    if (KVXReceiveFieldEx(screen, 0, kNoTimeout, 0, 0x4000, fieldSizes(8), nullptr, buffer) != kKeyEnter) return 4;
    // std::exit does not destroy the local objects of this function, but it does run the exit
    // handlers and the destructors of static objects, with the screen still up.
    std::exit(0);
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace kvx::test
