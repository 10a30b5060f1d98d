// Helpers for the screen tests. The test's own thread is the application's
// thread and blocks in the waiting calls, as an application's does; the
// screen runs on the library's own UI thread (these programs make no
// QApplication), and a helper thread drives its controls there with QTest
// once the application thread waits.
#pragma once

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "kvx/devapi.h"
#include "kvx/devapi/screen.h"
#include "kvx/platform/text.h"
#include "screen_window.h"
#include "test_instance.h"
#include "test_window.h"
#include "ui_thread.h"

namespace kvx::test {

using namespace kvx::devapi::screen;
using platform::HWND;

// Blocks until a call waits on the screen; fails the test (and gives up)
// when none does within the limit, so a missing wait can't hang the run.
inline bool untilWaiting() {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < giveUp) {
    const std::optional<bool> waiting = devapi::callOnUiThread([] {
      Screen* screen = Screen::current();
      return screen != nullptr && screen->waiting();
    });
    if (waiting.value_or(false)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ADD_FAILURE() << "no call waited on the screen";
  return false;
}

// The control with the screen's focus, on the UI thread.
inline QWidget* focusedControl() {
  Screen* screen = Screen::current();
  return screen != nullptr && screen->window() != nullptr ? screen->window()->focusWidget() : nullptr;
}

// Runs `action` on the UI thread with the focused control.
inline void onFocused(const std::function<void(QWidget*)>& action) {
  (void)devapi::runOnUiThread([&] {
    QWidget* focused = focusedControl();
    if (focused == nullptr) {
      ADD_FAILURE() << "no control has the focus";
      return;
    }
    action(focused);
  });
}

// A thread that, once the application thread waits, drives the focused
// control with `action`.
class WhenWaiting {
public:
  explicit WhenWaiting(std::function<void(QWidget*)> action)
      : thread_([action = std::move(action)] {
          if (untilWaiting()) onFocused(action);
        }) {}
  ~WhenWaiting() { thread_.join(); }

private:
  std::thread thread_;
};

// Key presses as a person types them.
inline std::function<void(QWidget*)> typing(const QString& text, Qt::Key end = Qt::Key_unknown) {
  return [text, end](QWidget* control) {
    if (!text.isEmpty()) QTest::keyClicks(control, text);
    if (end != Qt::Key_unknown) QTest::keyClick(control, end);
  };
}

inline std::function<void(QWidget*)> pressing(std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys) {
  return [keys = std::move(keys)](QWidget* control) {
    for (const auto& [key, modifiers] : keys) QTest::keyClick(control, key, modifiers);
  };
}

// A screen per test, destroyed at the end, in a device instance of its own.
class ScreenTest : public ::testing::Test {
protected:
  void SetUp() override {
    screen_ = KVXCreateScreenEx(&instanceTag_, nullptr, 0);
    ASSERT_NE(screen_, nullptr);
  }
  void TearDown() override {
    (void)KVXDestroyScreen(screen_);
    KVXCloseAllConnections();
  }

  // Runs `work` on the UI thread with the screen.
  template <typename Work>
  auto onScreen(Work work) {
    return devapi::callOnUiThread([&] { return work(*Screen::current()); }).value();
  }

  static std::string utf8(const char16_t* text) { return platform::utf16ToUtf8(text); }

  TestInstance instance_;
  int instanceTag_ = 1;
  HWND screen_ = nullptr;
};

}  // namespace kvx::test
