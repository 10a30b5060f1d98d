// SERIAL connections over a pseudo-terminal: the test holds the other end
// of the line.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "connection_table.h"
#include "devapi_test_support.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/pseudo_terminal.h"
#include "kvx/platform/registry.h"
#include "receive_cancel.h"
#include "test_window.h"

namespace kvx::test {
namespace {

using namespace kvx::devapi;

// Tests serial connections end to end from the far side of a pseudo-terminal, whose line path the
// fixture opens as a device connection before each test. Bytes written there have to come back
// from the receive calls, and bytes the device transmits are read there and compared. Where a test
// needs a read already under way, it starts one on an async thread or for a window and polls the
// connection's readInProgress flag before it writes, cancels or closes. The last test reaches the
// same line through port names kept in the registry.
std::string readLine(platform::PseudoTerminal& line, size_t want) {
  std::string got;
  char buffer[4096];
  // `want` is a minimum: one read may append more than is missing, so surplus bytes from the
  // device also make the caller's comparison fail.
  while (got.size() < want) {
    const size_t n = line.read(buffer, sizeof buffer, 5000);
    // An empty read ends the loop, so a missing transmission shows as a short string instead of a
    // hang.
    if (n == 0) break;
    got.append(buffer, n);
  }
  return got;
}

class SerialConnectionTest : public DevapiTest {
protected:
  void SetUp() override {
    ASSERT_EQ(platform::PseudoTerminal::open(&line_), 0u);
    path_ = platform::utf8ToUtf16(line_.linePath());
    ASSERT_EQ(KVXOpenConnectionEx(kOriginSerial, path_.c_str(), 0, nullptr, &id_), dst::kSuccess);
  }

  void write(std::string_view bytes) { ASSERT_EQ(line_.write(bytes.data(), bytes.size()), 0u); }

  // A failure comes back as "!" and eight hex digits, such as "!C1910003", so one string
  // comparison covers both data and status.
  std::string receiveText(int32_t timeoutMs = 5000) {
    auto record = std::make_unique<InputRecord>();
    const uint32_t result = KVXReceiveInputEx(nullptr, id_, timeoutMs, record.get());
    if (result != dst::kSuccess) {
      char text[16];
      std::snprintf(text, sizeof text, "!%08X", result);
      return text;
    }
    return dataOf(*record);
  }

  bool waitForReadInProgress() {
    const ConnectionPtr record = connectionTable().select(id_).front();
    // Up to 500 polls of 10 ms, about five seconds; the flag is then read again so the caller can
    // assert on it.
    for (int i = 0; i < 500 && !record->readInProgress.load(); ++i) platform::sleepMilliseconds(10);
    return record->readInProgress.load();
  }

  platform::PseudoTerminal line_;
  std::u16string path_;
  uint32_t id_ = 0;
};

TEST_F(SerialConnectionTest, SendsFramedAndDescribesItself) {
  ASSERT_EQ(KVXSetEOMEx(2, 13, 10, id_), dst::kSuccess);
  EXPECT_EQ(transmit(id_, u"abc"), dst::kSuccess);
  EXPECT_EQ(readLine(line_, 5), "abc\r\n");
  write("x\r\n");
  auto record = std::make_unique<InputRecord>();
  ASSERT_EQ(KVXReceiveInputEx(nullptr, id_, 5000, record.get()), dst::kSuccess);
  EXPECT_EQ(descriptionOf(*record), "SERIAL," + line_.linePath());
  EXPECT_EQ(record->kind, kOriginSerial);
}

TEST_F(SerialConnectionTest, PiecesArrivingCloseTogetherMakeOneRead) {
  ASSERT_EQ(KVXSetEOMEx(1, 13, 0, id_), dst::kSuccess);
  auto pending = std::async(std::launch::async, [this] { return receiveText(); });
  ASSERT_TRUE(waitForReadInProgress());
  write("hel");
  // The pause must stay below the line's idle time. Both pieces then form one read, "hello" ends
  // at the CR, and "wor" stays buffered until "ld\r" completes it.
  platform::sleepMilliseconds(30);
  write("lo\rwor");
  EXPECT_EQ(pending.get(), "hello");
  write("ld\r");
  EXPECT_EQ(receiveText(), "world");
}

TEST_F(SerialConnectionTest, AQuietLineEndsTheRead) {
  // A piece, then a pause far beyond the idle time: two reads, the first
  // without its terminator.
  ASSERT_EQ(KVXSetEOMEx(1, 13, 0, id_), dst::kSuccess);
  auto pending = std::async(std::launch::async, [this] { return receiveText(); });
  ASSERT_TRUE(waitForReadInProgress());
  write("first");
  // The status reports an unfinished message, but its bytes are kept: " half\r" then completes
  // "first half".
  EXPECT_EQ(pending.get(), "!C1910004");
  write(" half\r");
  EXPECT_EQ(receiveText(), "first half");
}

TEST_F(SerialConnectionTest, SilenceEndsInTheTimeout) { EXPECT_EQ(receiveText(300), "!C1910003"); }

TEST_F(SerialConnectionTest, ACancelledReadDeliversNothing) {
  WindowScript script;
  HWND window = createTestWindow(script);
  ASSERT_EQ(KVXReceiveInputEx(window, id_, kNoTimeout, nullptr), dst::kSuccess);
  ASSERT_TRUE(waitForReadInProgress());
  cancelReceives(id_);
  // Gives the cancelled read time to end, so that it can't take the bytes meant for the next
  // receive.
  platform::sleepMilliseconds(300);
  write("after");
  EXPECT_EQ(receiveText(), "after");
  platform::MSG msg;
  while (platform::peekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE)) platform::dispatchMessage(&msg);
  // Checked only after the queue is drained, since a posted message reaches the script only when
  // this thread dispatches it.
  EXPECT_FALSE(script.received(kInputMessage));
  platform::destroyWindow(window);
}

TEST_F(SerialConnectionTest, ClosingWhileAReadWaitsEndsIt) {
  WindowScript script;
  HWND window = createTestWindow(script);
  ASSERT_EQ(KVXReceiveInputEx(window, id_, kNoTimeout, nullptr), dst::kSuccess);
  ASSERT_TRUE(waitForReadInProgress());
  {
    Watchdog watchdog("closing a serial connection whose read waits");
    EXPECT_EQ(KVXCloseConnectionsEx(id_), 0u);
  }
  EXPECT_FALSE(script.received(kInputMessage));
  platform::destroyWindow(window);
}

TEST_F(SerialConnectionTest, AComNameLeadsToItsLineThroughTheRegistry) {
  platform::HKEY key = nullptr;
  ASSERT_EQ(platform::regCreateKey(platform::HKEY_LOCAL_MACHINE, u"Software\\Velmora\\SerialPorts", &key), 0u);
  // The terminator is made part of the string so that path.size() counts it in the stored REG_SZ
  // data.
  const std::u16string path = path_ + u'\0';
  ASSERT_EQ(platform::regSetValue(key, u"COM7:", platform::REG_SZ, path.data(),
                                  static_cast<uint32_t>(path.size() * sizeof(char16_t))),
            0u);
  platform::regCloseKey(key);
  // Drops the connection SetUp opened on this line, so the loop's connections are the only ones on
  // it.
  KVXCloseAllConnections();

  // The value is stored as "COM7:", so "com7" shows that neither case nor the colon matters.
  for (const char16_t* name : {u"COM7:", u"com7"}) {
    uint32_t id = 0;
    ASSERT_EQ(KVXOpenConnectionEx(kOriginSerial, name, 0, nullptr, &id), dst::kSuccess);
    EXPECT_EQ(KVXTransmitBuffer(name, u"via name", 8, 0), dst::kSuccess);
    EXPECT_EQ(readLine(line_, 8), "via name");
    EXPECT_EQ(KVXCloseConnectionsEx(id), 0u);
  }
}

}  // namespace
}  // namespace kvx::test
