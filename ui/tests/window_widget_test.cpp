/*
 * Checks the tie between a platform window and a QWidget: lookup from either side, refused ties,
 * and what destroying one side does to the other. Deleting the widget destroys the window at once.
 * Destroying the window cuts the tie at once but leaves the widget to a deferred delete, which the
 * tests deliver by hand because they run no event loop.
 */
#include "kvx/ui/window_widget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

#include "kvx/platform/message_queue.h"
#include "test_window.h"

namespace kvx::ui {
namespace {

using namespace platform;
using test::WindowScript;

// The null receiver means every object with a pending deferred delete, not one widget.
void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(WindowWidget, EachIsFoundFromTheOtherAndMessagesStillReachTheProcedure) {
  WindowScript script;
  script.handler = [](HWND, uint32_t message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_USER) return 31;
    return std::nullopt;
  };
  HWND window = test::createTestWindow(script);
  auto* widget = new QWidget;
  ASSERT_TRUE(tieWindowToWidget(window, widget));
  EXPECT_EQ(widgetForWindow(window), widget);
  EXPECT_EQ(windowForWidget(widget), window);
  EXPECT_EQ(sendMessage(window, WM_USER, 0, 0), 31);

  // One tie per window and per widget.
  QWidget other;
  WindowScript otherScript;
  HWND otherWindow = test::createTestWindow(otherScript);
  // Each refused call pairs one tied side with a free one, so the existing tie alone is the reason
  // for refusal.
  EXPECT_FALSE(tieWindowToWidget(window, &other));
  EXPECT_FALSE(tieWindowToWidget(otherWindow, widget));
  EXPECT_EQ(windowForWidget(&other), nullptr);
  destroyWindow(otherWindow);
  // This also disposes of the heap widget: the window's end schedules its deletion and the next
  // call carries it out.
  destroyWindow(window);
  runDeferredDeletes();
}

TEST(WindowWidget, DestroyingTheWidgetDestroysTheWindow) {
  WindowScript script;
  HWND window = test::createTestWindow(script);
  auto* widget = new QWidget;
  ASSERT_TRUE(tieWindowToWidget(window, widget));
  delete widget;
  EXPECT_FALSE(isWindow(window));
  EXPECT_TRUE(script.received(WM_DESTROY));
  EXPECT_TRUE(script.received(WM_NCDESTROY));
  EXPECT_EQ(widgetForWindow(window), nullptr);
}

TEST(WindowWidget, DestroyingTheWindowLetsTheWidgetGo) {
  WindowScript script;
  HWND window = test::createTestWindow(script);
  // QPointer turns null when its widget is deleted, which lets the test see when that happens.
  QPointer<QWidget> widget = new QWidget;
  ASSERT_TRUE(tieWindowToWidget(window, widget));
  ASSERT_TRUE(destroyWindow(window));
  EXPECT_EQ(windowForWidget(widget), nullptr);
  EXPECT_EQ(widgetForWindow(window), nullptr);
  EXPECT_FALSE(widget.isNull());  // not while the window's code may still use it
  runDeferredDeletes();
  EXPECT_TRUE(widget.isNull());
  EXPECT_TRUE(script.received(WM_NCDESTROY));
}

TEST(WindowWidget, TiesAreRefusedAcrossThreadsAndForDeadWindows) {
  WindowScript script;
  HWND foreign = nullptr;
  std::thread other([&] { foreign = test::createTestWindow(script); });  // dies with its thread
  other.join();
  WindowScript ownScript;
  HWND mine = test::createTestWindow(ownScript);
  // Atomic because the main thread spins on it until the other thread's window exists.
  std::atomic<HWND> elsewhere{nullptr};
  std::thread owner([&] {
    elsewhere = test::createTestWindow(script);
    // Keep it alive until the main thread has tried.
    MSG msg;
    getMessage(&msg, nullptr, 0, 0);
  });
  while (!isWindow(elsewhere)) std::this_thread::yield();

  QWidget widget;
  // Three separate reasons for refusal follow: a dead window, a live window of another thread, and
  // a null widget with a window that is otherwise fit.
  EXPECT_FALSE(tieWindowToWidget(foreign, &widget));
  EXPECT_FALSE(tieWindowToWidget(elsewhere, &widget));
  EXPECT_FALSE(tieWindowToWidget(mine, nullptr));
  EXPECT_EQ(windowForWidget(&widget), nullptr);
  // Any message would do: it makes getMessage return, so the owner thread can end and be joined.
  // It is posted only after the refusals, which need that window alive.
  EXPECT_TRUE(postMessage(elsewhere, WM_USER, 0, 0));
  owner.join();
  destroyWindow(mine);
}

}  // namespace
}  // namespace kvx::ui
