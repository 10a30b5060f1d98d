// Local stream sockets: bytes arrive in order and whole across calls, a
// closed peer reads as end of stream, and paths that cannot be a socket
// address are refused instead of cut.
#include "kvx/platform/unix_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "kvx/platform/platform_error.h"
#include "test_instance.h"

namespace kvx::platform {
namespace {

class UnixStreamTest : public ::testing::Test {
protected:
  // The socket file lies in the test instance's home directory; nothing exists at the path until a
  // test listens on it.
  std::string socketPath() const { return (instance_.home() / "s.sock").string(); }
  test::TestInstance instance_;
};

// Collects until at least the wanted number of bytes has arrived, since one receive may return any
// part of what was sent. An error or end of stream ends the loop early, and the short text then
// fails the caller's comparison.
std::string receiveAll(UnixStream& stream, size_t want) {
  std::string text;
  char buffer[4096];
  while (text.size() < want) {
    size_t got = 0;
    if (stream.receive(buffer, sizeof buffer, &got) != 0 || got == 0) break;
    text.append(buffer, got);
  }
  return text;
}

TEST_F(UnixStreamTest, BytesCrossBothWaysInOrder) {
  UnixListener listener;
  ASSERT_EQ(UnixListener::listen(socketPath(), &listener), 0u);
  UnixStream client;
  ASSERT_EQ(UnixStream::connect(socketPath(), &client), 0u);
  UnixStream server;
  ASSERT_EQ(listener.accept(5000, &server), 0u);

  // More than a socket buffer holds, so sendAll must loop while the peer
  // reads.
  std::string big(1 << 20, '\0');
  // Because 7 is odd, the pattern runs through all 256 byte values before it repeats, so a lost or
  // swapped piece shows up in the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  std::string received;
  // The reader has to run on its own thread: with nobody draining the socket, sendAll would block
  // on this one.
  std::thread reader([&] { received = receiveAll(server, big.size()); });
  EXPECT_EQ(client.sendAll(big.data(), big.size()), 0u);
  // The received text belongs to the reader thread until this join.
  reader.join();
  EXPECT_EQ(received, big);

  ASSERT_EQ(server.sendAll("pong", 4), 0u);
  EXPECT_EQ(receiveAll(client, 4), "pong");
}

TEST_F(UnixStreamTest, APairIsConnectedBothWaysAndOneEndsShutdownEndsTheOther) {
  UnixStream first, second;
  ASSERT_EQ(UnixStream::pair(&first, &second), 0u);
  ASSERT_EQ(first.sendAll("ping", 4), 0u);
  EXPECT_EQ(receiveAll(second, 4), "ping");
  ASSERT_EQ(second.sendAll("pong", 4), 0u);
  EXPECT_EQ(receiveAll(first, 4), "pong");
  first.shutdown();
  // Starting at 1 proves that receive itself stored the 0 that means end of stream.
  size_t got = 1;
  char byte;
  EXPECT_EQ(second.receive(&byte, 1, &got), 0u);
  EXPECT_EQ(got, 0u);
}

TEST_F(UnixStreamTest, APeerThatClosesReadsAsEndOfStreamAndRefusesSends) {
  UnixListener listener;
  ASSERT_EQ(UnixListener::listen(socketPath(), &listener), 0u);
  UnixStream client, server;
  ASSERT_EQ(UnixStream::connect(socketPath(), &client), 0u);
  ASSERT_EQ(listener.accept(5000, &server), 0u);
  server.close();

  std::vector<bool> ready;
  const int handles[] = {client.handle()};
  ASSERT_EQ(waitReadable(handles, 5000, &ready), 0u);
  // A closed peer counts as readable: there is an end of stream to fetch, and receive returns it
  // without blocking.
  EXPECT_TRUE(ready[0]);
  char byte;
  size_t got = 99;
  EXPECT_EQ(client.receive(&byte, 1, &got), 0u);
  EXPECT_EQ(got, 0u);
  // The first send may still be taken by the kernel; the peer's reset
  // shows up no later than the second. Neither raises SIGPIPE.
  uint32_t failure = client.sendAll("x", 1);
  if (failure == 0) failure = client.sendAll("x", 1);
  EXPECT_NE(failure, 0u);
}

TEST_F(UnixStreamTest, ShutdownWakesAReaderOnAnotherThread) {
  UnixListener listener;
  ASSERT_EQ(UnixListener::listen(socketPath(), &listener), 0u);
  UnixStream client, server;
  ASSERT_EQ(UnixStream::connect(socketPath(), &client), 0u);
  ASSERT_EQ(listener.accept(5000, &server), 0u);
  size_t got = 99;
  uint32_t failure = 1;
  std::thread reader([&] {
    char byte;
    failure = client.receive(&byte, 1, &got);
  });
  // The shutdown may come before or after the reader enters receive. Both orders must give the
  // same result, success with 0 bytes, so the test needs no sleep.
  client.shutdown();
  reader.join();
  EXPECT_EQ(failure, 0u);
  EXPECT_EQ(got, 0u);
}

TEST_F(UnixStreamTest, NobodyListeningIsRefused) {
  UnixStream client;
  // No file exists at the path yet, and this is reported just like a path whose listener is gone.
  EXPECT_EQ(UnixStream::connect(socketPath(), &client), error::kWsaConnectionRefused);
  EXPECT_FALSE(client.valid());
  {
    UnixListener gone;
    ASSERT_EQ(UnixListener::listen(socketPath(), &gone), 0u);
  }
  // The listener removed its file: the path is free again.
  EXPECT_FALSE(std::filesystem::exists(socketPath()));
  EXPECT_EQ(UnixStream::connect(socketPath(), &client), error::kWsaConnectionRefused);
}

TEST_F(UnixStreamTest, PathsThatCannotBeAnAddressAreRefused) {
  // The prefix "/tmp/" is 5 characters, so this path has exactly the maximum length and one more
  // character makes it too long.
  const std::string longest = "/tmp/" + std::string(kMaxUnixSocketPath - 5, 'a');
  // The cases are an empty path, one character too many, and a zero byte inside the path. The
  // length 8 is given for the last one because the literal would otherwise end at the zero byte.
  const struct {
    std::string path;
  } cases[] = {{""}, {longest + "b"}, {std::string("/tmp/a\0b", 8)}};
  for (const auto& c : cases) {
    UnixStream client;
    UnixListener listener;
    EXPECT_EQ(UnixStream::connect(c.path, &client), error::kWsaInvalid) << c.path.size();
    EXPECT_EQ(UnixListener::listen(c.path, &listener), error::kWsaInvalid) << c.path.size();
  }
}

TEST_F(UnixStreamTest, ASecondListenerOnTheSamePathIsRefused) {
  UnixListener first, second;
  ASSERT_EQ(UnixListener::listen(socketPath(), &first), 0u);
  EXPECT_EQ(UnixListener::listen(socketPath(), &second), error::kWsaAddressInUse);
  // ... and the refusal did not take the first one's file away.
  UnixStream client;
  // The connection succeeds without an accept; it waits in the listener's queue.
  EXPECT_EQ(UnixStream::connect(socketPath(), &client), 0u);
}

TEST_F(UnixStreamTest, AcceptAndWaitGiveUpAfterTheirTimeout) {
  UnixListener listener;
  ASSERT_EQ(UnixListener::listen(socketPath(), &listener), 0u);
  UnixStream stream;
  // Here running out of time is an error code, whereas waitReadable below returns 0 and leaves
  // each entry false.
  EXPECT_EQ(listener.accept(10, &stream), error::kWsaTimedOut);
  std::vector<bool> ready;
  // A handle of -1 is passed over as not ready and does not make the whole wait fail.
  const int handles[] = {listener.handle(), -1};
  ASSERT_EQ(waitReadable(handles, 10, &ready), 0u);
  EXPECT_EQ(ready, (std::vector<bool>{false, false}));
}

}  // namespace
}  // namespace kvx::platform
