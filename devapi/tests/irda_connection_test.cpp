// IRDA connections to peers of the instance's local IrDA transport, as
// `kvx irda listen` offers them.
#include <gtest/gtest.h>

#include <string>

#include "devapi_test_support.h"
#include "kvx/platform/irda.h"

namespace kvx::test {
namespace {

using namespace kvx::devapi;

class IrdaConnectionTest : public DevapiTest {
protected:
  // Returns the received text, or "!" and the status in hex, so that one string comparison covers
  // both outcomes.
  std::string receiveText(uint32_t id, int32_t timeoutMs = 5000) {
    auto record = std::make_unique<InputRecord>();
    const uint32_t result = KVXReceiveInputEx(nullptr, id, timeoutMs, record.get());
    if (result != dst::kSuccess) {
      char text[16];
      std::snprintf(text, sizeof text, "!%08X", result);
      return text;
    }
    return dataOf(*record);
  }
};

TEST_F(IrdaConnectionTest, ConnectsToTheServiceOfTheDeviceInRange) {
  platform::IrdaListener listener;
  // A refused listen leaves the listener object usable, as the next call fills the same one.
  ASSERT_EQ(platform::IrdaListener::listen("printer-7", "IrDA:IrCOMM", &listener), 10022u);  // ':' is refused
  ASSERT_EQ(platform::IrdaListener::listen("printer-7", "LPT", &listener), 0u);

  uint32_t id = 0;
  // The address differs from the listening device's name, "printer-7": the connection is found
  // through the service name LPT.
  ASSERT_EQ(KVXOpenConnectionEx(kOriginIrda, u"label printer", 0, u"LPT", &id), dst::kSuccess);
  platform::StreamSocket peer;
  ASSERT_EQ(listener.accept(5000, &peer), 0u);

  // The setting works in both directions. "print" leaves as seven bytes with CR LF added, and the
  // CR LF after "done" is cut off before the caller sees the text.
  ASSERT_EQ(KVXSetEOMEx(2, 13, 10, id), dst::kSuccess);
  EXPECT_EQ(transmit(id, u"print"), dst::kSuccess);
  EXPECT_EQ(readBytes(peer, 7), "print\r\n");
  sendBytes(peer, "done\r\n");
  auto record = std::make_unique<InputRecord>();
  ASSERT_EQ(KVXReceiveInputEx(nullptr, id, 5000, record.get()), dst::kSuccess);
  EXPECT_EQ(dataOf(*record), "done");
  EXPECT_EQ(descriptionOf(*record), "IRDA,label printer,LPT");
  EXPECT_EQ(record->kind, kOriginIrda);

  // The address is only a name.
  EXPECT_EQ(KVXTransmitBuffer(u"label printer", u"again", 5, 0), dst::kSuccess);
  EXPECT_EQ(readBytes(peer, 7), "again\r\n");
}

TEST_F(IrdaConnectionTest, APeerThatLeavesReachesTheWaitingCallerAsAReset) {
  platform::IrdaListener listener;
  ASSERT_EQ(platform::IrdaListener::listen("scale", "WEIGHT", &listener), 0u);
  uint32_t id = 0;
  ASSERT_EQ(KVXOpenConnectionEx(kOriginIrda, u"scale", 0, u"WEIGHT", &id), dst::kSuccess);
  platform::StreamSocket peer;
  ASSERT_EQ(listener.accept(5000, &peer), 0u);
  // The peer closes without sending anything, so the receive has no data to return first and ends
  // with the connection's error, not with its timeout.
  peer.close();
  EXPECT_EQ(receiveText(id, 3000), "!C191001E");
}

TEST_F(IrdaConnectionTest, ServiceNamesAreCheckedWhole) {
  platform::IrdaListener listener;
  const std::string longest(kMaxIrdaServiceCharacters, 'S');
  ASSERT_EQ(platform::IrdaListener::listen("dev", longest, &listener), 0u);
  uint32_t id = 0;
  // One character more is refused, not cut down to the service above.
  const std::u16string tooLong(kMaxIrdaServiceCharacters + 1, u'S');
  // The refused open must not use up an ID, which the check for ID 1 after the next open confirms.
  EXPECT_EQ(KVXOpenConnectionEx(kOriginIrda, u"x", 0, tooLong.c_str(), &id), dst::kFailed);
  const std::u16string exact(kMaxIrdaServiceCharacters, u'S');
  EXPECT_EQ(KVXOpenConnectionEx(kOriginIrda, u"x", 0, exact.c_str(), &id), dst::kSuccess);
  EXPECT_EQ(id, 1u);
  // A service the device does not offer.
  EXPECT_EQ(KVXOpenConnectionEx(kOriginIrda, u"x", 0, u"OTHER", &id), dst::kConnectFailed);
}

TEST_F(IrdaConnectionTest, ADeviceThatLeftIsNoLongerInRange) {
  {
    // The inner block ends the listener's life, and with it the device's presence. The discovery
    // after the block must then come back empty.
    platform::IrdaListener listener;
    ASSERT_EQ(platform::IrdaListener::listen("gone", "SVC", &listener), 0u);
    EXPECT_EQ(platform::irdaDiscoverDevices(), std::vector<std::string>{"gone"});
  }
  EXPECT_TRUE(platform::irdaDiscoverDevices().empty());
}

TEST_F(IrdaConnectionTest, NoDeviceInRangeFailsAfterLookingForAWhile) {
  uint32_t id = 0;
  // With no device at all the result is kFailed, whereas a device that lacks the requested service
  // gives kConnectFailed in the test above.
  EXPECT_EQ(KVXOpenConnectionEx(kOriginIrda, u"x", 0, u"SVC", &id), dst::kFailed);
  EXPECT_EQ(id, 0u);
}

}  // namespace
}  // namespace kvx::test
