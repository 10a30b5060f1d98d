// The connection table: IDs, capacity, origins and closing. UDP+ reserves
// an ID without opening anything, so it fills the table cheaply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devapi_test_support.h"

namespace kvx::test {
namespace {

using namespace kvx::devapi;

// Each open uses the same address and port, so the tests also rely on duplicates being accepted as
// separate connections.
uint32_t openUdp(uint32_t* id) { return KVXOpenConnectionEx(kOriginUdpPlus, u"10.0.0.1", 7, nullptr, id); }

class ConnectionTableTest : public DevapiTest {};

// An ID is a single bit of a 32-bit mask, so four opens give 1, 2, 4 and 8.
TEST_F(ConnectionTableTest, IdsAreHandedOutLowestBitFirstAndReused) {
  std::vector<uint32_t> ids(4);
  for (uint32_t& id : ids) ASSERT_EQ(openUdp(&id), dst::kSuccess);
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 4, 8}));

  // Frees the second bit while 1, 4 and 8 stay taken. The next open must fill that gap and get 2,
  // not go on to 16.
  EXPECT_EQ(KVXCloseConnectionsEx(2), 0u);
  uint32_t id = 0;
  ASSERT_EQ(openUdp(&id), dst::kSuccess);
  EXPECT_EQ(id, 2u);
}

TEST_F(ConnectionTableTest, ThirtyTwoConnectionsFitAndTheThirtyThirdIsRefused) {
  uint32_t all = 0;
  for (int i = 0; i < 32; ++i) {
    uint32_t id = 0;
    ASSERT_EQ(openUdp(&id), dst::kSuccess) << i;
    // Thirty-two IDs of one bit each can only add up to 0xFFFFFFFF if no bit was handed out twice.
    all |= id;
  }
  EXPECT_EQ(all, 0xFFFFFFFFu);
  // A marker value: the refused opens below must leave the caller's variable untouched.
  uint32_t id = 0xABCD;
  EXPECT_EQ(openUdp(&id), dst::kTableFull);
  // Whatever the origin, even one that is not offered.
  EXPECT_EQ(KVXOpenConnectionEx(3, u"x", 0, nullptr, &id), dst::kTableFull);
  EXPECT_EQ(id, 0xABCDu);
  // With only the top bit freed, the next open has a single place to go, which also shows that the
  // highest ID is usable.
  EXPECT_EQ(KVXCloseConnectionsEx(0x80000000u), 0u);
  EXPECT_EQ(openUdp(&id), dst::kSuccess);
  EXPECT_EQ(id, 0x80000000u);
}

// One open that must fail, with the status it must give. The address is an owned string because
// some cases build theirs at a given length.
struct OpenCase {
  const char* name;
  uint32_t origin;
  std::u16string address;
  int32_t port;
  uint32_t expected;
};

TEST_F(ConnectionTableTest, OpensThatFailUseNoId) {
  const OpenCase cases[] = {
      {"origin not in the table", 3, u"x", 0, dst::kUnknownOrigin},
      {"origin 64", 64, u"x", 0, dst::kUnknownOrigin},
      {"LABEL with no reader engine registered", kOriginLabel, u"SCANNER1", 0, dst::kReaderNotRegistered},
      {"serial without an address", kOriginSerial, u"", 0, dst::kFailed},
      {"serial port that does not exist", kOriginSerial, u"/dev/kvx-no-such-port", 0, dst::kPortOpenFailed},
      {"serial COM name without a mapping", kOriginSerial, u"COM9:", 0, dst::kPortOpenFailed},
      {"serial file that is no terminal", kOriginSerial, u"/dev/null", 0, dst::kPortOpenFailed},
      {"TCP host name", kOriginTcpip, u"localhost", 1, dst::kConnectFailed},
      {"TCP refused", kOriginTcpip, u"127.0.0.1", 1, dst::kConnectFailed},
      {"address of 256 characters", kOriginTcpip, std::u16string(256, u'1'), 1, dst::kFailed},
      {"serial address of 256 characters", kOriginSerial, u"/" + std::u16string(255, u'd'), 0, dst::kFailed},
  };
  // Takes ID 1 before the failing opens. If one of them kept an ID, the open after the loop would
  // get 4 or higher instead of 2.
  uint32_t first = 0;
  ASSERT_EQ(openUdp(&first), dst::kSuccess);
  for (const OpenCase& c : cases) {
    uint32_t id = 0x5555;
    EXPECT_EQ(KVXOpenConnectionEx(c.origin, c.address.c_str(), c.port, nullptr, &id), c.expected) << c.name;
    EXPECT_EQ(id, 0x5555u) << c.name;
  }
  uint32_t next = 0;
  ASSERT_EQ(openUdp(&next), dst::kSuccess);
  EXPECT_EQ(next, 2u);
}

// Success here does not mean that there is a connection: the 77 stays in place, and the next real
// open still gets ID 1.
TEST_F(ConnectionTableTest, OriginTwoSucceedsWithoutAnId) {
  uint32_t id = 77;
  EXPECT_EQ(KVXOpenConnectionEx(kOriginNone, u"x", 0, nullptr, &id), dst::kSuccess);
  EXPECT_EQ(id, 77u);
  ASSERT_EQ(openUdp(&id), dst::kSuccess);
  EXPECT_EQ(id, 1u);
}

TEST_F(ConnectionTableTest, UdpPlusHasAnIdAndNothingElse) {
  uint32_t id = 0;
  ASSERT_EQ(openUdp(&id), dst::kSuccess);
  // The ID is valid, yet both sending and receiving on it fail, since nothing was opened behind
  // it.
  EXPECT_EQ(transmit(id, u"abc"), dst::kFailed);
  devapi::InputRecord record{};
  EXPECT_EQ(KVXReceiveInputEx(nullptr, id, 100, &record), dst::kFailed);
  // Its name is not its address.
  EXPECT_EQ(KVXTransmitBuffer(u"10.0.0.1", u"abc", 3, 0), dst::kBadMethodOrName);
}

TEST_F(ConnectionTableTest, ClosingByMask) {
  EXPECT_EQ(KVXCloseConnectionsEx(0), 0u);
  // The result is the mask of requested IDs that were not open, so 0 means that all of them were
  // closed.
  EXPECT_EQ(KVXCloseConnectionsEx(1), 1u);  // the table is empty
  uint32_t id = 0;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(openUdp(&id), dst::kSuccess);
  EXPECT_EQ(KVXCloseConnectionsEx(0), 0u);
  // IDs 1, 2 and 4 are open. This closes the first and third in one call and leaves 2, so the next
  // open gets 1.
  EXPECT_EQ(KVXCloseConnectionsEx(1 | 4), 0u);
  ASSERT_EQ(openUdp(&id), dst::kSuccess);
  EXPECT_EQ(id, 1u);
}

TEST_F(ConnectionTableTest, AfterClosingAllTheFirstIdIsOneAgain) {
  uint32_t id = 0;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(openUdp(&id), dst::kSuccess);
  KVXCloseAllConnections();
  // Closing everything returns nothing to check, so ID 1 is probed instead: getting the bit back
  // shows that it was no longer open. The same probe follows the Ex variant below.
  EXPECT_EQ(KVXCloseConnectionsEx(1), 1u);
  ASSERT_EQ(openUdp(&id), dst::kSuccess);
  EXPECT_EQ(id, 1u);
  KVXCloseAllConnectionsEx();
  EXPECT_EQ(KVXCloseConnectionsEx(1), 1u);
}

TEST_F(ConnectionTableTest, EmptyTableResults) {
  devapi::InputRecord record{};
  const char16_t* names[] = {u"x"};
  EXPECT_EQ(transmit(1, u"a"), dst::kFailed);
  EXPECT_EQ(KVXTransmitBuffer(u"x", u"a", 1, 0), dst::kBadMethodOrName);
  // The two receive calls report an empty table with different codes, so callers cannot compare
  // against just one.
  EXPECT_EQ(KVXReceiveInputEx(nullptr, 1, 10, &record), dst::kPortOpenFailed);
  EXPECT_EQ(KVXReceiveInput(nullptr, 1, names, 10, &record), dst::kNoConnectionsToReceive);
  EXPECT_EQ(KVXSetEOMEx(1, 13, 0, 1), dst::kFailed);
  EXPECT_EQ(KVXSetEom(1, 13, 0), dst::kFailed);
  // 5 has two bits set and so names no single connection. It gets a different code from the
  // well-formed but unused ID 1 above, as does -1 below.
  EXPECT_EQ(KVXSetEOMEx(5, 13, 0, 1), dst::kBadMethodOrName);
  EXPECT_EQ(KVXSetEom(-1, 13, 0), dst::kBadMethodOrName);
}

}  // namespace
}  // namespace kvx::test
