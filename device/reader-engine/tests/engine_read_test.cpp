// Read and its companions: read-ahead order and bound, mode 1, time-out,
// CancelRead from another thread, flush, a label longer than the buffer.
#include <future>
#include <thread>

#include "reader_test_support.h"

namespace kvx::reader::test {
namespace {

using namespace kvx::barcode;

using EngineReadTest = ReaderEngineTest;

TEST_F(EngineReadTest, ReadAheadKeepsLabelsInOrderWithTheirSymbologies) {
  auto engine = openEngine(u"SCANNER1");
  ASSERT_TRUE(engine);
  const struct {
    std::string bytes;
    uint32_t symbology;
  } labels[] = {{"4006381333931", symbology::kEan13}, {"first", symbology::kCode39}, {"second", symbology::kQrCode}};
  // All three are sent before the first read, so they can only come from the read-ahead queue.
  // Their symbologies differ, which would show up a label paired with another's details.
  for (const auto& label : labels) ASSERT_EQ(sendLabel(u"SCANNER1", label.bytes, label.symbology), Outcome::Accepted);
  for (const auto& label : labels) {
    // A time-out of 0 is enough because the label is already waiting.
    const Read read = readLabel(engine.get(), 0);
    ASSERT_EQ(read.hr, 0);
    EXPECT_EQ(read.bytes, label.bytes);
    EXPECT_EQ(read.info.symbology, label.symbology);
    EXPECT_EQ(read.info.dataType, data_type::kText);
    EXPECT_EQ(read.info.size, sizeof(ReadInfo));
    // A loose lower bound: it only shows that the time was filled in and not left at zero.
    EXPECT_GE(read.info.time.year, 2024);
    EXPECT_TRUE(read.info.time.month >= 1 && read.info.time.month <= 12);
  }
  EXPECT_EQ(readLabel(engine.get(), 0).hr, engineCode(codes::kTimedOut));
}

TEST_F(EngineReadTest, ReadAheadQueueIsBoundedAndQueryDataReportsIt) {
  // The limit is written before the engine opens the device, so it applies from the first label.
  setDeviceDword(u"SCANNER1", u"ReadAheadLimit", 3);
  auto engine = openEngine(u"SCANNER1");
  ASSERT_TRUE(engine);
  EXPECT_EQ(sendLabel(u"SCANNER1", "a"), Outcome::Accepted);
  EXPECT_EQ(sendLabel(u"SCANNER1", "bb"), Outcome::Accepted);
  EXPECT_EQ(sendLabel(u"SCANNER1", "ccc"), Outcome::Accepted);
  // The sender learns of the overflow at once through its own outcome.
  EXPECT_EQ(sendLabel(u"SCANNER1", "dddd"), Outcome::QueueFull);

  ComPtr<IReaderEngineQueue> queue;
  ASSERT_EQ(engine->QueryInterface(IReaderEngineQueue::iid, queue.putVoid()), kvx::com::S_OK);
  LONG next = -1, total = -1;
  SHORT count = -1;
  ASSERT_EQ(queue->QueryData(&next, &count, &total), kvx::com::S_OK);
  // The labels have lengths 1, 2 and 3, so the next length is 1, the count 3 and the total 1 + 2 +
  // 3 = 6. Had the fourth been queued, the count would be 4 and the total 10.
  EXPECT_EQ(next, 1);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(total, 6);

  // The queue keeps the first three; the fourth was dropped, not queued.
  for (const char* expected : {"a", "bb", "ccc"}) EXPECT_EQ(readLabel(engine.get(), 0).bytes, expected);
  EXPECT_EQ(readLabel(engine.get(), 0).hr, engineCode(codes::kTimedOut));
  EXPECT_EQ(deviceStatus(u"SCANNER1").overflowed, 1u);
}

TEST_F(EngineReadTest, WithoutReadAheadALabelWithNoReadWaitingIsDroppedAndCounted) {
  auto engine = openEngine(u"SCANNER1", kModeNone);
  ASSERT_TRUE(engine);
  // In mode kModeNone a label is taken only while a Read waits, and the sender is told that it was
  // dropped.
  EXPECT_EQ(sendLabel(u"SCANNER1", "nobody waits"), Outcome::DroppedNoRead);
  EXPECT_EQ(readLabel(engine.get(), 0).hr, engineCode(codes::kTimedOut));

  auto pending = std::async(std::launch::async, [&] { return readLabel(engine.get(), -1); });
  // The label must not be sent before the Read is waiting: it would be dropped, and the Read,
  // which has no time limit, would never return.
  ASSERT_TRUE(waitForPendingRead(u"SCANNER1"));
  EXPECT_EQ(sendLabel(u"SCANNER1", "awaited"), Outcome::Accepted);
  const Read read = pending.get();
  EXPECT_EQ(read.hr, 0);
  EXPECT_EQ(read.bytes, "awaited");
  const auto status = deviceStatus(u"SCANNER1");
  // Only "nobody waits" was dropped and only "awaited" delivered; the read that timed out adds to
  // neither count.
  EXPECT_EQ(status.dropped, 1u);
  EXPECT_EQ(status.delivered, 1u);
}

TEST_F(EngineReadTest, WithoutReadAheadALabelBetweenTwoReadsIsNotKeptForTheNext) {
  auto engine = openEngine(u"SCANNER1", kModeNone);
  ASSERT_TRUE(engine);
  auto first = std::async(std::launch::async, [&] { return readLabel(engine.get(), -1); });
  ASSERT_TRUE(waitForPendingRead(u"SCANNER1"));
  ASSERT_EQ(sendLabel(u"SCANNER1", "first"), Outcome::Accepted);
  // Getting the result makes sure the first Read has ended, so "between" falls in the gap with no
  // Read waiting.
  ASSERT_EQ(first.get().bytes, "first");
  EXPECT_EQ(sendLabel(u"SCANNER1", "between"), Outcome::DroppedNoRead);
  EXPECT_EQ(readLabel(engine.get(), 0).hr, engineCode(codes::kTimedOut));
}

TEST_F(EngineReadTest, ReadTimesOutWhenNoLabelComes) {
  auto engine = openEngine(u"SCANNER1");
  ASSERT_TRUE(engine);
  EXPECT_EQ(readLabel(engine.get(), 0).hr, engineCode(codes::kTimedOut));
  // The 0 above only polls, while this one really waits before it gives up; both must end with the
  // same code.
  EXPECT_EQ(readLabel(engine.get(), 30).hr, engineCode(codes::kTimedOut));
}

TEST_F(EngineReadTest, WaitingReadGetsALabelSentAfterItStarted) {
  auto engine = openEngine(u"SCANNER1");
  ASSERT_TRUE(engine);
  auto pending = std::async(std::launch::async, [&] { return readLabel(engine.get(), -1); });
  // Read-ahead would also deliver a label sent too early, and the test would pass without ever
  // waking a blocked Read.
  ASSERT_TRUE(waitForPendingRead(u"SCANNER1"));
  EXPECT_EQ(sendLabel(u"SCANNER1", "late", symbology::kDataMatrix), Outcome::Accepted);
  const Read read = pending.get();
  EXPECT_EQ(read.hr, 0);
  EXPECT_EQ(read.bytes, "late");
  // Data Matrix is named explicitly so that the symbology is seen to reach a Read that was already
  // blocked.
  EXPECT_EQ(read.info.symbology, symbology::kDataMatrix);
}

TEST_F(EngineReadTest, CancelReadFromAnotherThreadReleasesABlockedRead) {
  auto engine = openEngine(u"SCANNER1");
  ASSERT_TRUE(engine);
  auto pending = std::async(std::launch::async, [&] { return readLabel(engine.get(), -1); });
  // A cancel issued before the Read waits releases nothing, and the Read would then block for
  // good.
  ASSERT_TRUE(waitForPendingRead(u"SCANNER1"));
  LONG flushed = -1, released = -1;
  EXPECT_EQ(engine->CancelRead(VARIANT_FALSE, &flushed, &released), kvx::com::S_OK);
  // The cancelled Read returns kReadCancelled itself, not a value built by engineCode.
  EXPECT_EQ(pending.get().hr, kReadCancelled);
  EXPECT_EQ(flushed, 0);
  // One Read was released, and nothing was flushed because no flush was asked for.
  EXPECT_EQ(released, 1);
}

TEST_F(EngineReadTest, CancelWithNoReadWaitingDoesNotCancelTheNextRead) {
  auto engine = openEngine(u"SCANNER1");
  ASSERT_TRUE(engine);
  LONG released = -1;
  EXPECT_EQ(engine->CancelRead(VARIANT_FALSE, nullptr, &released), kvx::com::S_OK);
  EXPECT_EQ(released, 0);
  ASSERT_EQ(sendLabel(u"SCANNER1", "after the cancel"), Outcome::Accepted);
  // A cancel that found no Read must leave no mark behind, or this call would return
  // kReadCancelled and not the label.
  const Read read = readLabel(engine.get(), 1000);
  EXPECT_EQ(read.hr, 0);
  EXPECT_EQ(read.bytes, "after the cancel");
}

TEST_F(EngineReadTest, CancelReadFlushesTheQueueOnlyWhenAsked) {
  auto engine = openEngine(u"SCANNER1");
  ASSERT_TRUE(engine);
  for (const char* label : {"one", "two", "three"}) ASSERT_EQ(sendLabel(u"SCANNER1", label), Outcome::Accepted);

  LONG flushed = -1;
  EXPECT_EQ(engine->CancelRead(VARIANT_FALSE, &flushed, nullptr), kvx::com::S_OK);
  // Without the flush the count is 0 although three labels are queued, and the status below still
  // shows all three.
  EXPECT_EQ(flushed, 0);
  EXPECT_EQ(deviceStatus(u"SCANNER1").queuedLabels, 3u);

  EXPECT_EQ(engine->CancelRead(VARIANT_TRUE, &flushed, nullptr), kvx::com::S_OK);
  // The count covers what this call threw away, and the device status adds the same 3 to its own
  // total.
  EXPECT_EQ(flushed, 3);
  EXPECT_EQ(readLabel(engine.get(), 0).hr, engineCode(codes::kTimedOut));
  EXPECT_EQ(deviceStatus(u"SCANNER1").flushed, 3u);
}

TEST_F(EngineReadTest, LabelLongerThanTheBufferStaysQueuedAndTheReadSaysSo) {
  auto engine = openEngine(u"SCANNER1");
  ASSERT_TRUE(engine);
  const std::string label = "0123456789ABCDEFGHIJ";
  ASSERT_EQ(sendLabel(u"SCANNER1", label), Outcome::Accepted);
  ASSERT_EQ(sendLabel(u"SCANNER1", "next"), Outcome::Accepted);

  // The label has 20 bytes and the buffer 10. The Read fails as a whole and does not hand out a
  // truncated label.
  const Read tooSmall = readLabel(engine.get(), 0, 10);
  EXPECT_EQ(tooSmall.hr, engineCode(codes::kBufferTooSmall));
  ComPtr<IReaderEngineQueue> queue;
  ASSERT_EQ(engine->QueryInterface(IReaderEngineQueue::iid, queue.putVoid()), kvx::com::S_OK);
  LONG next = 0, total = 0;
  SHORT count = 0;
  ASSERT_EQ(queue->QueryData(&next, &count, &total), kvx::com::S_OK);
  // The caller can ask for the length it needs, 20, and try again; a count of 2 shows that the
  // failed Read removed nothing.
  EXPECT_EQ(next, static_cast<LONG>(label.size()));
  EXPECT_EQ(count, 2);

  // Exactly 20 bytes are enough, so no room for a terminator is needed.
  const Read exact = readLabel(engine.get(), 0, static_cast<LONG>(label.size()));
  EXPECT_EQ(exact.hr, 0);
  EXPECT_EQ(exact.bytes, label);
  EXPECT_EQ(readLabel(engine.get(), 0).bytes, "next");
}

TEST_F(EngineReadTest, OneReadAtATimePerEngine) {
  auto engine = openEngine(u"SCANNER1");
  ASSERT_TRUE(engine);
  auto pending = std::async(std::launch::async, [&] { return readLabel(engine.get(), -1); });
  ASSERT_TRUE(waitForPendingRead(u"SCANNER1"));
  // The refusal differs from kTimedOut, so a caller can tell a second Read from an empty queue.
  EXPECT_EQ(readLabel(engine.get(), 0).hr, engineCode(codes::kReadPending));
  ASSERT_EQ(sendLabel(u"SCANNER1", "for the first"), Outcome::Accepted);
  // The refused Read must not have disturbed the one already waiting.
  EXPECT_EQ(pending.get().bytes, "for the first");
}

TEST_F(EngineReadTest, ReadRefusesBadArguments) {
  auto engine = openEngine(u"SCANNER1");
  ASSERT_TRUE(engine);
  kvx::com::BYTE buffer[8];
  LONG count = 0;
  ReadInfo info{};
  // Any size other than that of ReadInfo marks a record the engine does not know; 29 stands for
  // such a caller.
  info.size = 29;
  EXPECT_EQ(engine->Read(buffer, 8, &count, &info, 0), engineCode(codes::kBadReadInfo));
  // With the size now valid, the remaining refusals can only come from the null pointers and the
  // negative length.
  info.size = sizeof info;
  EXPECT_EQ(engine->Read(buffer, 8, nullptr, &info, 0), engineCode(codes::kBadArgument));
  EXPECT_EQ(engine->Read(buffer, 8, &count, nullptr, 0), engineCode(codes::kBadArgument));
  EXPECT_EQ(engine->Read(nullptr, 8, &count, &info, 0), engineCode(codes::kBadArgument));
  EXPECT_EQ(engine->Read(buffer, -1, &count, &info, 0), engineCode(codes::kBadArgument));
}

}  // namespace
}  // namespace kvx::reader::test
