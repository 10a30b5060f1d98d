// The AgentX codec: exact bytes in both byte orders, a round trip of every
// PDU kind the runtime sends or answers, and PDUs whose lengths lie, which
// are dropped without a read past their end.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "agentx/agentx_pdu.h"
#include "kvx/platform/debug_output.h"
#include "snmp_test_util.h"

namespace {

namespace ax = kvx::snmp::agentx;
using kvx::test::Bytes;
using kvx::test::hex;
using kvx::test::toHex;

// The buffer is cut to the length the encoder returns. A refused PDU returns 0 and so becomes an
// empty result, which callers can test for.
Bytes encode(const ax::Pdu& pdu) {
  Bytes out(1500);
  size_t length = ax::encode(pdu, out.data(), out.size());
  out.resize(length);
  return out;
}

// Decodes from an exactly sized heap copy, so that the address sanitizer
// sees any read past the end.
std::optional<ax::Pdu> decode(const Bytes& bytes) {
  // An empty input still gets one allocated byte, but the length passed on is 0, so the decoder
  // may not read it.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  return ax::decode(copy.get(), bytes.size());
}

ax::Oid oid(std::vector<uint32_t> ids, bool include = false) { return ax::Oid{std::move(ids), include}; }

// The values are chosen to be easy to find in the expected bytes: 42 is 2A, 127 is 7F and 79931 is
// 0x0001383B, whose bytes differ enough to show their order.
ax::Pdu registration(uint8_t flags) {
  ax::Pdu pdu;
  pdu.type = ax::kRegister;
  pdu.flags = flags;
  pdu.sessionId = 42;
  pdu.packetId = 1;
  pdu.timeout = 5;
  pdu.priority = 127;
  pdu.subtree = oid({1, 3, 6, 1, 4, 1, 79931, 1});
  return pdu;
}

// The header takes 20 bytes and the payload length 0x14 is another 20: four for timeout, priority
// and range, four for the OID header and twelve for its numbers. The prefix 1.3.6.1.4 shrinks to
// the single byte 04, so three of the eight sub-identifiers remain. In the second run flag 0x10
// reverses each multi-byte field and leaves the single bytes where they are.
TEST(AgentxCodec, RegisterInBothByteOrdersWithPrefixCompression) {
  EXPECT_EQ(toHex(encode(registration(0))),
            toHex(hex("01 03 00 00  2A 00 00 00  00 00 00 00  01 00 00 00  14 00 00 00"
                      "05 7F 00 00  03 04 00 00  01 00 00 00  3B 38 01 00  01 00 00 00")));
  EXPECT_EQ(toHex(encode(registration(ax::kFlagNetworkByteOrder))),
            toHex(hex("01 03 10 00  00 00 00 2A  00 00 00 00  00 00 00 01  00 00 00 14"
                      "05 7F 00 00  03 04 00 00  00 00 00 01  00 01 38 3B  00 00 00 01")));
}

// The payload adds up to 0x30, or 48 bytes. The context takes 12 (a length, five characters and
// three bytes of padding), the timeout word 4, the uncompressed OID 4 + 6 * 4 = 28 and the upper
// bound 4. The upper bound appears because rangeSubId is not 0.
TEST(AgentxCodec, ContextRangeAndOidsThatCannotBeCompressed) {
  ax::Pdu pdu = registration(ax::kFlagNonDefaultContext);
  pdu.context = "abcde";
  pdu.rangeSubId = 9;
  pdu.upperBound = 4;
  pdu.subtree = oid({1, 3, 6, 1, 0, 7});  // a fifth arc of 0 is no prefix
  EXPECT_EQ(toHex(encode(pdu)),
            toHex(hex("01 03 08 00  2A 00 00 00  00 00 00 00  01 00 00 00  30 00 00 00"
                      "05 00 00 00  61 62 63 64 65 00 00 00"
                      "05 7F 09 00  06 00 00 00  01 00 00 00  03 00 00 00  06 00 00 00  01 00 00 00"
                      "00 00 00 00  07 00 00 00  04 00 00 00")));
}

// Sets only type and name; the caller fills in number, octets or oid to suit the type.
ax::VarBind varbind(uint16_t type, std::vector<uint32_t> name) {
  ax::VarBind binding;
  binding.type = type;
  binding.name = oid(std::move(name));
  return binding;
}

// Builds samples for the round trip. A PDU may only set fields that its kind carries on the wire,
// because the test compares whole objects and a field that is not sent would come back with its
// default.
std::vector<ax::Pdu> everyKind() {
  std::vector<ax::Pdu> pdus;
  ax::Pdu open;
  open.type = ax::kOpen;
  open.timeout = 1;
  open.description = "a sub-agent";
  pdus.push_back(open);

  ax::Pdu close;
  close.type = ax::kClose;
  close.reason = ax::kReasonShutdown;
  pdus.push_back(close);

  // Sets context, range and upper bound together, so that the optional parts of a registration are
  // covered as well.
  ax::Pdu reg = registration(ax::kFlagNonDefaultContext);
  reg.context = "ctx";
  reg.rangeSubId = 8;
  reg.upperBound = 12;
  pdus.push_back(reg);

  ax::Pdu unreg = reg;
  unreg.type = ax::kUnregister;
  unreg.timeout = 0;  // Unregister has no timeout
  pdus.push_back(unreg);

  ax::Pdu get;
  get.type = ax::kGet;
  get.ranges = {{oid({1, 3, 6, 1, 4, 1, 79931, 1, 1, 0}), oid({})}, {oid({2, 5}), oid({})}};
  pdus.push_back(get);

  ax::Pdu next = get;
  next.type = ax::kGetNext;
  // One range has its include flag set and the other gets a real end OID, so both are seen to
  // survive the trip.
  next.ranges[0].start.include = true;
  next.ranges[1].end = oid({2, 6});
  pdus.push_back(next);

  ax::Pdu bulk = next;
  bulk.type = ax::kGetBulk;
  bulk.nonRepeaters = 1;
  bulk.maxRepetitions = 10;
  pdus.push_back(bulk);

  ax::Pdu test;
  test.type = ax::kTestSet;
  test.transactionId = 77;
  ax::VarBind integer = varbind(ax::kInteger, {1, 3, 6, 1, 4, 1, 79931, 2, 0});
  integer.number = 0xFFFFFFF6;  // -10
  ax::VarBind text = varbind(ax::kOctetString, {1, 3, 6, 1, 4, 1, 79931, 3, 0});
  text.octets = "hello";
  ax::VarBind id = varbind(ax::kObjectIdentifier, {1, 3, 6, 1, 4, 1, 79931, 4, 0});
  id.oid = oid({1, 3, 6, 1, 6, 3, 1});
  ax::VarBind address = varbind(ax::kIpAddress, {1, 5});
  address.octets = std::string("\x0A\x01\x02\x03", 4);
  ax::VarBind counter = varbind(ax::kCounter32, {1, 6});
  // Above the largest signed 32-bit number, so a sign extension on the way back would show.
  counter.number = 4000000000u;
  ax::VarBind gauge = varbind(ax::kGauge32, {1, 7});
  gauge.number = 9;
  ax::VarBind ticks = varbind(ax::kTimeTicks, {1, 8});
  ticks.number = 8640123;
  ax::VarBind opaque = varbind(ax::kOpaque, {1, 9});
  opaque.octets = std::string("\x9f\x78\x04", 3);
  ax::VarBind big = varbind(ax::kCounter64, {1, 10});
  // Eight different bytes, so swapped halves or a wrong byte order cannot go unnoticed.
  big.number = 0x0102030405060708ull;
  test.varbinds = {integer, text, id, address, counter, gauge, ticks, opaque, big, varbind(ax::kNull, {1, 11})};
  pdus.push_back(test);

  // These kinds get nothing beyond header fields.
  for (uint8_t type : {ax::kCommitSet, ax::kUndoSet, ax::kCleanupSet, ax::kPing}) {
    ax::Pdu bare;
    bare.type = type;
    bare.transactionId = 77;
    pdus.push_back(bare);
  }

  ax::Pdu response;
  response.type = ax::kResponse;
  response.sysUpTime = 5;
  response.error = 2;
  response.index = 1;
  response.varbinds = test.varbinds;
  // These types report a missing object and carry a name without a value. They belong in
  // responses, so the TestSet above leaves them out.
  for (uint16_t type : {ax::kNoSuchObject, ax::kNoSuchInstance, ax::kEndOfMibView})
    response.varbinds.push_back(varbind(type, {1, 3, 6, 1, 2, 1, 1, 1, 0}));
  pdus.push_back(response);
  return pdus;
}

TEST(AgentxCodec, EveryKindRoundTripsInBothByteOrders) {
  for (uint8_t order : {uint8_t{0}, ax::kFlagNetworkByteOrder}) {
    // Taken by value because the flags and ids are changed for each byte order.
    for (ax::Pdu pdu : everyKind()) {
      SCOPED_TRACE(testing::Message() << "type " << int(pdu.type) << " order " << int(order));
      // Or-ed in, so that the context flag of the registrations is kept.
      pdu.flags |= order;
      // The four bytes of each id differ, which exposes a field written in the wrong order.
      pdu.sessionId = 0x01020304;
      pdu.packetId = 0x0A0B0C0D;
      Bytes bytes = encode(pdu);
      ASSERT_FALSE(bytes.empty());
      // AgentX pads its fields to four bytes, so a whole message is a multiple of four.
      EXPECT_EQ(bytes.size() % 4, 0u);
      std::optional<ax::Pdu> back = decode(bytes);
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(*back, pdu);
    }
  }
}

// A refusal is a return of 0, not a partial length. The cases are an OID of 129 sub-identifiers
// where AgentX allows 128, an address of five bytes, an unknown type and a buffer that is too
// small.
TEST(AgentxCodec, EncoderRefusesWhatTheWireCannotCarry) {
  ax::Pdu pdu;
  pdu.type = ax::kResponse;
  pdu.varbinds = {varbind(ax::kNull, std::vector<uint32_t>(129, 1))};
  uint8_t out[1500];
  EXPECT_EQ(ax::encode(pdu, out, sizeof out), 0u);

  pdu.varbinds = {varbind(ax::kIpAddress, {1})};
  pdu.varbinds[0].octets = "12345";
  EXPECT_EQ(ax::encode(pdu, out, sizeof out), 0u);

  pdu.varbinds = {varbind(99, {1})};
  EXPECT_EQ(ax::encode(pdu, out, sizeof out), 0u);

  pdu.varbinds = {varbind(ax::kOctetString, {1})};
  pdu.varbinds[0].octets.assign(100, 'x');
  EXPECT_EQ(ax::encode(pdu, out, 100), 0u);  // does not fit
  // The same PDU encodes once there is room, which shows that the refusal above came from the
  // buffer size and not from the content.
  EXPECT_GT(ax::encode(pdu, out, sizeof out), 100u);
}

// A Get of one range with a context, in network byte order:
//   header(20) | context: 03 'c' 't' 'x' 00 | start OID 1.3.6.1.4.1.7.0 |
//   end OID (null)
Bytes goodGet() {
  // Offsets that the patches below rely on: payload length at 16, context length at 20, start OID
  // at 28 and end OID at 44. The payload is 8 + 16 + 4 = 28 bytes, or 1C. Anyone changing these
  // bytes has to adjust the patches too.
  return hex("01 05 18 00  00 00 00 01  00 00 00 02  00 00 00 03  00 00 00 1C"
             "00 00 00 03  63 74 78 00"
             "03 04 01 00  00 00 00 01  00 00 00 07  00 00 00 00"
             "00 00 00 00");
}

// Works on its own copy, so the original can be patched again. at() throws on a wrong offset
// instead of writing outside the message.
Bytes with(Bytes bytes, size_t at, std::initializer_list<uint8_t> values) {
  for (uint8_t value : values) bytes.at(at++) = value;
  return bytes;
}

// Shows that the unpatched message is accepted, so a rejection in the next test is due to the
// patch. The start OID expands from prefix 4 and three numbers to eight, and its include byte is
// 01.
TEST(AgentxCodec, GoodGetDecodes) {
  std::optional<ax::Pdu> pdu = decode(goodGet());
  ASSERT_TRUE(pdu.has_value());
  EXPECT_EQ(pdu->type, ax::kGet);
  EXPECT_EQ(pdu->context, "ctx");
  EXPECT_EQ(pdu->sessionId, 1u);
  EXPECT_EQ(pdu->transactionId, 2u);
  EXPECT_EQ(pdu->packetId, 3u);
  ASSERT_EQ(pdu->ranges.size(), 1u);
  EXPECT_EQ(pdu->ranges[0].start, oid({1, 3, 6, 1, 4, 1, 7, 0}, true));
  EXPECT_TRUE(pdu->ranges[0].end.ids.empty());
}

// Each case changes a well-formed message in one place, or cuts it, and expects a rejection with a
// debug line. The Get is in network order, so its lengths are patched as four bytes, high byte
// first. The TestSet has its low byte first, so a single byte at 20 or 36 changes the type or the
// value length.
TEST(AgentxCodec, PdusWhoseLengthsLieAreDroppedWithADebugLine) {
  const Bytes good = goodGet();
  Bytes truncated(good.begin(), good.end() - 4);
  Bytes testSet = encode([] {
    ax::Pdu pdu;
    pdu.type = ax::kTestSet;
    ax::VarBind text = varbind(ax::kOctetString, {1, 2});
    text.octets = "abcd";
    pdu.varbinds = {text};
    return pdu;
  }());
  // The TestSet: header 20, varbind type at 20, name at 24 (4 + 8), value
  // length at 36.
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"shorter than the header", Bytes(good.begin(), good.begin() + 19)},
      {"not version 1", with(good, 0, {2})},
      {"payload_length past the end", with(good, 16, {0, 0, 0, 0x20})},
      {"payload_length short of the end", with(good, 16, {0, 0, 0, 0x18})},
      {"payload_length huge", with(good, 16, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"truncated message, length patched to match", with(truncated, 16, {0, 0, 0, 0x18})},
      {"context length past the payload", with(good, 20, {0x7F, 0xFF, 0xFF, 0xFF})},
      {"context length of 2^32 - 1", with(good, 20, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"OID of 200 sub-identifiers", with(good, 28, {200})},
      {"OID count past the payload", with(good, 28, {9})},
      {"end OID count past the payload", with(good, 44, {1})},
      {"octet string past the payload", with(testSet, 36, {0x20})},
      {"unknown varbind type", with(testSet, 20, {99})},
      {"IpAddress of 4 bytes declared as 5", with(with(testSet, 20, {ax::kIpAddress}), 36, {5})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new capture for each case, so a line printed by an earlier one cannot satisfy the checks.
    kvx::platform::DebugOutputCapture capture;
    EXPECT_FALSE(decode(c.bytes).has_value());
    // Only the start and the end of the line are compared, because the reason between them differs
    // from case to case.
    EXPECT_TRUE(capture.contains("kvx_SnmpSubAgent::decode - ")) << capture.text();
    EXPECT_TRUE(capture.contains("PDU dropped.\n"));
  }
}

// The message is encoded as an octet string and retyped afterwards, since the encoder refuses
// addresses of a wrong size. Three bytes are padded to four, so the sizes still add up and only
// the declared length of 3 can cause the rejection.
TEST(AgentxCodec, AnIpAddressMustHoldFourBytes) {
  ax::Pdu pdu;
  pdu.type = ax::kTestSet;
  ax::VarBind text = varbind(ax::kOctetString, {1, 2});
  text.octets = "abc";
  pdu.varbinds = {text};
  Bytes bytes = encode(pdu);
  bytes[20] = ax::kIpAddress;  // a 3-byte string retyped as an address
  EXPECT_FALSE(decode(bytes).has_value());
}

}  // namespace
