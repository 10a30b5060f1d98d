// Cutting received bytes into messages: the parser alone, as the receive
// threads drive it (a buffered message is taken before anything is read).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "eom_parsing.h"
#include "kvx/devapi.h"
#include "kvx/platform/text.h"

namespace kvx::devapi {
namespace {

// What one receive turn gives: the message text, or "!" and the detail.
std::string describe(const InputRecord& record, const ParseResult& result) {
  // The text is taken by dataLength, not up to a terminator, because a message that fills the data
  // field leaves no room for one.
  if (result.message) return platform::utf16ToUtf8(std::u16string_view(record.data, record.dataLength));
  char detail[16];
  std::snprintf(detail, sizeof detail, "!%08X", result.detail);
  return detail;
}

// Keeps one input record across turns, since the bytes of an unfinished message wait in that
// record until a later chunk completes it.
class Receiver {
public:
  // make_unique value-initialises the record, so a plain record starts with its counters at zero;
  // only the framing has to be set.
  Receiver(uint32_t method, uint8_t eom1 = 0, uint8_t eom2 = 0) : record_(std::make_unique<InputRecord>()) {
    record_->eomMethod = method;
    record_->eom1 = eom1;
    record_->eom2 = eom2;
  }

  // One receive turn: a buffered message if there is one, else the chunk.
  std::string turn(std::string_view chunk = {}) {
    // A chunk passed while messages are buffered is ignored, not queued. Test cases therefore give
    // an empty chunk for such a turn.
    if (record_->bufferedMessages > 0) return describe(*record_, takeBufferedMessage(*record_));
    const auto* bytes = reinterpret_cast<const uint8_t*>(chunk.data());
    return describe(*record_, parseChunk(*record_, std::span<const uint8_t>(bytes, chunk.size())));
  }

  InputRecord& record() { return *record_; }

private:
  std::unique_ptr<InputRecord> record_;
};

// chunks and expected run in parallel: entry i of one is the turn that must give entry i of the
// other.
struct Turns {
  const char* name;
  uint32_t method;
  uint8_t eom1, eom2;
  std::vector<std::string> chunks;    // "" = a turn that reads nothing new
  std::vector<std::string> expected;  // one per chunk
};

// In the three-message case the first turn returns A and buffers B, the second takes B, and the
// third finds only an unfinished C and reports C1910004. The chunk "D\r" then completes it as CD.
// That code means no complete message yet, and the bytes stay for later turns.
TEST(EomParsing, TurnsYieldMessagesInOrder) {
  const Turns cases[] = {
      {"every chunk is a message", 0, 0, 0, {"abc", "d\re"}, {"abc", "d\re"}},
      {"one terminator, three messages in one chunk", 1, 13, 0,
       {"A\rB\rC", "", "", "D\r"}, {"A", "B", "!C1910004", "CD"}},
      {"one terminator in several chunks", 1, 13, 0, {"he", "ll", "o\rw"}, {"!C1910004", "!C1910004", "hello"}},
      {"pair in one chunk", 2, 13, 10, {"AB\r\n"}, {"AB"}},
      {"pair split across chunks", 2, 13, 10, {"AB\r", "\nCD\r\n"}, {"!C1910004", "AB"}},
      {"a lone first character is data", 2, 13, 10, {"A\rB\r\n"}, {"A\rB"}},
      {"pair then more pairs", 2, 13, 10, {"x\r\ny\r\nz", ""}, {"x", "y"}},
      {"length low first", 3, 0, 0, {std::string("\x03\x00xyz", 5)}, {"xyz"}},
      {"length high first", 4, 0, 0, {std::string("\x00\x03xyz", 5)}, {"xyz"}},
      {"length prefix in pieces", 3, 0, 0, {std::string("\x03", 1), std::string("\x00x", 2), "yz"},
       {"!C1910004", "!C1910004", "xyz"}},
      {"three length-prefixed messages in one chunk", 4, 0, 0,
       {std::string("\x00\x01" "a\x00\x02" "bc\x00\x01" "d", 10), "", ""}, {"a", "bc", "d"}},
      {"empty length-prefixed message", 3, 0, 0, {std::string("\x00\x00", 2)}, {""}},
  };
  for (const Turns& c : cases) {
    // A new receiver for each case, so that bytes left over from one case cannot reach the next.
    Receiver receiver(c.method, c.eom1, c.eom2);
    for (size_t i = 0; i < c.chunks.size(); ++i)
      EXPECT_EQ(receiver.turn(c.chunks[i]), c.expected[i]) << c.name << ", turn " << i;
  }
}

TEST(EomParsing, BufferedCountFollowsTheMessagesLeft) {
  Receiver receiver(1, 13);
  EXPECT_EQ(receiver.turn("A\rB\rC"), "A");
  // Only complete messages are counted: B has its terminator, C does not.
  EXPECT_EQ(receiver.record().bufferedMessages, 1);
  EXPECT_EQ(receiver.turn(), "B");
  EXPECT_EQ(receiver.record().bufferedMessages, 0);
  // "C" waits in the raw buffer for its terminator.
  EXPECT_EQ(receiver.record().rawCount - receiver.record().rawConsumed, 1u);
}

TEST(EomParsing, AMessageFillsTheDataFieldAndIsZeroTerminatedWhenShorter) {
  Receiver receiver(0);
  // Puts a stray character just behind where "abc" will end, so the check passes only if the
  // parser writes the terminator itself.
  receiver.record().data[3] = u'x';
  EXPECT_EQ(receiver.turn("abc"), "abc");
  EXPECT_EQ(receiver.record().data[3], 0);
  const std::string full(2048, 'q');
  EXPECT_EQ(receiver.turn(full), full);
  EXPECT_EQ(receiver.record().dataLength, 2048u);
}

TEST(EomParsing, BytesAreConvertedFromTheAnsiPage) {
  Receiver receiver(0);
  // Two bytes that differ from their Unicode values or lie outside ASCII: E9 becomes U+00E9 and 80
  // becomes U+20AC, the euro sign.
  receiver.turn("\xe9\x80");
  EXPECT_EQ(receiver.record().data[0], u'\u00e9');
  EXPECT_EQ(receiver.record().data[1], u'\u20ac');
}

TEST(EomParsing, OverflowOfTheRawBufferFailsAndKeepsWhatWasThere) {
  Receiver receiver(1, 13);
  EXPECT_EQ(receiver.turn(std::string(2000, 'a')), "!C1910004");
  // 2000 waiting bytes and 100 new ones do not fit. The new chunk is dropped whole, so no b turns
  // up in the message that the terminator completes below.
  EXPECT_EQ(receiver.turn(std::string(100, 'b')), "!C1910015");
  EXPECT_EQ(receiver.record().rawCount, 2000u);
  // Once the message ends it comes whole.
  EXPECT_EQ(receiver.turn("\r"), std::string(2000, 'a'));
}

TEST(EomParsing, UnconsumedBytesMoveToTheFrontToMakeRoom) {
  Receiver receiver(1, 13);
  // 1500 bytes consumed, 500 buffered: a chunk of 1000 fits once moved.
  EXPECT_EQ(receiver.turn(std::string(1499, 'a') + "\r" + std::string(500, 'b')), std::string(1499, 'a'));
  // Behind the 2000 bytes already stored, these 1001 would need 3001. With the 1500 consumed bytes
  // dropped, 500 and 1001 make 1501, which fits.
  EXPECT_EQ(receiver.turn(std::string(1000, 'c') + "\r"), std::string(500, 'b') + std::string(1000, 'c'));
}

// The counters live in the record, so the parser must not rely on them. Here more bytes are
// consumed than were ever stored.
TEST(EomParsing, ARecordStateOutOfBoundsStartsOverEmpty) {
  Receiver receiver(1, 13);
  receiver.record().rawCount = 5000;
  receiver.record().rawConsumed = 7000;
  receiver.record().bufferedMessages = 3;
  // The count of 3 sends this turn to takeBufferedMessage, which finds no usable message and
  // clears the state. The next chunk is then parsed as on a new record.
  EXPECT_EQ(receiver.turn(), "!C1910004");
  EXPECT_EQ(receiver.record().bufferedMessages, 0);
  EXPECT_EQ(receiver.turn("ok\r"), "ok");
}

}  // namespace
}  // namespace kvx::devapi
