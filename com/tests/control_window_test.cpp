// The window a control owns: messages sent and posted to it reach the
// control's handler, on the control's thread, until it is destroyed.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "kvx/com/control_base_window.h"
#include "kvx/platform/message_queue.h"
#include "kvx/platform/window.h"

namespace kvx::com::test {
namespace {

namespace kp = kvx::platform;

constexpr uint32_t kReadDone = kp::WM_USER + 7;

struct Received {
  uint32_t message;
  kp::WPARAM wParam;
  kp::LPARAM lParam;
};

// Makes a handler that logs kReadDone and answers 42. Other messages, such as those of window
// creation, stay unhandled and out of the log, so its size can be checked exactly. The handler
// keeps a bare pointer, so the log must outlive the window; the tests declare it first for that
// reason.
ControlWindow::Handler recordInto(std::vector<Received>* log) {
  return [log](uint32_t message, kp::WPARAM wParam, kp::LPARAM lParam) -> std::optional<kp::LRESULT> {
    if (message != kReadDone) return std::nullopt;
    log->push_back({message, wParam, lParam});
    return 42;
  };
}

// Empties the queue of the calling thread for all its windows and returns without waiting for
// more.
void pumpPending() {
  kp::MSG msg;
  while (kp::peekMessage(&msg, nullptr, 0, 0, kp::PM_REMOVE)) kp::dispatchMessage(&msg);
}

TEST(ControlWindow, SentAndPostedMessagesReachTheHandler) {
  std::vector<Received> log;
  ControlWindow window;
  ASSERT_TRUE(window.create(nullptr, recordInto(&log)));
  EXPECT_EQ(kp::sendMessage(window.handle(), kReadDone, 1, 2), 42);

  // A worker thread tells the control's thread, as a reader thread would.
  std::thread worker([handle = window.handle()] { EXPECT_TRUE(kp::postMessage(handle, kReadDone, 3, 4)); });
  // The join makes sure the message is queued before pumpPending looks, since that does not wait.
  // The sent message is log[0] and the posted one log[1].
  worker.join();
  pumpPending();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].wParam, 3u);
  EXPECT_EQ(log[1].lParam, 4);
}

TEST(ControlWindow, ChildOfTheHostWindow) {
  std::vector<Received> log;
  ControlWindow host;
  ASSERT_TRUE(host.create(nullptr, recordInto(&log)));
  ControlWindow child;
  ASSERT_TRUE(child.create(host.handle(), recordInto(&log)));
  EXPECT_EQ(kp::getParent(child.handle()), host.handle());
  child.destroy();
  EXPECT_FALSE(child);
}

TEST(ControlWindow, NoMessageReachesTheHandlerAfterDestroy) {
  std::vector<Received> log;
  kp::HWND handle = nullptr;
  {
    ControlWindow window;
    ASSERT_TRUE(window.create(nullptr, recordInto(&log)));
    handle = window.handle();
    // Still in the queue when the window's destructor runs at the end of this block; pumping
    // afterwards must not deliver it.
    ASSERT_TRUE(kp::postMessage(handle, kReadDone, 0, 0));
  }
  EXPECT_FALSE(kp::isWindow(handle));
  uint32_t error = 0;
  // A handler could also answer 0, so the error value is what shows that the window was gone.
  EXPECT_EQ(kp::sendMessage(handle, kReadDone, 0, 0, &error), 0);
  EXPECT_EQ(error, 1400u);
  pumpPending();
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace kvx::com::test
