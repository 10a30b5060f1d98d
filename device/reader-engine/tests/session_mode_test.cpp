// The per-device session on its own, in this process: without read-ahead
// a label counts by when it was sent, not by when a thread of the engine
// happened to take it from the inbox.
#include <future>

#include "device_session.h"
#include "reader_test_support.h"

namespace kvx::reader::test {
namespace {

using namespace kvx::barcode;

class SessionModeTest : public ::testing::Test {
protected:
  void SetUp() override { addDevices(); }
  kvx::test::TestInstance instance_;
};

Label labelSentAt(const std::string& bytes, uint32_t tick) {
  Label label;
  label.bytes = bytes;
  label.symbology = symbology::kCode128;
  label.dataType = data_type::kText;
  label.sentTick = tick;
  return label;
}

Read readFrom(DeviceSession& session, int32_t timeoutMs) {
  Read read;
  char buffer[64];
  int32_t count = 0;
  ReadInfo info{};
  info.size = sizeof info;
  read.hr = static_cast<HRESULT>(session.read(reinterpret_cast<uint8_t*>(buffer), sizeof buffer, &count, &info, timeoutMs));
  if (read.hr == 0) read.bytes.assign(buffer, static_cast<size_t>(count));
  return read;
}

TEST_F(SessionModeTest, WithoutReadAheadOnlyALabelSentWhileTheReadWaitedIsKept) {
  std::unique_ptr<DeviceSession> session;
  ASSERT_EQ(DeviceSession::open(u"SCANNER1", kModeNone, &session), 0u);
  const uint32_t beforeTheRead = kvx::platform::tickCount() - 1000;
  auto pending = std::async(std::launch::async, [&] { return readFrom(*session, -1); });
  ASSERT_TRUE(waitForPendingRead(u"SCANNER1"));
  // Taken from the inbox only now, but sent before the Read began.
  EXPECT_EQ(session->offer(labelSentAt("stale", beforeTheRead)), Outcome::DroppedNoRead);
  EXPECT_EQ(session->offer(labelSentAt("fresh", kvx::platform::tickCount())), Outcome::Accepted);
  const Read read = pending.get();
  EXPECT_EQ(read.hr, 0);
  EXPECT_EQ(read.bytes, "fresh");
}

TEST_F(SessionModeTest, ReadAheadKeepsLabelsWhenEverTheyWereSent) {
  std::unique_ptr<DeviceSession> session;
  ASSERT_EQ(DeviceSession::open(u"SCANNER1", kModeReadAhead, &session), 0u);
  EXPECT_EQ(session->offer(labelSentAt("old", kvx::platform::tickCount() - 5000)), Outcome::Accepted);
  EXPECT_EQ(readFrom(*session, 0).bytes, "old");
}

}  // namespace
}  // namespace kvx::reader::test
