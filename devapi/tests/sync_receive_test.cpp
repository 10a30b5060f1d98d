// Synchronous receives across several connections: each call gets exactly
// one result, from the connection that delivered it.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "kvx/platform/clock.h"

#include "devapi_test_support.h"

namespace kvx::test {
namespace {

using namespace kvx::devapi;

class SyncReceiveTest : public DevapiTest {
protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      ids_[i] = peer_.connect(&servers_[i]);
      ASSERT_NE(ids_[i], 0u);
      all_ |= ids_[i];
    }
  }

  TcpPeer peer_;
  platform::StreamSocket servers_[3];
  uint32_t ids_[3] = {};
  uint32_t all_ = 0;
};

// A result is handed to the call that waits for it: a message that comes
// while no call waits is delivered to nobody. So each turn arms first and
// the peer speaks once the call waits.
TEST_F(SyncReceiveTest, EachCallGetsOneResultFromTheConnectionThatSpoke) {
  const int order[] = {1, 2, 0, 1, 1};
  for (int turn = 0; turn < 5; ++turn) {
    const int speaker = order[turn];
    const std::string text = "from " + std::to_string(speaker) + " turn " + std::to_string(turn);
    auto record = std::make_unique<InputRecord>();
    auto pending = std::async(std::launch::async,
                              [&] { return KVXReceiveInputEx(nullptr, all_, 5000, record.get()); });
    platform::sleepMilliseconds(100);
    sendBytes(servers_[speaker], text);
    ASSERT_EQ(pending.get(), dst::kSuccess) << turn;
    EXPECT_EQ(dataOf(*record), text);
    EXPECT_EQ(record->connectionId, ids_[speaker]);
  }
}

TEST_F(SyncReceiveTest, AFailureOfOneConnectionIsTheResult) {
  servers_[2].closeWithReset();
  auto record = std::make_unique<InputRecord>();
  EXPECT_EQ(KVXReceiveInputEx(nullptr, all_, 5000, record.get()), dst::kConnectionReset);
  // The others still deliver. The receive of the first call still waits on
  // them, so the peer speaks once the next call waits.
  auto pending =
      std::async(std::launch::async, [&] { return KVXReceiveInputEx(nullptr, ids_[0], 5000, record.get()); });
  platform::sleepMilliseconds(100);
  sendBytes(servers_[0], "alive");
  ASSERT_EQ(pending.get(), dst::kSuccess);
  EXPECT_EQ(dataOf(*record), "alive");
}

TEST_F(SyncReceiveTest, ASynchronousReceiveNeedsARecord) {
  EXPECT_EQ(KVXReceiveInputEx(nullptr, all_, 100, nullptr), dst::kFailed);
}

}  // namespace
}  // namespace kvx::test
