// Cutting the agent's stream into PDUs: whatever the pieces it arrives in,
// the same PDUs come out; a PDU too big for a mailbox is skipped even when
// its bytes are still to come; an untrustworthy header stops the stream.
#include "pdu_stream.h"

#include <gtest/gtest.h>

#include "agentx_test_pdus.h"

namespace kvx::agentx {
namespace {

using namespace kvx::agentx::test;
using Kind = StreamEvent::Kind;

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Feeds `stream` in pieces of `piece` bytes and returns what came out.
std::vector<StreamEvent> feedInPieces(const std::vector<uint8_t>& bytes, size_t piece) {
  PduStream stream;
  std::vector<StreamEvent> events;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    const size_t length = std::min(piece, bytes.size() - at);
    for (StreamEvent& e : stream.feed(std::span(bytes.data() + at, length))) events.push_back(std::move(e));
  }
  return events;
}

TEST(PduStream, ThePiecesTheBytesArriveInDoNotMatter) {
  const std::vector<uint8_t> first = openPdu(false, "first");
  const std::vector<uint8_t> second = openPdu(true, "second, in network byte order");
  const std::vector<uint8_t> bare = PduWriter(kClose, false, 7, 0, 9).u8(1).u8(0).u8(0).u8(0).finish();
  const std::vector<uint8_t> all = concat({first, second, bare});
  for (size_t piece : {size_t{1}, size_t{3}, size_t{19}, size_t{20}, size_t{21}, all.size()}) {
    SCOPED_TRACE(piece);
    const std::vector<StreamEvent> events = feedInPieces(all, piece);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].pdu, first);
    EXPECT_EQ(events[1].pdu, second);
    EXPECT_EQ(events[2].pdu, bare);
    for (const StreamEvent& e : events) EXPECT_EQ(e.kind, Kind::Pdu);
  }
}

TEST(PduStream, APduTooBigForAMailboxIsSkippedAndTheNextOneComesThrough) {
  // 1500 + 4 bytes: four bytes too many, whether they arrive at once or not.
  const std::vector<uint8_t> big = PduWriter(kResponse, false, 1, 2, 3).raw(std::vector<uint8_t>(1484, 0xAB)).finish();
  std::vector<uint8_t> unknownType = openPdu(false, "x");
  unknownType[1] = 40;
  const std::vector<uint8_t> after = openPdu(false, "after");
  const std::vector<uint8_t> all = concat({big, unknownType, after});
  for (size_t piece : {size_t{7}, size_t{100}, size_t{1000}, all.size()}) {
    SCOPED_TRACE(piece);
    const std::vector<StreamEvent> events = feedInPieces(all, piece);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, Kind::Dropped);
    EXPECT_EQ(events[0].fault, "payload length 1484 makes the PDU longer than 1500 bytes");
    EXPECT_EQ(events[1].kind, Kind::Dropped);
    EXPECT_EQ(events[1].fault, "unknown type 40");
    EXPECT_EQ(events[2].kind, Kind::Pdu);
    EXPECT_EQ(events[2].pdu, after);
  }
}

TEST(PduStream, AHeaderThatCannotBeTrustedStopsTheStream) {
  std::vector<uint8_t> badVersion = openPdu(false, "x");
  badVersion[0] = 3;
  std::vector<uint8_t> oddLength = openPdu(false, "x");
  oddLength[16] += 1;
  for (const auto& bad : {badVersion, oddLength}) {
    PduStream stream;
    const std::vector<uint8_t> good = openPdu(false, "good");
    std::vector<StreamEvent> events = stream.feed(concat({good, bad, good}));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Kind::Pdu);
    EXPECT_EQ(events[1].kind, Kind::OutOfStep);
    EXPECT_TRUE(stream.outOfStep());
    EXPECT_TRUE(stream.feed(good).empty());
  }
}

}  // namespace
}  // namespace kvx::agentx
