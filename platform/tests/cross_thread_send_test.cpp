/*
 * Sends messages between threads and checks which thread runs the procedure, in what order, and
 * what the sender gets back. WindowThread provides a window with a running message loop; tests
 * that must decide when the queue is read start a plain thread instead and pass the handle out
 * through a promise. The handlers build their results by arithmetic, so the number that returns
 * shows which calls took part. Each test sets a Watchdog, because a lost answer would leave a
 * thread waiting for ever.
 */
#include <algorithm>
#include <barrier>
#include <future>
#include <gtest/gtest.h>
#include <thread>

#include "kvx/platform/message_queue.h"
#include "kvx/platform/platform_error.h"
#include "kvx/platform/thread.h"
#include "test_window.h"

namespace kvx::platform {
namespace {

using test::WindowScript;

constexpr uint32_t kGo = WM_USER + 1;
// The message whose arrival and answer the tests check; kGo starts or marks a step.
constexpr uint32_t kPing = WM_USER + 2;

// A thread that owns one window and runs its message loop until the window
// is destroyed.
class WindowThread {
public:
  // Returns only once the window exists, so window() is valid from the start. The script's handler
  // is moved into a wrapper, so the caller must set it before this call.
  explicit WindowThread(WindowScript& script) {
    std::promise<HWND> made;
    std::future<HWND> window = made.get_future();
    thread_ = std::thread([&script, &made] {
      auto handler = std::move(script.handler);
      // Adds the quit message that ends the loop, and still passes WM_DESTROY on to the script's
      // own handler.
      script.handler = [handler](HWND self, uint32_t message, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
        if (message == WM_DESTROY) postQuitMessage(0);
        return handler ? handler(self, message, w, l) : std::nullopt;
      };
      // Must run on the new thread, since a window belongs to the thread that creates it.
      made.set_value(test::createTestWindow(script));
      test::runMessageLoop();
    });
    window_ = window.get();
  }
  ~WindowThread() {
    // WM_CLOSE has to reach defWindowProc, which destroys the window; WM_DESTROY then posts the
    // quit message and the loop ends. A handler that answered WM_CLOSE itself would leave join
    // waiting.
    sendMessage(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  HWND window() const { return window_; }

private:
  std::thread thread_;
  HWND window_ = nullptr;
};

TEST(CrossThreadSend, RunsOnTheOwnerThreadAndReturnsTheProceduresResult) {
  std::atomic<uint32_t> ranOn{0};
  WindowScript script;
  script.handler = [&](HWND, uint32_t message, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
    if (message != kPing) return std::nullopt;
    ranOn = currentThreadId();
    // The product of both parameters, 6 * 7 = 42, shows that each arrived and that the result came
    // back.
    return static_cast<LRESULT>(w) * l;
  };
  WindowThread owner(script);
  test::Watchdog watchdog("cross-thread send");
  EXPECT_EQ(sendMessage(owner.window(), kPing, 6, 7), 42);
  EXPECT_EQ(ranOn.load(), getWindowThreadProcessId(owner.window()));
  EXPECT_NE(ranOn.load(), currentThreadId());
}

size_t pingsReceived(const WindowScript& script) {
  auto messages = script.messages();
  return static_cast<size_t>(std::count(messages.begin(), messages.end(), kPing));
}

TEST(CrossThreadSend, SentMessagesRunBeforePostedOnesAndWhateverTheFilter) {
  WindowScript script;
  std::promise<HWND> made;
  std::future<HWND> madeWindow = made.get_future();
  std::promise<void> phaseOne;
  std::future<void> phaseOneDone = phaseOne.get_future();
  std::thread owner([&] {
    HWND window = test::createTestWindow(script);
    int fd = messageQueueDescriptor();
    made.set_value(window);
    // The queue was empty, so readable means the send has arrived; the
    // message posted now is younger and must still come after it.
    ASSERT_TRUE(test::readableWithin(fd, 10000));
    EXPECT_TRUE(postMessage(window, kGo, 0, 0));
    MSG msg;
    // The waiting kPing runs inside this call, which then returns the posted kGo.
    ASSERT_EQ(getMessage(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, kGo);
    EXPECT_EQ(pingsReceived(script), 1u);  // ran before kGo came back
    phaseOne.set_value();

    // kGo has been taken out, so the descriptor turning readable again means that the second kPing
    // is here.
    ASSERT_TRUE(test::readableWithin(fd, 10000));
    // A filter that matches nothing still lets the sent message run.
    EXPECT_FALSE(peekMessage(&msg, window, WM_APP, WM_APP, PM_REMOVE));
    EXPECT_EQ(pingsReceived(script), 2u);
    destroyWindow(window);
  });
  HWND window = madeWindow.get();
  test::Watchdog watchdog("sent before posted");
  uint32_t error = 0;
  sendMessage(window, kPing, 0, 0, &error);
  EXPECT_EQ(error, 0u);
  // The second send must wait for this, or it could arrive during the first phase and spoil the
  // count of exactly one.
  phaseOneDone.wait();
  sendMessage(window, kPing, 0, 0, &error);
  EXPECT_EQ(error, 0u);
  owner.join();
}

TEST(CrossThreadSend, TwoThreadsSendingToEachOtherAtOnceBothGetTheirAnswers) {
  // Holds each thread inside its kGo handler until the other is there too. Neither is then back in
  // its message loop, so each kPing can be answered only while its receiver waits for its own
  // send.
  std::barrier bothSending(2);
  std::atomic<LRESULT> answerToA{0}, answerToB{0};
  HWND windowOfA = nullptr, windowOfB = nullptr;
  // The peer is taken by reference because the handlers are made before the windows; it is read
  // only when kGo runs, after both handles are filled in.
  auto script = [&](std::atomic<LRESULT>& answer, HWND& peer, LRESULT self) {
    return [&answer, &peer, &bothSending, self](HWND, uint32_t message, WPARAM w, LPARAM) -> std::optional<LRESULT> {
      if (message == kGo) {
        bothSending.arrive_and_wait();
        answer = sendMessage(peer, kPing, static_cast<WPARAM>(self), 0);
        return 0;
      }
      // The sender's number times ten plus the receiver's: 1 * 10 + 2 = 12 and 2 * 10 + 1 = 21.
      // Neither is 0, so 0 can stand for an answer that has not come yet.
      if (message == kPing) return static_cast<LRESULT>(w) * 10 + self;
      return std::nullopt;
    };
  };
  WindowScript scriptA, scriptB;
  scriptA.handler = script(answerToA, windowOfB, 1);
  scriptB.handler = script(answerToB, windowOfA, 2);
  {
    WindowThread a(scriptA);
    WindowThread b(scriptB);
    windowOfA = a.window();
    windowOfB = b.window();
    test::Watchdog watchdog("two threads sending to each other");
    // Posted, not sent: a send would wait for A's handler, which waits at the barrier for B, and B
    // would never get its kGo.
    EXPECT_TRUE(postMessage(windowOfA, kGo, 0, 0));
    EXPECT_TRUE(postMessage(windowOfB, kGo, 0, 0));
    while (answerToA == 0 || answerToB == 0) std::this_thread::yield();
  }
  EXPECT_EQ(answerToA.load(), 12);  // B answered A's 1
  EXPECT_EQ(answerToB.load(), 21);
}

TEST(CrossThreadSend, ASendMadeInsideASentMessageReachesTheWaitingSender) {
  // This thread owns `near` and waits for `far`'s thread, which sends back
  // to `near` from inside the procedure, which sends to `far` again.
  WindowScript nearScript, farScript;
  HWND near = nullptr, far = nullptr;
  farScript.handler = [&](HWND, uint32_t message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == kGo) return sendMessage(near, kPing, 0, 0) + 100;
    if (message == kPing) return 3;
    return std::nullopt;
  };
  nearScript.handler = [&](HWND, uint32_t message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == kPing) return sendMessage(far, kPing, 0, 0) + 10;
    return std::nullopt;
  };
  // Made on this thread, which runs no message loop: kPing to it can run only while this thread
  // waits in its own send.
  near = test::createTestWindow(nearScript);
  {
    WindowThread farThread(farScript);
    far = farThread.window();
    test::Watchdog watchdog("nested sends");
    // The innermost kPing gives 3, near adds 10 and far's kGo handler adds 100, so 113 proves that
    // all three calls ran.
    EXPECT_EQ(sendMessage(far, kGo, 0, 0), 113);
  }
  destroyWindow(near);
}

// How the window goes away while a send to it waits in its owner's queue.
enum class Ending { WindowDestroyed, OwnerThreadEnds };

class SendWhileTheWindowGoes : public testing::TestWithParam<Ending> {};

// The owner never reads its queue, so the send is still waiting when the window goes, and
// something other than the procedure has to release the sender.
TEST_P(SendWhileTheWindowGoes, TheSenderGetsZeroInsteadOfWaitingForEver) {
  WindowScript script;
  std::promise<HWND> made;
  std::future<HWND> madeWindow = made.get_future();
  std::thread owner([&] {
    HWND window = test::createTestWindow(script);
    int fd = messageQueueDescriptor();
    made.set_value(window);
    if (!test::readableWithin(fd, 10000)) return;  // the send is queued
    if (GetParam() == Ending::WindowDestroyed) destroyWindow(window);
    // Otherwise the thread simply ends, its queue unread.
  });
  HWND window = madeWindow.get();
  test::Watchdog watchdog("send to a window that goes away");
  uint32_t error = 0;
  EXPECT_EQ(sendMessage(window, kPing, 0, 0, &error), 0);
  // 0 is also a result a procedure may return, so only the error tells the sender that the message
  // was not handled.
  EXPECT_EQ(error, error::kInvalidWindowHandle);
  // The owner has to be finished before its script is read, so that the list of messages is
  // complete.
  owner.join();

  EXPECT_FALSE(script.received(kPing));
  // The list is the same for both endings: a window whose thread simply ends still gets WM_DESTROY
  // and WM_NCDESTROY.
  EXPECT_EQ(script.messages(), (std::vector<uint32_t>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(isWindow(window));
  EXPECT_FALSE(postMessage(window, kPing, 0, 0, &error));
  EXPECT_EQ(error, error::kInvalidWindowHandle);
}

INSTANTIATE_TEST_SUITE_P(Endings, SendWhileTheWindowGoes,
                         testing::Values(Ending::WindowDestroyed, Ending::OwnerThreadEnds),
                         [](const auto& info) {
                           // Names the cases in the test output, which would otherwise show only
                           // their index.
                           return info.param == Ending::WindowDestroyed ? "WindowDestroyed" : "OwnerThreadEnds";
                         });

}  // namespace
}  // namespace kvx::platform
