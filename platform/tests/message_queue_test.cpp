/*
 * Exercises a per-thread message queue through its public calls: posting, filtered reading,
 * quitting, sending, timers and a file descriptor to poll. Most tests run their body on a new
 * thread, post or arm something, then read it back and compare order, return values and error
 * codes. WindowScript records the messages a window procedure receives, or answers them through
 * its handler, which shows whether a message was dispatched or only queued. Timer tests depend on
 * real sleeps, with intervals much shorter than the waits around them.
 */
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "kvx/platform/message_queue.h"
#include "kvx/platform/platform_error.h"
#include "kvx/platform/thread.h"
#include "test_window.h"

namespace kvx::platform {
namespace {

using namespace std::chrono_literals;
using test::WindowScript;

// Every test runs on a fresh thread, so each starts with an empty queue of
// its own and leaves nothing behind.
template <typename Body>
void onFreshThread(Body body) {
  // The join lets a body capture the caller's locals by reference, and lets the caller read what
  // the body wrote without further locking.
  std::thread thread(body);
  thread.join();
}

// Takes out each message the filter admits, oldest first, and stops at the first peek that finds
// nothing, so it never blocks. Passing 0 for both first and last sets no limit on the message
// number.
std::vector<uint32_t> drain(HWND filter, uint32_t first, uint32_t last) {
  std::vector<uint32_t> seen;
  MSG msg;
  while (peekMessage(&msg, filter, first, last, PM_REMOVE)) seen.push_back(msg.message);
  return seen;
}

TEST(MessageQueue, PostedMessagesComeInOrderThroughTheirFilters) {
  onFreshThread([] {
    WindowScript scriptA, scriptB;
    HWND a = test::createTestWindow(scriptA);
    HWND b = test::createTestWindow(scriptB);
    EXPECT_TRUE(postMessage(a, WM_USER + 1, 11, 0));
    EXPECT_TRUE(postMessage(b, WM_USER + 2, 0, 0));
    EXPECT_TRUE(postMessage(nullptr, WM_USER + 3, 0, 0));  // a thread message
    EXPECT_TRUE(postMessage(a, WM_USER + 4, 0, 0));
    EXPECT_TRUE(postMessage(a, WM_APP + 5, 0, 0));

    MSG msg;
    // Reading with PM_NOREMOVE leaves the message queued, so WM_USER + 1 must turn up again when
    // window a is drained below.
    ASSERT_TRUE(peekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.hwnd, a);
    EXPECT_EQ(msg.message, WM_USER + 1u);
    EXPECT_EQ(msg.wParam, 11u);

    // The order of these drains matters. Each narrow filter must leave the other messages in
    // place, and the unfiltered drain comes last because it would take them all. WM_APP + 5 also
    // belongs to window a, but lies above WM_USER + 100, so the range leaves it for the last
    // drain.
    EXPECT_EQ(drain(kThreadMessagesOnly, 0, 0), (std::vector<uint32_t>{WM_USER + 3}));
    EXPECT_EQ(drain(a, WM_USER, WM_USER + 100), (std::vector<uint32_t>{WM_USER + 1, WM_USER + 4}));
    EXPECT_EQ(drain(b, 0, 0), (std::vector<uint32_t>{WM_USER + 2}));
    EXPECT_EQ(drain(nullptr, 0, 0), (std::vector<uint32_t>{WM_APP + 5}));

    // Nothing was dispatched: peeking never runs posted messages.
    EXPECT_EQ(scriptA.messages(), (std::vector<uint32_t>{WM_NCCREATE, WM_CREATE}));
    destroyWindow(a);
    destroyWindow(b);
  });
}

TEST(MessageQueue, ReadingThroughAForeignOrDeadWindowIsAnError) {
  WindowScript script;
  HWND foreign = nullptr;
  onFreshThread([&] { foreign = test::createTestWindow(script); });  // dies with its thread
  WindowScript ownScript;
  HWND own = test::createTestWindow(ownScript);
  HWND dead = test::createTestWindow(ownScript);
  destroyWindow(dead);
  for (HWND filter : {foreign, dead}) {
    uint32_t error = 0;
    MSG msg;
    // getMessage has three outcomes: 1 for a message, 0 for WM_QUIT and -1 for an error. A loop
    // that tests only for nonzero would therefore treat this failure as a message. peekMessage has
    // just true and false, so a bad filter looks like an empty queue there.
    EXPECT_EQ(getMessage(&msg, filter, 0, 0, &error), -1);
    EXPECT_EQ(error, error::kInvalidWindowHandle);
    EXPECT_FALSE(peekMessage(&msg, filter, 0, 0, PM_REMOVE));
  }
  destroyWindow(own);
}

TEST(MessageQueue, DispatchRunsTheProcedureOfTheMessagesWindow) {
  onFreshThread([] {
    WindowScript script;
    script.handler = [](HWND, uint32_t message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
      // The reply is built from both parameters, 40 + 2 = 42, so the dispatch result shows that
      // each reached the procedure and that its return value came back.
      if (message == WM_COMMAND) return static_cast<LRESULT>(wParam) + lParam;
      return std::nullopt;
    };
    HWND window = test::createTestWindow(script);
    EXPECT_TRUE(postMessage(window, WM_COMMAND, 40, 2));
    EXPECT_TRUE(postMessage(nullptr, WM_COMMAND, 1, 1));
    MSG msg;
    ASSERT_EQ(getMessage(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(dispatchMessage(&msg), 42);
    ASSERT_EQ(getMessage(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(dispatchMessage(&msg), 0);  // thread messages have no procedure
    // WM_COMMAND is not a keystroke message, so there is nothing to translate.
    EXPECT_FALSE(translateMessage(&msg));
    destroyWindow(window);
  });
}

TEST(MessageQueue, QuitComesAfterThePostedMessagesAndPassesEveryFilter) {
  onFreshThread([] {
    EXPECT_TRUE(postMessage(nullptr, WM_USER, 0, 0));
    // The quit request is made between two posts, yet both posts are read before it. It therefore
    // does not hold a place in the posted order.
    postQuitMessage(7);
    EXPECT_TRUE(postMessage(nullptr, WM_USER + 1, 0, 0));
    MSG msg;
    EXPECT_EQ(getMessage(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, WM_USER + 0u);
    EXPECT_EQ(getMessage(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, WM_USER + 1u);
    // The range admits only WM_APP, which WM_QUIT lies outside. The quit is delivered all the
    // same, and the return value 0 is what ends a message loop.
    EXPECT_EQ(getMessage(&msg, nullptr, WM_APP, WM_APP), 0);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(peekMessage(&msg, nullptr, 0, 0, PM_REMOVE));  // taken once
  });
}

TEST(MessageQueue, AFullQueueRefusesPostsInsteadOfGrowing) {
  onFreshThread([] {
    // Each message carries its index in wParam, so the 0 read back below proves that the oldest
    // message leaves first and that the refused post displaced nothing.
    for (size_t i = 0; i < kPostedMessageLimit; ++i) ASSERT_TRUE(postMessage(nullptr, WM_USER, i, 0));
    uint32_t error = 0;
    EXPECT_FALSE(postThreadMessage(currentThreadId(), WM_USER, 0, 0, &error));
    EXPECT_EQ(error, error::kNotEnoughQuota);
    MSG msg;
    ASSERT_TRUE(peekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_TRUE(postMessage(nullptr, WM_USER, 0, 0));  // room again
  });
}

TEST(MessageQueue, ThreadMessagesReachLiveQueuesOnly) {
  uint32_t endedThread = 0;
  onFreshThread([&] {
    // Without this call the later post could fail merely because the thread never had a queue.
    // Here it must fail because the thread has ended.
    messageQueueDescriptor();  // makes the queue
    endedThread = currentThreadId();
  });
  uint32_t error = 0;
  EXPECT_FALSE(postThreadMessage(endedThread, WM_USER, 0, 0, &error));
  EXPECT_EQ(error, error::kInvalidThreadId);

  std::atomic<uint32_t> received{0};
  std::atomic<uint32_t> id{0};
  std::thread reader([&] {
    // The queue has to exist before the id is published, since the main thread posts as soon as it
    // sees the id.
    messageQueueDescriptor();
    id = currentThreadId();
    id.notify_all();
    MSG msg;
    if (getMessage(&msg, nullptr, 0, 0) > 0) received = static_cast<uint32_t>(msg.wParam);
  });
  // Blocks only while id is still 0, so a notification sent before this line is not lost.
  id.wait(0);
  EXPECT_TRUE(postThreadMessage(id, WM_USER, 99, 0));
  reader.join();
  EXPECT_EQ(received.load(), 99u);
}

TEST(MessageQueue, TheDescriptorIsReadableExactlyWhileSomethingWaits) {
  onFreshThread([] {
    int fd = messageQueueDescriptor();
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(test::readableWithin(fd, 0));
    EXPECT_TRUE(postMessage(nullptr, WM_USER, 0, 0));
    EXPECT_TRUE(test::readableWithin(fd, 0));
    MSG msg;
    // A peek that removes nothing must not use up the descriptor's readiness either, or a poll
    // loop would sleep with a message still waiting.
    peekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_TRUE(test::readableWithin(fd, 0));  // still there
    peekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
    EXPECT_FALSE(test::readableWithin(fd, 0));
    // A pending quit counts as something waiting, even with no posted message in the queue.
    postQuitMessage(0);
    EXPECT_TRUE(test::readableWithin(fd, 0));
    getMessage(&msg, nullptr, 0, 0);
    EXPECT_FALSE(test::readableWithin(fd, 0));
  });
}

TEST(MessageQueue, SendingOnTheOwnerThreadCallsTheProcedureAtOnce) {
  onFreshThread([] {
    WindowScript script;
    std::vector<uint32_t> seenDuringSend;
    HWND window = nullptr;
    script.handler = [&](HWND self, uint32_t message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
      // The nested send finishes inside the outer one: 50 - 8 = 42, doubled to 84. If sends went
      // through the queue, this thread would wait for itself.
      if (message == WM_USER) return sendMessage(self, WM_USER + 1, wParam, lParam) * 2;  // nested
      if (message == WM_USER + 1) return static_cast<LRESULT>(wParam) - lParam;
      return std::nullopt;
    };
    window = test::createTestWindow(script);
    EXPECT_EQ(sendMessage(window, WM_USER, 50, 8), 84);
    EXPECT_FALSE(test::readableWithin(messageQueueDescriptor(), 0));  // nothing was queued
    destroyWindow(window);
  });
}

TEST(MessageQueue, ADueTimerWakesTheDescriptorAndIsQueuedOnceAtATime) {
  onFreshThread([] {
    WindowScript script;
    HWND window = test::createTestWindow(script);
    int fd = messageQueueDescriptor();
    ASSERT_EQ(setTimer(window, 5, 20), 5u);
    // Nobody reads the queue: the descriptor turns readable by itself.
    ASSERT_TRUE(test::readableWithin(fd, 5000));
    // About five intervals of 20 ms go by unread. The one waiting WM_TIMER has to stand for them
    // all.
    std::this_thread::sleep_for(100ms);  // several more intervals pass

    MSG msg;
    ASSERT_TRUE(peekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_FALSE(peekMessage(&msg, nullptr, 0, 0, PM_REMOVE));  // not one per interval
    EXPECT_FALSE(test::readableWithin(fd, 0));

    // A thread timer gets a fresh id and comes to getMessage.
    uintptr_t threadTimer = setTimer(nullptr, 0, 10);
    ASSERT_NE(threadTimer, 0u);
    // With the window's timer stopped, the thread timer is the only source left for the getMessage
    // below.
    ASSERT_TRUE(killTimer(window, 5));
    ASSERT_EQ(getMessage(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, threadTimer);
    EXPECT_TRUE(killTimer(nullptr, threadTimer));
    EXPECT_FALSE(killTimer(nullptr, threadTimer));
    destroyWindow(window);
  });
}

TEST(MessageQueue, KilledTimersAndTimersOfDestroyedWindowsFallSilent) {
  onFreshThread([] {
    WindowScript script;
    HWND killed = test::createTestWindow(script);
    HWND destroyed = test::createTestWindow(script);
    EXPECT_NE(setTimer(killed, 1, 10), 0u);
    EXPECT_NE(setTimer(destroyed, 2, 10), 0u);
    std::this_thread::sleep_for(30ms);
    MSG msg;
    // Looks without removing, so a tick of this timer is still pending when the timer is killed.
    ASSERT_TRUE(peekMessage(&msg, killed, 0, 0, PM_NOREMOVE));  // one is due
    killTimer(killed, 1);
    destroyWindow(destroyed);
    // Killing a timer and destroying its window must each withdraw a tick that is already due, not
    // just prevent later ones. The 50 ms wait below leaves room for five more intervals of 10 ms
    // to show themselves.
    EXPECT_FALSE(peekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(test::readableWithin(messageQueueDescriptor(), 50));
    destroyWindow(killed);
  });
}

TEST(MessageQueue, TimersBelongToTheThreadOfTheirWindow) {
  WindowScript script;
  HWND window = test::createTestWindow(script);
  uint32_t error = 0;
  // The window belongs to the test's own thread, so the fresh thread is refused: 0 instead of a
  // timer id, with the reason in error.
  onFreshThread([&] { EXPECT_EQ(setTimer(window, 1, 100, &error), 0u); });
  EXPECT_EQ(error, error::kAccessDenied);
  destroyWindow(window);
}

}  // namespace
}  // namespace kvx::platform
