/*
 * Builds SNMP messages in memory, encodes them and compares the BER bytes with literal hex.
 * request() supplies the message shell and add() its bindings; valueElement() and oidElement() cut
 * one element out of the result, so a table row states that element alone. Whole-message
 * comparisons cover the nested lengths and the trap layout. The later tests fix how encoding
 * fails, by raising an error or giving zero bytes, and that it leaves the list cursor in place.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kvx/platform/debug_output.h"
#include "kvx/snmp/message.h"
#include "snmp_test_util.h"

namespace {

using kvx::test::Bytes;
using kvx::test::encode;
using kvx::test::hex;
using kvx::test::raisedCode;
using kvx::test::toHex;

// The outer length 23 is hex for 35: 3 bytes of version, 5 of community and 27 of PDU. Its own
// header adds two more.
const Bytes kGetSysDescr = hex(
    "30 23 02 01 00 04 03 61 62 63 A0 19 02 01 01 02 01 00 02 01 00 30 0E 30 0C 06 08 2B 06 01 02 01 01 01 00 05 00");

// The type is stored unchecked, so the refusal cases can build a message of type 0x00 or 0xA5 and
// meet the error only in encoding.
std::unique_ptr<kvx_SnmpMsg> request(unsigned char type, uint32_t id, const char16_t* community = u"abc") {
  auto msg = std::make_unique<kvx_SnmpMsg>();
  msg->setContext(new kvx_SnmpCommunityContext(community));
  auto* pdu = new kvx_SnmpRRPDU();
  pdu->setType(type);
  pdu->setRRID(id);
  msg->setPDU(pdu);
  return msg;
}

void add(kvx_SnmpMsg& msg, const char16_t* oid, const std::function<void(kvx_SnmpVarBind&)>& bind) {
  auto* b = new kvx_SnmpVarBind(new kvx_SnmpOID(oid));
  bind(*b);
  msg.addVarBind(b);
}

// The value element of a one-binding message on OID 1.3: whatever follows
// the OID element 06 01 2B.
Bytes valueElement(const std::function<void(kvx_SnmpVarBind&)>& bind) {
  auto msg = request(0xA3, 1);
  add(*msg, u"1.3", bind);
  Bytes all = encode(*msg);
  const Bytes oid = hex("06 01 2B");
  // The OID precedes the value, so the first match is right even when the value is itself an OID.
  // The value ends the message, so the rest belongs to it.
  auto at = std::search(all.begin(), all.end(), oid.begin(), oid.end());
  return Bytes(at + 3, all.end());
}

// The OID element of a one-binding message, its value NULL.
Bytes oidElement(const char16_t* oid) {
  auto msg = request(0xA0, 1);
  add(*msg, oid, [](kvx_SnmpVarBind& b) { b.bindNull(); });
  Bytes all = encode(*msg);
  // ... 30 <binding> 30 <len> 06 ... 05 00: the binding's content minus NULL.
  size_t end = all.size() - 2;
  // Walks back to a 06 whose length byte reaches exactly to the NULL. That passes over a 06 that
  // is an arc: in 06 08 2B 06 01 02 01 01 01 00 the inner one claims a single byte. The length is
  // read as one byte, so the content must stay under 128 bytes.
  size_t start = end;
  while (start > 0 && !(all[start] == 0x06 && start + 2 + all[start + 1] == end)) --start;
  return Bytes(all.begin() + static_cast<long>(start), all.begin() + static_cast<long>(end));
}

TEST(BerEncode, GetRequestOfThirtySevenBytes) {
  auto msg = request(0xA0, 1);
  add(*msg, u"1.3.6.1.2.1.1.1.0", [](kvx_SnmpVarBind& b) { b.bindNull(); });
  EXPECT_EQ(toHex(encode(*msg)), toHex(kGetSysDescr));
}

// Rows sit on both sides of the points where a byte is added. 128 needs a leading 00 because 80
// alone reads as -128; -129 needs FF 7F because 7F alone reads as 127.
TEST(BerEncode, IntegersAreMinimalTwosComplement) {
  struct Case {
    int32_t value;
    const char* wire;
  };
  Case cases[] = {
      {0, "02 01 00"},          {-1, "02 01 FF"},          {127, "02 01 7F"},
      {128, "02 02 00 80"},      {-128, "02 01 80"},        {-129, "02 02 FF 7F"},
      {32767, "02 02 7F FF"},    {32768, "02 03 00 80 00"}, {-32768, "02 02 80 00"},
      {-32769, "02 03 FF 7F FF"}, {8388607, "02 03 7F FF FF"}, {8388608, "02 04 00 80 00 00"},
      {-8388608, "02 03 80 00 00"}, {-8388609, "02 04 FF 7F FF FF"},
      {INT32_MAX, "02 04 7F FF FF FF"}, {INT32_MIN, "02 04 80 00 00 00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(toHex(valueElement([&](kvx_SnmpVarBind& b) { b.bindInt32(c.value); })), c.wire) << c.value;
}

// A set top bit would read as negative, so 0x80 becomes 00 80 and 0x80000000 takes five content
// bytes. The three kinds differ only in the tag, so the expected column starts at the length byte.
TEST(BerEncode, UnsignedKindsTakeUpToFiveBytes) {
  struct Case {
    uint32_t value;
    const char* content;
  };
  Case cases[] = {
      {0, "01 00"},
      {0x7F, "01 7F"},
      {0x80, "02 00 80"},
      {0x7FFF, "02 7F FF"},
      {0x8000, "03 00 80 00"},
      {0x7FFFFF, "03 7F FF FF"},
      {0x800000, "04 00 80 00 00"},
      {0x7FFFFFFF, "04 7F FF FF FF"},
      {0x80000000, "05 00 80 00 00 00"},
      {0xFFFFFFFF, "05 00 FF FF FF FF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toHex(valueElement([&](kvx_SnmpVarBind& b) { b.bindCounter(c.value); })), "41 " + std::string(c.content));
    EXPECT_EQ(toHex(valueElement([&](kvx_SnmpVarBind& b) { b.bindGauge(c.value); })), "42 " + std::string(c.content));
    EXPECT_EQ(toHex(valueElement([&](kvx_SnmpVarBind& b) { b.bindTimeTicks(c.value); })),
              "43 " + std::string(c.content));
  }
}

// The first two arcs share one number, first * 40 + second: 1.3 gives 43, or 2B, and 2.100 gives
// 180, which exceeds seven bits and becomes 81 34. Numbers are cut into groups of seven bits, with
// the top bit set on all but the last, so 300 = 2 * 128 + 44 is 82 2C.
TEST(BerEncode, ObjectIdentifierSubIdentifiers) {
  struct Case {
    const char16_t* oid;
    const char* wire;
  };
  Case cases[] = {
      {u"1.3", "06 01 2B"},
      {u"1.3.0", "06 02 2B 00"},
      {u"1.3.127", "06 02 2B 7F"},
      {u"1.3.128", "06 03 2B 81 00"},
      {u"1.3.300", "06 03 2B 82 2C"},
      {u"1.3.16383", "06 03 2B FF 7F"},
      {u"1.3.16384", "06 04 2B 81 80 00"},
      {u"1.3.4294967295", "06 06 2B 8F FF FF FF 7F"},
      {u"0.39", "06 01 27"},
      {u"1.39", "06 01 4F"},
      {u"2.40", "06 01 78"},
      {u"2.100", "06 02 81 34"},
      {u"1.3.6.1.2.1.1.1.0", "06 08 2B 06 01 02 01 01 01 00"},
      {u"2.100.1.127", "06 04 81 34 01 7F"},
      {u"1.3.6.128.1", "06 05 2B 06 81 00 01"},
      {u"1.3.6.1.4.1.9.9.9.9.9.9.9.9.9.9.9.9.9.9.127", "06 14 2B 06 01 04 01 09 09 09 09 09 09 09 09 09 09 09 09 09 09 7F"},
      {u"1.3.6.1.4.1.9.9.9.9.9.9.9.9.9.9.9.9.9.9.300", "06 15 2B 06 01 04 01 09 09 09 09 09 09 09 09 09 09 09 09 09 09 82 2C"},
  };
  for (const Case& c : cases) EXPECT_EQ(toHex(oidElement(c.oid)), c.wire);
  // An OID value travels the same way.
  EXPECT_EQ(toHex(valueElement([](kvx_SnmpVarBind& b) { b.bindOID(u"1.3.300"); })), "06 03 2B 82 2C");
}

// 4294967295 fills five groups, so the OID element is 8 bytes and, with the NULL, the binding
// holds 0A. The list then holds 0C, the PDU 17 and the message 1E; a miscounted arc would upset
// all four.
TEST(BerEncode, FiveByteSubIdentifierCountsInTheEnclosingLengths) {
  auto msg = request(0xA0, 1, u"");
  add(*msg, u"1.3.4294967295", [](kvx_SnmpVarBind& b) { b.bindNull(); });
  EXPECT_EQ(toHex(encode(*msg)),
            "30 1E 02 01 00 04 00 A0 17 02 01 01 02 01 00 02 01 00 30 0C 30 0A 06 06 2B 8F FF FF FF 7F 05 00");
}

// Up to 127 the length is one byte. Beyond that the first byte is 80 plus the number of length
// bytes, so 300 is 82 01 2C and 65536 is 83 01 00 00.
TEST(BerEncode, LengthForms) {
  struct Case {
    size_t length;
    const char* header;
  };
  Case cases[] = {{0, "04 00"},         {127, "04 7F"},       {128, "04 81 80"},     {200, "04 81 C8"},
                  {255, "04 81 FF"},    {256, "04 82 01 00"}, {300, "04 82 01 2C"},  {65535, "04 82 FF FF"},
                  {65536, "04 83 01 00 00"}};
  for (const Case& c : cases) {
    std::vector<unsigned char> bytes(c.length, 'x');
    Bytes element = valueElement([&](kvx_SnmpVarBind& b) { b.bindOctStr(bytes.data(), static_cast<int>(c.length)); });
    std::string header = toHex(Bytes(element.begin(), element.end() - static_cast<long>(c.length)));
    EXPECT_EQ(header, c.header) << c.length;
  }
}

TEST(BerEncode, OtherValueTypes) {
  EXPECT_EQ(toHex(valueElement([](kvx_SnmpVarBind& b) { b.bindNull(); })), "05 00");
  EXPECT_EQ(toHex(valueElement([](kvx_SnmpVarBind& b) { b.bindIP(u"10.1.2.3"); })), "40 04 0A 01 02 03");
  const unsigned char abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(toHex(valueElement([&](kvx_SnmpVarBind& b) { b.bindOctStr(abc, 3); })), "04 03 61 62 63");
}

// The id 0xFFFFFFFF goes out as -1, the single byte FF, while the error index 0x80 stays positive
// as 00 80. Without bindings the list is still written, as 30 00.
TEST(BerEncode, RequestFieldsAreSigned32Bit) {
  auto msg = request(0xA2, 0xFFFFFFFF, u"");
  static_cast<kvx_SnmpRRPDU*>(msg->getPDU())->setErrStat(2);
  static_cast<kvx_SnmpRRPDU*>(msg->getPDU())->setErrIdx(0x80);
  EXPECT_EQ(toHex(encode(*msg)), "30 13 02 01 00 04 00 A2 0C 02 01 FF 02 01 02 02 02 00 80 30 00");
}

// Enterprise, address, trap numbers and ticks take the place of the id and error fields. The arc
// 79931 is 4 * 16384 + 112 * 128 + 59, hence 84 F0 3B, and 12345 ticks are 30 39.
TEST(BerEncode, TrapWritesTheVersionOneLayout) {
  kvx_SnmpMsg msg;
  msg.setContext(new kvx_SnmpCommunityContext(u"public"));
  auto* trap = new kvx_SnmpTrapPDU();
  trap->setEnterprise(new kvx_SnmpOID(u"1.3.6.1.4.1.79931"));
  trap->setIpAddress(new kvx_SnmpIP(u"10.1.2.3"));
  trap->setGenericTrap(6);
  trap->setSpecificTrap(17);
  trap->setTimeTicks(new kvx_SnmpTimeTicks(12345));
  msg.setPDU(trap);
  add(msg, u"1.3.6.1.4.1.79931.1", [](kvx_SnmpVarBind& b) { b.bindInt32(5); });
  EXPECT_EQ(toHex(encode(msg)),
            "30 39 02 01 00 04 06 70 75 62 6C 69 63 A4 2C 06 08 2B 06 01 04 01 84 F0 3B 40 04 0A 01 02 03 02 01 06 "
            "02 01 11 43 02 30 39 30 10 30 0E 06 09 2B 06 01 04 01 84 F0 3B 01 02 01 05");
}

TEST(BerEncode, VersionOtherThanZeroGivesNothing) {
  auto msg = request(0xA0, 1);
  add(*msg, u"1.3", [](kvx_SnmpVarBind& b) { b.bindNull(); });
  msg->setVersion(1);
  // Starting at -1 proves that the encoder writes the length. This failure is reported by the zero
  // length and not by raising an error.
  int length = -1;
  unsigned char* bytes = kvx::snmp::ber::encodeMessage(*msg, &length);
  EXPECT_EQ(length, 0);
  delete[] bytes;
}

// A set request whose one binding has the given arcs as its OID, or as its
// value (then on OID 1.3).
std::unique_ptr<kvx_SnmpMsg> withOid(std::vector<uint32_t> arcs, bool asValue) {
  auto msg = request(0xA3, 1);
  auto oid = std::make_unique<kvx_SnmpOID>(static_cast<int>(arcs.size()), arcs.data());
  auto* b = new kvx_SnmpVarBind(asValue ? new kvx_SnmpOID(u"1.3") : oid.release());
  if (asValue)
    b->setVar(oid.release());
  else
    b->bindNull();
  msg->addVarBind(b);
  return msg;
}

TEST(BerEncode, RefusesWhatItCannotWrite) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<kvx_SnmpMsg>()> make;
    const char* line;
  };
  Case cases[] = {
      {"GetBulk type", [] { return request(0xA5, 1); }, "Invalid PDU type\n"},
      {"type 0", [] { return request(0x00, 1); }, "Invalid PDU type\n"},
      {"wire trap tag", [] { return request(0xA4, 1); }, "Invalid PDU type\n"},
      {"no PDU", [] { return std::make_unique<kvx_SnmpMsg>(); }, "Invalid PDU type\n"},
      {"binding without value",
       [] {
         auto msg = request(0xA0, 1);
         msg->addVarBind(new kvx_SnmpVarBind(new kvx_SnmpOID(u"1.3")));
         return msg;
       },
       "Incomplete VarBind\n"},
      {"binding without OID",
       [] {
         auto msg = request(0xA0, 1);
         auto* b = new kvx_SnmpVarBind();
         b->bindNull();
         msg->addVarBind(b);
         return msg;
       },
       "Incomplete VarBind\n"},
      // First arcs that first * 40 + second cannot carry: they would read
      // back as other arcs.
      {"binding OID 3.1", [] { return withOid({3, 1}, false); }, "Invalid Object id\n"},
      {"binding OID 4294967295.0", [] { return withOid({4294967295u, 0}, false); }, "Invalid Object id\n"},
      {"binding OID 0.40", [] { return withOid({0, 40}, false); }, "Invalid Object id\n"},
      {"binding OID 1.40.1", [] { return withOid({1, 40, 1}, false); }, "Invalid Object id\n"},
      {"binding OID of one arc 3", [] { return withOid({3}, false); }, "Invalid Object id\n"},
      {"OID value 3.6", [] { return withOid({3, 6}, true); }, "Invalid Object id\n"},
  };
  for (Case& c : cases) {
    auto msg = c.make();
    // The capture starts after the message is built, so its text comes from encoding alone.
    kvx::platform::DebugOutputCapture capture;
    bool continuable = true;
    EXPECT_EQ(raisedCode([&] { encode(*msg); }, &continuable), 0xC1940001u) << c.name;
    EXPECT_FALSE(continuable);
    EXPECT_EQ(capture.text(), c.line) << c.name;
  }
}

// Encoding must walk the bindings without the list's own cursor, because a caller may be halfway
// through them, as here after 1.3.1.
TEST(BerEncode, LeavesTheBindingCursorAlone) {
  auto msg = request(0xA0, 1);
  add(*msg, u"1.3.1", [](kvx_SnmpVarBind& b) { b.bindNull(); });
  add(*msg, u"1.3.2", [](kvx_SnmpVarBind& b) { b.bindNull(); });
  kvx_VarBindList* list = msg->getPDU()->getList();
  list->reset();
  list->next();
  encode(*msg);
  ASSERT_TRUE(list->hasNext());
  EXPECT_EQ(kvx::test::adopt(list->next()->getOID()->toString()), u"1.3.2");
}

}  // namespace
