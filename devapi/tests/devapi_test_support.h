// Helpers for the device API tests: a device instance per test with the
// table emptied afterwards, a TCP peer on the loopback, and reading text
// out of input records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "kvx/devapi.h"
#include "kvx/platform/stream_socket.h"
#include "kvx/platform/text.h"
#include "test_instance.h"

namespace kvx::test {

namespace dst = kvx::status::devapi;

inline std::string dataOf(const devapi::InputRecord& record) {
  return platform::utf16ToUtf8(std::u16string_view(record.data, record.dataLength));
}

inline std::string descriptionOf(const devapi::InputRecord& record) {
  return platform::utf16ToUtf8(record.description);
}

inline uint32_t transmit(uint32_t ids, std::u16string_view text) {
  return KVXTransmitBufferEx(ids, text.data(), static_cast<uint32_t>(text.size()), 0);
}

// Reads what a stream peer has, waiting up to `timeoutMs` for `want` bytes.
inline std::string readBytes(platform::StreamSocket& socket, size_t want, uint32_t timeoutMs = 5000) {
  std::string got;
  while (got.size() < want) {
    uint32_t error = 0;
    if (platform::waitReadable(socket.descriptor(), -1, timeoutMs, &error) != platform::ReadableEvent::Socket) break;
    char buffer[4096];
    size_t length = 0;
    if (socket.receive(buffer, sizeof buffer, &length, &error) != platform::StreamReceiveResult::Data) break;
    got.append(buffer, length);
  }
  return got;
}

inline void sendBytes(platform::StreamSocket& socket, std::string_view bytes) {
  ASSERT_EQ(socket.sendAll(bytes.data(), bytes.size()), 0u);
}

// A fresh device instance; every connection closed at the end.
class DevapiTest : public ::testing::Test {
protected:
  ~DevapiTest() override { KVXCloseAllConnections(); }
  TestInstance instance_;
};

// A TCP server on 127.0.0.1 that the device connects to, and the server's
// end of each connection.
class TcpPeer {
public:
  TcpPeer() { EXPECT_EQ(platform::TcpLoopbackListener::listen(0, &listener_), 0u); }

  uint16_t port() const { return listener_.port(); }

  // Opens a TCPIP connection to this peer; its ID, 0 on failure.
  uint32_t connect(platform::StreamSocket* serverEnd, std::u16string_view name = u"127.0.0.1") {
    uint32_t id = 0;
    const std::u16string address(name);
    if (KVXOpenConnectionEx(devapi::kOriginTcpip, address.c_str(), port(), nullptr, &id) != dst::kSuccess) return 0;
    if (listener_.accept(5000, serverEnd) != 0) return 0;
    return id;
  }

private:
  platform::TcpLoopbackListener listener_;
};

}  // namespace kvx::test
