// kvx connect and kvx irda listen as a user runs them: the real program
// against peers of the test, on a test instance.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "command_error.h"
#include "connect_options.h"
#include "kvx/devapi.h"
#include "kvx/platform/irda.h"
#include "kvx/platform/stream_socket.h"
#include "run_kvx.h"
#include "test_instance.h"

namespace kvx::test {
namespace {

namespace p = kvx::platform;
using tools::EomChoice;

// Method 1 carries one character and method 2 two; the other methods leave both at 0. The table
// pins the ambiguous spellings: "3" is the character '3' and not code 3, "," is the comma itself
// and not an empty pair, and a pair may mix a character with a number, as in "#,0x03".
TEST(ConnectEomOption, NamesAndCharacters) {
  struct Case {
    const char* text;
    int32_t method;
    char16_t eom1, eom2;
  } cases[] = {
      {"none", 0, 0, 0},     {"cr", 1, 13, 0},      {"lf", 1, 10, 0},       {"crlf", 2, 13, 10},
      {"len-le", 3, 0, 0},   {"len-be", 4, 0, 0},   {"|", 1, '|', 0},       {"3", 1, '3', 0},
      {"0x1e", 1, 0x1e, 0},  {"13,10", 2, 13, 10},  {"\\r,\\n", 2, 13, 10}, {",", 1, ',', 0},
      {"#,0x03", 2, '#', 3},
  };
  for (const Case& c : cases) {
    const EomChoice eom = tools::parseEomOption(c.text);
    EXPECT_EQ(eom.method, c.method) << c.text;
    EXPECT_EQ(eom.eom1, c.eom1) << c.text;
    EXPECT_EQ(eom.eom2, c.eom2) << c.text;
  }
  // Refused are empty text, a number just past one byte, a known name with a tail, two characters
  // without a comma, and three items.
  for (const char* bad : {"", "256", "crlf2", "ab", "a,b,c"})
    EXPECT_THROW(tools::parseEomOption(bad), tools::CommandError) << bad;
}

class ConnectCommandTest : public ::testing::Test {
protected:
  // The temporary stream closes at the end of its statement, so the text is on disk before the
  // path is returned. The file name is fixed: a second call in the same test replaces the first
  // text.
  std::string stdinFile(const std::string& text) {
    const std::string path = (instance_.home() / "stdin.txt").string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  TestInstance instance_;
};

// Collects chunks until at least want bytes are there, since a stream may split a message
// anywhere. It returns what it has when a wait or a receive brings no data, so a silent peer makes
// the caller's comparison fail instead of hanging the test.
std::string readSome(p::StreamSocket& socket, size_t want) {
  std::string got;
  char buffer[512];
  while (got.size() < want) {
    uint32_t error = 0;
    if (p::waitReadable(socket.descriptor(), -1, 5000, &error) != p::ReadableEvent::Socket) break;
    size_t length = 0;
    if (socket.receive(buffer, sizeof buffer, &length, &error) != p::StreamReceiveResult::Data) break;
    got.append(buffer, length);
  }
  return got;
}

TEST_F(ConnectCommandTest, LinesGoOutFramedAndMessagesComeBackOnePerLine) {
  // Listening starts before the program runs, and port 0 lets the system pick a free port, which
  // is then read back with port().
  p::TcpLoopbackListener listener;
  ASSERT_EQ(p::TcpLoopbackListener::listen(0, &listener), 0u);
  std::string heard;
  std::thread server([&] {
    p::StreamSocket peer;
    if (listener.accept(10000, &peer) != 0) return;
    // 12 is the length of "hello\rworld\r", so the reply goes out only after both framed lines
    // have arrived.
    heard = readSome(peer, 12);
    const std::string reply = "one\rtwo\r";
    EXPECT_EQ(peer.sendAll(reply.data(), reply.size()), 0u);
  });
  const KvxResult run = runKvx("connect tcp 127.0.0.1 " + std::to_string(listener.port()) +
                               " --eom cr < '" + stdinFile("hello\nworld\n") + "'");
  // The join must come before heard is read, because the server thread writes it.
  server.join();
  EXPECT_EQ(heard, "hello\rworld\r");
  EXPECT_EQ(run.output, "one\ntwo\n");
  EXPECT_EQ(run.exitCode, 0);
}

TEST_F(ConnectCommandTest, CountEndsTheSessionAfterThatManyMessages) {
  p::TcpLoopbackListener listener;
  ASSERT_EQ(p::TcpLoopbackListener::listen(0, &listener), 0u);
  // Declared outside the lambda so that the socket outlives the server thread; inside, it would be
  // destroyed as soon as the messages were sent.
  p::StreamSocket peer;
  std::thread server([&] {
    if (listener.accept(10000, &peer) != 0) return;
    const std::string messages = "one\rtwo\rthree\r";
    EXPECT_EQ(peer.sendAll(messages.data(), messages.size()), 0u);
  });
  // The peer keeps the connection open: only the count ends the session.
  const KvxResult run =
      runKvx("connect tcp 127.0.0.1 " + std::to_string(listener.port()) + " --eom cr --count 2 < /dev/null");
  server.join();
  // The third message was sent as well, so its absence shows that the count cut the output.
  EXPECT_EQ(run.output, "one\ntwo\n");
  EXPECT_EQ(run.exitCode, 0);
}

// Exit code 4 stands for a receive time-out, 1 for a connection that can't be opened and 2 for bad
// arguments. The expected output is searched for as a part of the whole, so a case may give just
// the telling words.
TEST_F(ConnectCommandTest, OutcomesAndExitCodes) {
  p::TcpLoopbackListener listener;
  ASSERT_EQ(p::TcpLoopbackListener::listen(0, &listener), 0u);
  std::thread server([&] {
    p::StreamSocket peer;
    // The server accepts a single connection, which the first case uses up; a further case that
    // connects to this port would find nobody serving it.
    if (listener.accept(10000, &peer) != 0) return;
    readSome(peer, 1);  // stays silent until kvx gives up
  });
  const std::string port = std::to_string(listener.port());
  struct Case {
    std::string arguments;
    int exitCode;
    std::string output;
  } cases[] = {
      {"connect tcp 127.0.0.1 " + port + " --timeout 300 < /dev/null", 4,
       "kvx: connect: nothing received within 300 ms\n"},
      {"connect tcp 127.0.0.1 1 < /dev/null", 1, "kvx: connect: can't open TCP 127.0.0.1:1: 0xC1910019 ConnectFailed"},
      {"connect tcp localhost 80 < /dev/null", 1, "ConnectFailed"},
      {"connect serial /dev/null < /dev/null", 1, "can't open serial port /dev/null: 0xC1910006"},
      {"connect tcp 127.0.0.1 < /dev/null", 2, "kvx: connect: tcp needs a PORT\n"},
      {"connect tcp 127.0.0.1 70000 < /dev/null", 2, "PORT is above 65535"},
      {"connect tcp 127.0.0.1 80 --eom bogus < /dev/null", 2, "--eom"},
      {"connect usb x < /dev/null", 2, "unknown kind 'usb'"},
  };
  for (const Case& c : cases) {
    const KvxResult run = runKvx(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(c.output), std::string::npos) << c.arguments << "\n" << run.output;
  }
  server.join();
}

TEST_F(ConnectCommandTest, IrdaListenEchoesToADeviceApiConnection) {
  // stderr is merged into the pipe because the test reads the program's notices and its messages
  // from the same stream.
  FILE* listener = popen(("'" KVX_PROGRAM "' irda listen ECHO --echo --once --device bench-peer 2>&1"), "r");
  ASSERT_NE(listener, nullptr);
  char line[256] = {};
  // Waiting for this line also orders the two sides: the service is announced before the
  // connection below is opened.
  ASSERT_NE(std::fgets(line, sizeof line, listener), nullptr);
  EXPECT_STREQ(line, "kvx: irda listen: device bench-peer offers ECHO\n");

  uint32_t id = 0;
  ASSERT_EQ(KVXOpenConnectionEx(devapi::kOriginIrda, u"peer", 0, u"ECHO", &id), status::devapi::kSuccess);
  // One end character, LF, frames the messages, which is why the echoed record holds the 5
  // characters of "marco" without it.
  ASSERT_EQ(KVXSetEOMEx(1, '\n', 0, id), status::devapi::kSuccess);
  ASSERT_EQ(KVXTransmitBufferEx(id, u"marco", 5, 0), status::devapi::kSuccess);
  auto record = std::make_unique<devapi::InputRecord>();
  ASSERT_EQ(KVXReceiveInputEx(nullptr, id, 5000, record.get()), status::devapi::kSuccess);
  EXPECT_EQ(std::u16string(record->data, record->dataLength), u"marco");
  // Closing comes before the loop below, which reads until the listener exits; with --once that
  // follows the end of this connection.
  KVXCloseAllConnections();

  std::string rest;
  while (std::fgets(line, sizeof line, listener) != nullptr) rest += line;
  EXPECT_EQ(rest, "marco\n");
  EXPECT_EQ(pclose(listener), 0);
}

// The roles are swapped against the previous test: here the test offers the service and the
// program connects to it. The peer reads the 5 bytes of "tare\n" before it answers with 9, and the
// LF that ends the answer is also the line end printed.
TEST_F(ConnectCommandTest, ConnectIrdaTalksToAServiceInRange) {
  p::IrdaListener listener;
  ASSERT_EQ(p::IrdaListener::listen("scale", "WEIGH", &listener), 0u);
  std::thread peer([&] {
    p::StreamSocket connection;
    if (listener.accept(10000, &connection) != 0) return;
    EXPECT_EQ(readSome(connection, 5), "tare\n");
    EXPECT_EQ(connection.sendAll("0.000 kg\n", 9), 0u);
  });
  const KvxResult run = runKvx("connect irda scale WEIGH --eom lf < '" + stdinFile("tare\n") + "'");
  peer.join();
  EXPECT_EQ(run.output, "0.000 kg\n");
  EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
}  // namespace kvx::test
