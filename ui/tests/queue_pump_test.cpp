/*
 * Checks that platform window messages get through while a Qt event loop runs the thread, with a
 * QueuePump on that thread joining the two. The tests pair a scripted window with a pump, then
 * enter a Qt loop that a handler, a Qt timer or a posted WM_QUIT must end. On the main thread the
 * loop's exit code tells which ending came.
 */
#include "kvx/ui/queue_pump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "kvx/platform/message_queue.h"
#include "kvx/platform/thread.h"
#include "test_window.h"

namespace kvx::ui {
namespace {

using namespace platform;
using test::WindowScript;

constexpr uint32_t kPing = WM_USER + 1;
constexpr uint32_t kNote = WM_USER + 2;
// Must differ from the exit codes the tests expect (5, 0 and 1), so that a timeout fails the
// comparison.
constexpr int kGaveUp = 99;

// Runs the application's event loop, ending it with kGaveUp should the
// test's own ending never come.
int execWithLimit() {
  // Being local, the timer dies on return and cannot end a later test's loop.
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(kGaveUp); });
  limit.start(20000);
  return QCoreApplication::exec();
}

TEST(QueuePump, AWorkerSendsToAWindowOfTheRunningQtThreadAndGetsTheResult) {
  std::atomic<uint32_t> ranOn{0};
  std::vector<uint32_t> order;
  WindowScript script;
  script.handler = [&](HWND, uint32_t message, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
    if (message == kPing) {
      ranOn = currentThreadId();
      order.push_back(kPing);
      return static_cast<LRESULT>(w) * l;
    }
    if (message == kNote) order.push_back(kNote);
    return std::nullopt;
  };
  HWND window = test::createTestWindow(script);
  QueuePump pump;
  ASSERT_TRUE(pump.isActive());

  std::atomic<LRESULT> result{0};
  const uint32_t qtThread = currentThreadId();
  std::thread worker([&] {
    // Blocks until the handler has returned 6 * 7 = 42, so kPing is recorded before kNote is even
    // posted.
    result = sendMessage(window, kPing, 6, 7);
    EXPECT_TRUE(postMessage(window, kNote, 0, 0));
    EXPECT_TRUE(postThreadMessage(qtThread, WM_QUIT, 5, 0));  // ends exec() with 5
  });
  EXPECT_EQ(execWithLimit(), 5);
  worker.join();

  EXPECT_EQ(result.load(), 42);
  EXPECT_EQ(ranOn.load(), qtThread);
  EXPECT_EQ(order, (std::vector<uint32_t>{kPing, kNote}));
  destroyWindow(window);
}

TEST(QueuePump, TimersFireWhileQtRunsTheThread) {
  int ticks = 0;
  WindowScript script;
  script.handler = [&](HWND self, uint32_t message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // The third tick kills the timer before leaving the loop, so the count stays at 3.
    if (message == WM_TIMER && ++ticks == 3) {
      killTimer(self, 1);
      QCoreApplication::exit(0);
    }
    return std::nullopt;
  };
  HWND window = test::createTestWindow(script);
  QueuePump pump;
  EXPECT_NE(setTimer(window, 1, 10), 0u);
  EXPECT_EQ(execWithLimit(), 0);
  EXPECT_EQ(ticks, 3);
  destroyWindow(window);
}

TEST(QueuePump, AFloodingProcedureLeavesQtEventsTheirTurn) {
  // The procedure posts to itself for ever; a Qt timer must still run.
  WindowScript script;
  script.handler = [&](HWND self, uint32_t message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == kNote) {
      // Each note handled queues the next, so a pump that drained the queue until empty would
      // never return to Qt.
      EXPECT_TRUE(postMessage(self, kNote, 0, 0));
    }
    return std::nullopt;
  };
  HWND window = test::createTestWindow(script);
  QueuePump pump;
  EXPECT_TRUE(postMessage(window, kNote, 0, 0));
  // The limit timer needs the same turns of the Qt loop, so total starvation shows as a hang, not
  // as kGaveUp.
  QTimer::singleShot(50, [] { QCoreApplication::exit(1); });
  EXPECT_EQ(execWithLimit(), 1);
  destroyWindow(window);
  MSG msg;
  // With the window gone nothing posts again; this removes what is left so that later tests on
  // this thread start with an empty queue.
  while (peekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

TEST(QueuePump, AQThreadPumpsItsOwnQueueAndQuitEndsItsLoop) {
  std::atomic<HWND> window{nullptr};
  std::atomic<uint32_t> ranOn{0};
  WindowScript script;
  script.handler = [&](HWND, uint32_t message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message != kPing) return std::nullopt;
    ranOn = currentThreadId();
    return 17;
  };
  std::atomic<uint32_t> threadId{0};
  QThread* thread = QThread::create([&] {
    QueuePump pump;
    window = test::createTestWindow(script);
    // Stored after the window, because a non-zero id is what tells the main thread that the handle
    // is ready.
    threadId = currentThreadId();
    threadId.notify_all();
    QEventLoop loop;
    loop.exec();  // until WM_QUIT reaches the pump
    destroyWindow(window);
  });
  thread->start();
  threadId.wait(0);
  // May be sent before the loop has started; it then waits until the thread pumps. Its return
  // shows that the loop runs before WM_QUIT is posted.
  EXPECT_EQ(sendMessage(window, kPing, 0, 0), 17);
  EXPECT_EQ(ranOn.load(), threadId.load());
  EXPECT_TRUE(postThreadMessage(threadId, WM_QUIT, 0, 0));
  EXPECT_TRUE(thread->wait(20000));
  delete thread;
  EXPECT_FALSE(isWindow(window));
}

}  // namespace
}  // namespace kvx::ui
