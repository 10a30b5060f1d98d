// TCPIP connections against a server of the test on the loopback: framing
// both ways, the limits, and what a waiting caller learns when the peer
// resets, closes or stays silent, or the receive is cancelled.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "connection_table.h"
#include "devapi_test_support.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/udp_socket.h"
#include "receive_cancel.h"
#include "test_window.h"

namespace kvx::test {
namespace {

using namespace kvx::devapi;

// Tests TCP connections between the device library and a server socket that the test itself holds.
// SetUp connects the pair; tests then send raw bytes from the server and check what a receive
// returns, or transmit from the device and read the exact wire bytes. Receives run synchronously,
// on an async thread or for a window whose messages the test must dispatch itself. Tests that
// cancel, close or disturb a waiting receive first wait until the connection's wakePort is
// non-zero, which marks the receive as waiting.
class TcpConnectionTest : public DevapiTest {
protected:
  void SetUp() override {
    id_ = peer_.connect(&server_);
    ASSERT_NE(id_, 0u);
  }

  uint32_t receive(InputRecord* record, int32_t timeoutMs = 5000) {
    return KVXReceiveInputEx(nullptr, id_, timeoutMs, record);
  }

  // Turns a failed receive into "!" plus its status in eight hex digits, so tests compare data and
  // failures the same way.
  std::string receiveText(int32_t timeoutMs = 5000) {
    auto record = std::make_unique<InputRecord>();
    const uint32_t result = receive(record.get(), timeoutMs);
    if (result != dst::kSuccess) {
      char text[16];
      std::snprintf(text, sizeof text, "!%08X", result);
      return text;
    }
    return dataOf(*record);
  }

  // The pending receive's wake-up port, once the receive waits.
  uint16_t wakePortOfPendingReceive() {
    const ConnectionPtr record = connectionTable().select(id_).front();
    // Waits about five seconds at most; a result of 0 means no receive began to wait, which
    // callers assert against.
    for (int i = 0; i < 500 && record->wakePort.load() == 0; ++i) platform::sleepMilliseconds(10);
    return record->wakePort.load();
  }

  TcpPeer peer_;
  platform::StreamSocket server_;
  uint32_t id_ = 0;
};

struct WireCase {
  const char* name;
  int32_t method;
  char16_t eom1, eom2;
  std::u16string sent;   // by the device
  std::string wire;      // what the server reads
  std::string incoming;  // what the server sends
  // Several entries mean that one send holds several messages: "A\rB\r" has to give "A" and then
  // "B" from the bytes left over by the first receive.
  std::vector<std::string> received;  // one synchronous receive each
};

TEST_F(TcpConnectionTest, EveryEomMethodFramesBothWays) {
  // The length cases pass an explicit size of 5 because their prefix holds a zero byte, which
  // would otherwise end the string. "abc" is a separate literal there because its letters are hex
  // digits and would be read into the preceding escape. In the last case U+010D has the low byte
  // 0x0D, so a CR goes on the wire.
  const WireCase cases[] = {
      {"none", 0, 0, 0, u"abc", "abc", "hello", {"hello"}},
      {"CR", 1, 13, 0, u"abc", "abc\r", "A\rB\r", {"A", "B"}},
      {"CR LF", 2, 13, 10, u"abc", "abc\r\n", "AB\r\nCD\r\n", {"AB", "CD"}},
      {"length low first", 3, 0, 0, u"abc", std::string("\x03\x00" "abc", 5), std::string("\x03\x00xyz", 5), {"xyz"}},
      {"length high first", 4, 0, 0, u"abc", std::string("\x00\x03" "abc", 5), std::string("\x00\x03xyz", 5), {"xyz"}},
      {"only the low byte of a character", 1, u'\u010d', 0, u"x", "x\r", "y\rz\r", {"y", "z"}},
  };
  for (const WireCase& c : cases) {
    // All cases share one connection. Each must consume its incoming bytes completely, since a
    // change of framing is refused while part of a message is buffered.
    ASSERT_EQ(KVXSetEOMEx(c.method, c.eom1, c.eom2, id_), dst::kSuccess) << c.name;
    EXPECT_EQ(transmit(id_, c.sent), dst::kSuccess) << c.name;
    EXPECT_EQ(readBytes(server_, c.wire.size()), c.wire) << c.name;
    sendBytes(server_, c.incoming);
    for (const std::string& expected : c.received) EXPECT_EQ(receiveText(), expected) << c.name;
  }
}

TEST_F(TcpConnectionTest, TheRecordCarriesDescriptionKindAndId) {
  sendBytes(server_, "x");
  auto record = std::make_unique<InputRecord>();
  ASSERT_EQ(receive(record.get()), dst::kSuccess);
  EXPECT_EQ(descriptionOf(*record), "TCPIP,127.0.0.1," + std::to_string(peer_.port()));
  EXPECT_EQ(record->kind, kOriginTcpip);
  EXPECT_EQ(record->connectionId, id_);
}

TEST_F(TcpConnectionTest, OverLongMessagesAreRefusedAndNothingIsSent) {
  ASSERT_EQ(KVXSetEOMEx(2, 13, 10, id_), dst::kSuccess);
  // The terminator counts towards the limit of 2048 bytes: 2047 characters plus CR LF make 2049,
  // which is one too many.
  EXPECT_EQ(transmit(id_, std::u16string(2047, u'a')), dst::kMessageTooLong);
  ASSERT_EQ(KVXSetEOMEx(0, 0, 0, id_), dst::kSuccess);
  EXPECT_EQ(transmit(id_, std::u16string(2049, u'b')), dst::kMessageTooLong);
  EXPECT_EQ(transmit(id_, std::u16string(2048, u'c')), dst::kSuccess);
  // The first 2048 bytes the server sees are all 'c', so neither refused message left anything on
  // the wire.
  EXPECT_EQ(readBytes(server_, 2048), std::string(2048, 'c'));
}

TEST_F(TcpConnectionTest, ReceivedMessagesUpToTheRawBufferAndOneByteMore) {
  ASSERT_EQ(KVXSetEOMEx(1, 13, 0, id_), dst::kSuccess);
  // 2047 characters and the CR fill the 2048 bytes exactly, the longest terminated message that
  // fits.
  sendBytes(server_, std::string(2047, 'a') + "\r");
  EXPECT_EQ(receiveText(), std::string(2047, 'a'));
  // 2048 bytes without a terminator fill the buffer; the terminator no
  // longer fits.
  sendBytes(server_, std::string(2048, 'b'));
  // At this point the full buffer still reports the same status as any unfinished message; the
  // overflow shows only when the next byte arrives.
  EXPECT_EQ(receiveText(), "!C1910004");
  sendBytes(server_, "\r");
  EXPECT_EQ(receiveText(), "!C1910015");
}

TEST_F(TcpConnectionTest, EomChangeIsRefusedWhileHalfAMessageIsBuffered) {
  ASSERT_EQ(KVXSetEOMEx(1, 13, 0, id_), dst::kSuccess);
  sendBytes(server_, "abc");
  EXPECT_EQ(receiveText(), "!C1910004");
  // The refusal leaves the old framing in force: the transmit below still ends in a lone CR, and
  // "d\r" completes the buffered "abc".
  EXPECT_EQ(KVXSetEOMEx(2, 13, 10, id_), dst::kFailed);
  EXPECT_EQ(transmit(id_, u"x"), dst::kSuccess);
  EXPECT_EQ(readBytes(server_, 2), "x\r");
  sendBytes(server_, "d\r");
  EXPECT_EQ(receiveText(), "abcd");
}

TEST_F(TcpConnectionTest, SetEomReachesTcpConnectionsOnly) {
  uint32_t udp = 0;
  ASSERT_EQ(KVXOpenConnectionEx(kOriginUdpPlus, u"x", 1, nullptr, &udp), dst::kSuccess);
  // This call takes no connection id. It changes the TCP connection to method 2, while the UDP
  // connection keeps method 0.
  ASSERT_EQ(KVXSetEom(2, 13, 10), dst::kSuccess);
  EXPECT_EQ(connectionTable().select(id_).front()->input.eomMethod, 2u);
  EXPECT_EQ(connectionTable().select(udp).front()->input.eomMethod, 0u);
}

TEST_F(TcpConnectionTest, SilenceEndsInTheTimeout) {
  EXPECT_EQ(receiveText(300), "!C1910003");
  // The connection still works afterwards.
  sendBytes(server_, "late");
  EXPECT_EQ(receiveText(), "late");
}

TEST_F(TcpConnectionTest, AResetByThePeerReachesTheWaitingCaller) {
  // The reset happens before the receive is called, so the failure must still reach a call that
  // starts afterwards.
  server_.closeWithReset();
  EXPECT_EQ(receiveText(), "!C191001E");
}

TEST_F(TcpConnectionTest, APeerThatClosesReachesTheWaitingCallerAsAReset) {
  Watchdog watchdog("receive after the peer closed");
  server_.close();
  // An orderly close gives the same status as a reset, and well inside the limit, not as a
  // timeout.
  EXPECT_EQ(receiveText(3000), "!C191001E");
  // And again on the next receive, rather than silence.
  EXPECT_EQ(receiveText(3000), "!C191001E");
}

TEST_F(TcpConnectionTest, APeerThatClosesReachesAWindowAsDetail10054) {
  WindowScript script;
  std::promise<std::pair<WPARAM, LPARAM>> result;
  script.handler = [&](HWND, uint32_t message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (message != kInputMessage) return std::nullopt;
    // A promise can be set only once, so a second input message would throw here.
    result.set_value({wParam, lParam});
    return 0;
  };
  HWND window = createTestWindow(script);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(KVXReceiveInputEx(window, id_, 3000, nullptr), dst::kSuccess);
  server_.close();
  auto delivered = result.get_future();
  // Delivery needs this thread to dispatch messages, so the wait is cut into 10 ms slices with the
  // queue drained between them.
  while (delivered.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    platform::MSG msg;
    while (platform::peekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE)) platform::dispatchMessage(&msg);
  }
  const auto [wParam, lParam] = delivered.get();
  EXPECT_EQ(wParam, dst::kFailed);
  // A window gets the general failure in wParam and the Winsock code for a connection reset,
  // 10054, in lParam. A synchronous caller gets a specific status instead.
  EXPECT_EQ(lParam, 10054);
  platform::destroyWindow(window);
}

TEST_F(TcpConnectionTest, ACancelledReceiveDeliversNothingAndTheNextOneGetsTheData) {
  WindowScript script;
  HWND window = createTestWindow(script);
  ASSERT_EQ(KVXReceiveInputEx(window, id_, kNoTimeout, nullptr), dst::kSuccess);
  ASSERT_NE(wakePortOfPendingReceive(), 0);
  cancelReceives(id_);
  // wakePort returns to 0 when the receive has ended. Sending before that could let the cancelled
  // receive take "kept".
  for (int i = 0; i < 100 && connectionTable().select(id_).front()->wakePort.load() != 0; ++i)
    platform::sleepMilliseconds(10);
  EXPECT_EQ(connectionTable().select(id_).front()->wakePort.load(), 0);
  sendBytes(server_, "kept");
  EXPECT_EQ(receiveText(), "kept");
  platform::MSG msg;
  while (platform::peekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE)) platform::dispatchMessage(&msg);
  // The next receive got the data, and the window must have got no message at all, not even one
  // announcing the cancellation.
  EXPECT_FALSE(script.received(kInputMessage));
  platform::destroyWindow(window);
}

TEST_F(TcpConnectionTest, OnlyTheExactWakeUpDatagramFromLoopbackCancels) {
  auto pending = std::async(std::launch::async, [this] { return receiveText(5000); });
  const uint16_t port = wakePortOfPendingReceive();
  ASSERT_NE(port, 0);

  const uint32_t loopback = platform::parseDottedQuad("127.0.0.1");
  // Near misses of the wake-up text: too short, too long, wrong case, empty, and the right text
  // followed by a zero byte. The explicit length 5 keeps that zero in the string.
  const std::string strays[] = {"BOO", "BOO!!", "boo!", "", std::string("BOO!\0", 5)};
  int sender = -1;
  ASSERT_EQ(platform::udpOpen(&sender), 0u);
  for (const std::string& stray : strays)
    EXPECT_EQ(platform::udpSendTo(sender, stray.data(), stray.size(), loopback, port), 0u);
  platform::udpClose(sender);
  // The right bytes from another address of the host.
  ASSERT_EQ(platform::udpOpen(&sender), 0u);
  if (platform::udpBind(sender, platform::parseDottedQuad("127.0.0.2"), 0) == 0) {
    EXPECT_EQ(platform::udpSendTo(sender, "BOO!", 4, loopback, port), 0u);
  }
  platform::udpClose(sender);

  // Lets the receive handle the strays before data arrives. Had one of them cancelled it, the text
  // sent next would not be its result.
  platform::sleepMilliseconds(200);
  sendBytes(server_, "still here");
  EXPECT_EQ(pending.get(), "still here");
}

TEST_F(TcpConnectionTest, ClosingWhileAReceiveWaitsEndsItAndDeliversNothing) {
  WindowScript script;
  HWND window = createTestWindow(script);
  ASSERT_EQ(KVXReceiveInputEx(window, id_, kNoTimeout, nullptr), dst::kSuccess);
  ASSERT_NE(wakePortOfPendingReceive(), 0);
  {
    // The receive has no timeout, so the close itself has to end it.
    Watchdog watchdog("closing a connection whose receive waits");
    EXPECT_EQ(KVXCloseConnectionsEx(id_), 0u);
  }
  platform::MSG msg;
  while (platform::peekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE)) platform::dispatchMessage(&msg);
  EXPECT_FALSE(script.received(kInputMessage));
  platform::destroyWindow(window);
}

TEST_F(TcpConnectionTest, ReceiveInputSelectsByName) {
  platform::StreamSocket second;
  // "127.1" is a short form of 127.0.0.1. It reaches the same server but gives this connection a
  // name of its own to select by.
  const uint32_t other = peer_.connect(&second, u"127.1");
  ASSERT_NE(other, 0u);
  sendBytes(second, "by name");
  // "nobody" matches no connection; a name without a match doesn't spoil the call as long as
  // another one matches.
  const char16_t* names[] = {u"nobody", u"127.1"};
  auto record = std::make_unique<InputRecord>();
  ASSERT_EQ(KVXReceiveInput(nullptr, 2, names, 5000, record.get()), dst::kSuccess);
  EXPECT_EQ(dataOf(*record), "by name");
  EXPECT_EQ(record->connectionId, other);
  EXPECT_EQ(KVXReceiveInput(nullptr, 0, names, 100, record.get()), dst::kFailed);

  EXPECT_EQ(KVXTransmitBuffer(u"127.1", u"to", 2, 0), dst::kSuccess);
  EXPECT_EQ(readBytes(second, 2), "to");
}

TEST_F(TcpConnectionTest, TransmitToSeveralConnectionsSendsOnEach) {
  platform::StreamSocket second;
  const uint32_t other = peer_.connect(&second);
  ASSERT_NE(other, 0u);
  ASSERT_EQ(KVXSetEOMEx(1, 13, 0, other), dst::kSuccess);
  // Connection ids are bits, so OR-ing them addresses both. Each connection applies its own
  // framing: the first sends the bare text, the second adds its CR.
  EXPECT_EQ(transmit(id_ | other, u"both"), dst::kSuccess);
  EXPECT_EQ(readBytes(server_, 4), "both");
  EXPECT_EQ(readBytes(second, 5), "both\r");
}

}  // namespace
}  // namespace kvx::test
