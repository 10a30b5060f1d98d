#include "event_ring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kvx/platform/debug_output.h"

namespace kvx::evlog {
namespace {

// A queue section in private memory, with a ring over it.
class RingFixture {
public:
  explicit RingFixture(uint16_t capacity)
      : memory_((queueSectionSize(capacity) + 7) / 8), ring_(memory_.data(), capacity) {
    ring_.initialize();
  }

  EventRing& ring() { return ring_; }
  QueueHeader& header() { return *reinterpret_cast<QueueHeader*>(memory_.data()); }
  size_t sectionBytes() const { return memory_.size() * 8; }

  // Appends events whose code is their number.
  void log(uint32_t first, uint32_t count) {
    for (uint32_t code = first; code < first + count; ++code) ring_.append().code = code;
  }

  // The codes a read hands out, with its cursor.
  std::vector<uint32_t> read(int32_t& cursor, uint16_t max = 1000) {
    std::vector<EventRecord> out(max);
    const uint16_t copied = ring_.read(cursor, out.data(), max);
    std::vector<uint32_t> codes;
    for (uint16_t i = 0; i < copied; ++i) codes.push_back(out[i].code);
    return codes;
  }

private:
  std::vector<uint64_t> memory_;
  EventRing ring_;
};

std::vector<uint32_t> sequence(uint32_t first, uint32_t last) {
  std::vector<uint32_t> codes;
  for (uint32_t code = first; code <= last; ++code) codes.push_back(code);
  return codes;
}

TEST(EventRingTest, AnEmptyRingHasTheHeaderOtherProcessesExpect) {
  RingFixture fixture(400);
  const QueueHeader& header = fixture.header();
  EXPECT_EQ(header.oldest, -1);
  EXPECT_EQ(header.newest, 399);
  EXPECT_EQ(header.lastIndex, 399);
  EXPECT_EQ(header.count, 0);
  EXPECT_EQ(header.capacity, 400);
}

TEST(EventRingTest, AFullRingOverwritesItsOldestRecord) {
  RingFixture fixture(400);
  fixture.log(1, 401);
  EXPECT_EQ(fixture.ring().position(), (RingPosition{1, 0, 400}));
  int32_t cursor = -1;
  const std::vector<uint32_t> codes = fixture.read(cursor);
  ASSERT_EQ(codes.size(), 400u);
  EXPECT_EQ(codes.front(), 2u);  // the second event is now the oldest
  EXPECT_EQ(codes.back(), 401u);
}

TEST(EventRingTest, ARingOfOneKeepsTheNewestRecord) {
  RingFixture fixture(1);
  fixture.log(1, 3);
  int32_t cursor = -1;
  EXPECT_EQ(fixture.read(cursor), std::vector<uint32_t>{3});
  EXPECT_EQ(fixture.ring().position(), (RingPosition{0, 0, 1}));
}

TEST(EventRingTest, EachReaderGetsEveryRecordOnceOldestFirst) {
  RingFixture fixture(10);
  int32_t first = -1, second = -1;
  EXPECT_TRUE(fixture.read(first).empty()) << "an empty ring gives nothing";
  EXPECT_EQ(first, -1);

  fixture.log(1, 4);
  EXPECT_EQ(fixture.read(first, 3), sequence(1, 3)) << "at most max records";
  fixture.log(5, 8);  // wraps: the ring now holds 3..12
  EXPECT_EQ(fixture.read(first), sequence(4, 12));
  EXPECT_EQ(fixture.read(second), sequence(3, 12)) << "a reader's first call starts at the oldest";
  EXPECT_TRUE(fixture.read(first).empty());
  EXPECT_TRUE(fixture.read(second).empty());

  first = -1;  // what a restart does
  EXPECT_EQ(fixture.read(first), sequence(3, 12));
}

TEST(EventRingTest, AReaderWithNoRoomTakesNothingAndLosesNothing) {
  RingFixture fixture(4);
  fixture.log(1, 4);  // full
  int32_t cursor = -1;
  EXPECT_TRUE(fixture.read(cursor, 0).empty());
  EXPECT_EQ(fixture.read(cursor), sequence(1, 4));
}

TEST(EventRingTest, AfterClearingReadersGetOnlyWhatIsStoredAfterwards) {
  RingFixture fixture(10);
  int32_t cursor = -1;
  fixture.log(1, 6);
  EXPECT_EQ(fixture.read(cursor), sequence(1, 6));

  fixture.ring().clear();
  EXPECT_EQ(fixture.ring().position(), (RingPosition{-1, 9, 0}));
  EXPECT_TRUE(fixture.read(cursor).empty()) << "cleared slots are not handed out";

  fixture.log(7, 2);
  EXPECT_EQ(fixture.read(cursor), sequence(7, 8));
}

struct Scribble {
  const char* what;
  QueueHeader written;
  RingPosition repaired;
};

TEST(EventRingTest, AHeaderThatDoesNotFitTheRingIsRepairedBeforeUse) {
  const Scribble scribbles[] = {
      {"count above N", {2, 5, 9, 500, 10}, {2, 5, 4}},
      {"count disagrees with the indexes", {2, 5, 9, 1, 10}, {2, 5, 4}},
      {"oldest beyond the last slot", {10, 5, 9, 6, 10}, {-1, 9, 0}},
      {"newest negative", {0, -7, 9, 3, 10}, {-1, 9, 0}},
      {"huge indexes", {INT32_MAX, INT32_MIN, 9, 3, 10}, {-1, 9, 0}},
      {"empty but newest moved", {-1, 3, 9, 0, 10}, {-1, 9, 0}},
      {"wrong last index and capacity", {0, 0, 65534, 1, 65535}, {0, 0, 1}},
      {"zeros", {0, 0, 0, 0, 0}, {0, 0, 1}},
  };
  for (const Scribble& scribble : scribbles) {
    SCOPED_TRACE(scribble.what);
    RingFixture fixture(10);
    fixture.log(1, 6);
    fixture.header() = scribble.written;
    platform::DebugOutputCapture capture;

    EXPECT_EQ(fixture.ring().position(), scribble.repaired);
    EXPECT_TRUE(capture.contains("EventLog: queue header repaired")) << capture.text();
    EXPECT_EQ(fixture.header().lastIndex, 9);
    EXPECT_EQ(fixture.header().capacity, 10);

    // Every operation stays inside the section and leaves a header that fits.
    int32_t cursor = 3;
    fixture.read(cursor);
    fixture.log(100, 25);
    capture.clear();
    int32_t fresh = -1;
    EXPECT_EQ(fixture.read(fresh), sequence(115, 124));
    EXPECT_EQ(capture.text(), "") << "no second repair";
  }
}

TEST(EventRingTest, AConsistentHeaderIsLeftAlone) {
  RingFixture fixture(10);
  fixture.log(1, 13);
  const QueueHeader before = fixture.header();
  platform::DebugOutputCapture capture;
  fixture.ring().position();
  EXPECT_EQ(std::memcmp(&before, &fixture.header(), sizeof before), 0);
  EXPECT_EQ(capture.text(), "");
}

}  // namespace
}  // namespace kvx::evlog
