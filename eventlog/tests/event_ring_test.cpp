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

  // The codes a numbered read hands out, and what it says was lost.
  std::vector<uint32_t> read(EventRing::Reader& reader, uint32_t* lost, uint16_t max = 1000) {
    std::vector<EventRecord> out(max);
    const uint16_t copied = ring_.read(reader, out.data(), max, lost);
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

// A reader that falls behind the ring is told how many records it missed,
// whatever the slot it last read holds by then.
TEST(EventRingTest, ANumberedReaderCountsTheRecordsItMissed) {
  struct Case {
    const char* name;
    uint32_t before, after;  // records logged before the first read, and between the reads
    uint16_t firstMax;       // how many the first read takes
    std::vector<uint32_t> expected;  // codes of the second read
    uint32_t lost;
  } cases[] = {
      {"kept up", 3, 2, 1000, {4, 5}, 0},
      {"the ring filled but nothing was overwritten", 3, 5, 1000, {4, 5, 6, 7, 8}, 0},
      {"fell behind by two", 3, 7, 1000, {6, 7, 8, 9, 10}, 2},
      // The slot of the last record read holds a newer one: a slot cursor
      // takes it for the record it read and skips a whole ring unawares.
      {"fell behind by exactly the ring", 3, 5 * 2, 1000, {9, 10, 11, 12, 13}, 5},
      {"fell behind by many rings", 3, 5 * 7 + 1, 1000, {35, 36, 37, 38, 39}, 31},
      {"left records unread itself", 5, 0, 2, {3, 4, 5}, 0},
      {"left records unread that were overwritten", 5, 4, 2, {5, 6, 7, 8, 9}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RingFixture fixture(5);
    fixture.log(1, c.before);
    EventRing::Reader reader;
    uint32_t lost = 99;
    const std::vector<uint32_t> first = fixture.read(reader, &lost, c.firstMax);
    EXPECT_EQ(lost, 0u);
    EXPECT_EQ(first.size(), std::min<size_t>(c.before, c.firstMax));
    fixture.log(c.before + 1, c.after);
    EXPECT_EQ(fixture.read(reader, &lost), c.expected);
    EXPECT_EQ(lost, c.lost);
    EXPECT_EQ(fixture.read(reader, &lost), std::vector<uint32_t>{});
    EXPECT_EQ(lost, 0u);
  }
}

TEST(EventRingTest, RecordsClearedAwayAreNotLost) {
  RingFixture fixture(5);
  fixture.log(1, 3);
  EventRing::Reader reader;
  uint32_t lost = 0;
  EXPECT_EQ(fixture.read(reader, &lost), sequence(1, 3));
  fixture.log(4, 4);  // 4..7, unread
  fixture.ring().clear();
  fixture.log(8, 2);
  EXPECT_EQ(fixture.read(reader, &lost), sequence(8, 9));
  EXPECT_EQ(lost, 0u);
  // A clear after records were overwritten: those are not counted either.
  fixture.log(10, 9);
  fixture.ring().clear();
  fixture.log(19, 1);
  EXPECT_EQ(fixture.read(reader, &lost), sequence(19, 19));
  EXPECT_EQ(lost, 0u);
}

TEST(EventRingTest, AFreshReaderStartsAtTheOldestRecordAndMissesNothing) {
  RingFixture fixture(5);
  fixture.log(1, 12);
  EventRing::Reader reader;
  uint32_t lost = 99;
  EXPECT_EQ(fixture.read(reader, &lost), sequence(8, 12));
  EXPECT_EQ(lost, 0u);
}

}  // namespace
}  // namespace kvx::evlog
