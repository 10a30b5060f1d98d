// Window mode: results as the input message, sent to a window whose
// thread runs a message loop, and a handler that arms the next receive
// from inside itself.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "connection_table.h"
#include "devapi_test_support.h"
#include "kvx/platform/clock.h"
#include "test_window.h"

namespace kvx::test {
namespace {

using namespace kvx::devapi;

class WindowModeTest : public DevapiTest {
protected:
  void SetUp() override {
    id_ = peer_.connect(&server_);
    ASSERT_NE(id_, 0u);
  }

  TcpPeer peer_;
  platform::StreamSocket server_;
  uint32_t id_ = 0;
};

TEST_F(WindowModeTest, AHandlerThatArmsTheNextReceiveGetsEveryMessage) {
  ASSERT_EQ(KVXSetEOMEx(1, 13, 0, id_), dst::kSuccess);
  std::vector<std::string> received;
  std::vector<uint32_t> ids;
  WindowScript script;
  script.handler = [&](HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (message != kInputMessage) return std::nullopt;
    EXPECT_EQ(wParam, dst::kSuccess);
    const auto* record = reinterpret_cast<const InputRecord*>(lParam);
    received.push_back(dataOf(*record));
    ids.push_back(record->connectionId);
    if (received.size() == 5) {
      platform::postQuitMessage(0);
    } else {
      EXPECT_EQ(KVXReceiveInputEx(window, id_, 5000, nullptr), dst::kSuccess);
    }
    return 0;
  };
  HWND window = createTestWindow(script);
  ASSERT_EQ(KVXReceiveInputEx(window, id_, 5000, nullptr), dst::kSuccess);
  // Three in one chunk (two of them buffered), two more later.
  sendBytes(server_, "one\rtwo\rthree\r");
  std::thread later([this] {
    platform::sleepMilliseconds(100);
    sendBytes(server_, "four\rfive\r");
  });
  {
    Watchdog watchdog("five messages in window mode");
    EXPECT_EQ(runMessageLoop(), 0);
  }
  later.join();
  EXPECT_EQ(received, (std::vector<std::string>{"one", "two", "three", "four", "five"}));
  EXPECT_EQ(ids, std::vector<uint32_t>(5, id_));
  platform::destroyWindow(window);
}

TEST_F(WindowModeTest, AFailureCarriesItsDetailInLParam) {
  std::atomic<LPARAM> detail{0};
  WindowScript script;
  script.handler = [&](HWND, uint32_t message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (message != kInputMessage) return std::nullopt;
    EXPECT_EQ(wParam, dst::kFailed);
    detail = lParam;
    platform::postQuitMessage(0);
    return 0;
  };
  HWND window = createTestWindow(script);
  ASSERT_EQ(KVXReceiveInputEx(window, id_, 200, nullptr), dst::kSuccess);
  {
    Watchdog watchdog("a timed-out receive in window mode");
    runMessageLoop();
  }
  EXPECT_EQ(static_cast<uint32_t>(detail.load()), dst::kTimedOut);
  platform::destroyWindow(window);
}

// The application thread changes the EOM method and sends while the
// receive thread parses. Changes between 0 and 1 never lose or repeat a
// byte (1 refuses a change while half a message waits), so the messages,
// without their terminators, spell the stream the peer sent. Run under
// the thread sanitizer this shows no race on the record's receive state.
TEST_F(WindowModeTest, EomChangesAndSendsDuringReceivesKeepTheRecordWhole) {
  std::string letters;
  std::atomic<bool> done{false};
  WindowScript script;
  HWND window = nullptr;
  script.handler = [&](HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (message != kInputMessage) return std::nullopt;
    if (wParam == dst::kSuccess) {
      for (char c : dataOf(*reinterpret_cast<const InputRecord*>(lParam))) {
        if (c != '\r') letters += c;
      }
    }
    if (!done) {
      EXPECT_EQ(KVXReceiveInputEx(w, id_, 2000, nullptr), dst::kSuccess);
    }
    return 0;
  };
  window = createTestWindow(script);
  ASSERT_EQ(KVXReceiveInputEx(window, id_, 2000, nullptr), dst::kSuccess);
  std::atomic<int> sent{0};
  std::thread peer([this, &done, &sent] {
    for (int i = 0; i < 200 && !done; ++i, ++sent) {
      sendBytes(server_, "ping\r");
      platform::sleepMilliseconds(1);
    }
  });
  const uint32_t start = platform::tickCount();
  while (platform::tickCount() - start < 1500) {
    [[maybe_unused]] uint32_t set = KVXSetEOMEx((platform::tickCount() / 7) % 2, 13, 0, id_);
    EXPECT_NE(transmit(id_, u"x"), dst::kMessageTooLong);
    platform::MSG msg;
    while (platform::peekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE)) platform::dispatchMessage(&msg);
  }
  done = true;
  peer.join();
  std::string stream;
  for (int i = 0; i < sent; ++i) stream += "ping";
  EXPECT_GT(letters.size(), 0u);
  EXPECT_EQ(letters, stream.substr(0, letters.size()));
  KVXCloseConnectionsEx(id_);
  platform::destroyWindow(window);
}

}  // namespace
}  // namespace kvx::test
