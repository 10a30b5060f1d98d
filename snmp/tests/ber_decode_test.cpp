/*
 * Checks how SNMP version 1 messages in BER form are decoded: field values, long-form lengths, the
 * debug line of each failed check, and behaviour on cut or altered input. Small builders nest into
 * one another, from a binding list through a PDU to a message, so that a test can replace one
 * element and leave the rest well formed. Failures are expected as one status code, raised as an
 * exception. Two tests also encode the decoded message again and compare it with the input.
 */
#include <gtest/gtest.h>

#include <memory>

#include "kvx/platform/debug_output.h"
#include "kvx/snmp/message.h"
#include "snmp_test_util.h"

namespace {

using kvx::test::adopt;
using kvx::test::Bytes;
using kvx::test::cat;
using kvx::test::decode;
using kvx::test::encode;
using kvx::test::hex;
using kvx::test::integer;
using kvx::test::octets;
using kvx::test::raisedCode;
using kvx::test::seq;
using kvx::test::tlv;
using kvx::test::toHex;

// The outer length 0x23 is 35, which with its two header bytes makes 37. Inside are version 0, the
// community "abc" and a Get of 0x19 = 25 bytes with one binding whose value is NULL.
const Bytes kGetSysDescr = hex(
    "30 23 02 01 00 04 03 61 62 63 A0 19 02 01 01 02 01 00 02 01 00 30 0E 30 0C 06 08 2B 06 01 02 01 01 01 00 05 00");

// The first OID byte joins two numbers as 40 * first + second, so 0x2B = 43 stands for 1.3.
const Bytes kOid13 = tlv(0x06, {0x2B});
const Bytes kNull = hex("05 00");
// The outer sequence is the list and the inner one its only binding. These constants are built
// from one another at start-up, so they must stay in this order.
const Bytes kBindings = seq(seq(cat({kOid13, kNull})));

// Request id 1 with error status and error index 0; a test passes its own bindings to break only
// that part.
Bytes request(const Bytes& bindings = kBindings) {
  return tlv(0xA0, cat({integer(1), integer(0), integer(0), bindings}));
}
Bytes message(const Bytes& pdu) { return seq(cat({integer(0), octets("abc"), pdu})); }
// Each field is a parameter in wire order, so a case can give one of them the wrong type. The
// binding list is fixed.
Bytes trap(const Bytes& enterprise, const Bytes& address, const Bytes& generic, const Bytes& specific,
           const Bytes& time) {
  return tlv(0xA4, cat({enterprise, address, generic, specific, time, kBindings}));
}
const Bytes kEnterprise = tlv(0x06, {0x2B, 0x06, 0x01});
const Bytes kAddress = tlv(0x40, {10, 1, 2, 3});
// 0x3039 is 12345.
const Bytes kTime = tlv(0x43, {0x30, 0x39});

// getValue hands over an array that the caller must free, and the length comes back separately.
// The string is built from that length, so a zero byte would not cut it short.
std::string community(const kvx_SnmpMsg& msg) {
  int length = 0;
  std::unique_ptr<unsigned char[]> bytes(msg.getContext()->getValue(&length));
  return std::string(reinterpret_cast<char*>(bytes.get()), static_cast<size_t>(length));
}

TEST(BerDecode, ThirtySevenByteGetRequest) {
  auto msg = decode(kGetSysDescr);
  EXPECT_EQ(msg->getVersion(), 0);
  EXPECT_EQ(community(*msg), "abc");
  auto* pdu = dynamic_cast<kvx_SnmpRRPDU*>(msg->getPDU());
  ASSERT_NE(pdu, nullptr);
  EXPECT_EQ(pdu->getType(), 0xA0);
  EXPECT_TRUE(pdu->isValid());
  EXPECT_EQ(pdu->getRRID(), 1u);
  EXPECT_EQ(pdu->getErrStat(), 0u);
  EXPECT_EQ(pdu->getErrIdx(), 0u);
  ASSERT_EQ(pdu->getVarBindCount(), 1);
  // Bindings are numbered from 1.
  EXPECT_EQ(adopt(pdu->getVarBind(1)->getOID()->toString()), u"1.3.6.1.2.1.1.1.0");
  EXPECT_EQ(pdu->getVarBind(1)->getVar()->getType(), 0x05);
  EXPECT_TRUE(pdu->getVarBind(1)->isComplete());
  // Encoding the decoded message has to give back the same bytes, so nothing was lost or
  // normalised.
  EXPECT_EQ(toHex(encode(*msg)), toHex(kGetSysDescr));
}

TEST(BerDecode, ValueContents) {
  struct Case {
    const char* name;
    Bytes value;
    unsigned char type;
    const char16_t* text;
  };
  // An INTEGER is sign-extended, so FF is -1 while 00 80 is 128. TimeTicks 83 D6 7B stays positive
  // despite its high bit: 8640123, or 1:0:0:1.23. A Counter of FFFFFFFF prints as -1 because the
  // text is formatted as signed. OID numbers use seven bits per byte: 82 2C is 2 * 128 + 44 = 300.
  // First values from 80 up belong to arc 2, so 81 34 = 180 gives 2.100. The long OIDs exceed the
  // inline storage, with narrow and with wide numbers.
  Case cases[] = {
      {"INTEGER FF", hex("02 01 FF"), 0x02, u"-1"},
      {"INTEGER empty", hex("02 00"), 0x02, u"0"},
      {"INTEGER 128", hex("02 02 00 80"), 0x02, u"128"},
      {"INTEGER minimum", hex("02 04 80 00 00 00"), 0x02, u"-2147483648"},
      {"INTEGER of five bytes keeps the low 32 bits", hex("02 05 01 00 00 00 02"), 0x02, u"2"},
      {"Counter of five bytes", hex("41 05 00 FF FF FF FF"), 0x41, u"-1"},
      {"Gauge", hex("42 02 01 00"), 0x42, u"256"},
      {"TimeTicks", hex("43 03 83 D6 7B"), 0x43, u"1:0:0:1.23"},
      {"OID", hex("06 03 2B 06 01"), 0x06, u"1.3.6.1"},
      {"OID empty", hex("06 00"), 0x06, u""},
      {"OID first value 40", hex("06 01 28"), 0x06, u"1.0"},
      {"OID first value 80", hex("06 01 50"), 0x06, u"2.0"},
      {"OID first value 180", hex("06 02 81 34"), 0x06, u"2.100"},
      {"OID large sub-identifier", hex("06 06 2B 8F FF FF FF 7F"), 0x06, u"1.3.4294967295"},
      {"OID last group left open", hex("06 02 2B 86"), 0x06, u"1.3.6"},
      {"OID first value 127", hex("06 02 7F 05"), 0x06, u"2.47.5"},
      {"OID past the inline storage",
       hex("06 14 2B 06 01 04 01 09 09 09 09 09 09 09 09 09 09 09 09 09 09 7F"), 0x06,
       u"1.3.6.1.4.1.9.9.9.9.9.9.9.9.9.9.9.9.9.9.127"},
      {"OID past the inline storage, wide sub-identifiers",
       hex("06 1A 2B 06 01 04 01 09 09 09 09 09 09 09 09 09 09 09 09 09 09 81 00 8F FF FF FF 7F"), 0x06,
       u"1.3.6.1.4.1.9.9.9.9.9.9.9.9.9.9.9.9.9.9.128.4294967295"},
      {"OID one wide sub-identifier among narrow ones", hex("06 07 2B 06 01 82 2C 01 00"), 0x06, u"1.3.6.1.300.1.0"},
      {"IpAddress", hex("40 04 0A 01 02 03"), 0x40, u"10.1.2.3"},
      {"IpAddress short", hex("40 02 0A 01"), 0x40, u"10.1.0.0"},
      {"NULL with content", hex("05 01 00"), 0x05, u"NULL"},
      {"OCTET STRING", hex("04 02 68 69"), 0x04, u"hi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The value is placed in a full message, so it passes through the same path as a received one.
    auto msg = decode(message(request(seq(seq(cat({kOid13, c.value}))))));
    // The value still belongs to msg, which must stay alive while it is used.
    kvx_SnmpVar* value = msg->getPDU()->getVarBind(1)->getVar();
    EXPECT_EQ(value->getType(), c.type);
    EXPECT_EQ(adopt(value->toString()), c.text);
  }
}

// The four tags share one layout, so the same content is read under each. Request id FF FF FF FE
// is -2 as a signed INTEGER but must come back as the unsigned bit pattern.
TEST(BerDecode, RequestTypesAndFields) {
  for (unsigned char tag : {0xA0, 0xA1, 0xA2, 0xA3}) {
    Bytes pdu = tlv(tag, cat({hex("02 04 FF FF FF FE"), integer(2), integer(3), kBindings}));
    auto msg = decode(message(pdu));
    auto* rr = dynamic_cast<kvx_SnmpRRPDU*>(msg->getPDU());
    ASSERT_NE(rr, nullptr);
    EXPECT_EQ(rr->getType(), tag);
    EXPECT_EQ(rr->getRRID(), 0xFFFFFFFEu);
    EXPECT_EQ(rr->getErrStat(), 2u);
    EXPECT_EQ(rr->getErrIdx(), 3u);
  }
}

// A trap arrives with tag A4 but the object reports type A7; encoding it must write A4 again, as
// the final comparison with wire shows.
TEST(BerDecode, TrapBecomesTypeA7) {
  Bytes wire = message(trap(kEnterprise, kAddress, integer(6), integer(17), kTime));
  auto msg = decode(wire);
  auto* pdu = dynamic_cast<kvx_SnmpTrapPDU*>(msg->getPDU());
  ASSERT_NE(pdu, nullptr);
  EXPECT_EQ(pdu->getType(), 0xA7);
  EXPECT_TRUE(pdu->isValid());
  EXPECT_EQ(adopt(pdu->getEnterprise()->toString()), u"1.3.6.1");
  // The address and the time are returned as objects that the caller owns, hence the unique_ptr,
  // while the enterprise OID is used in place.
  std::unique_ptr<kvx_SnmpIP> address(pdu->getIpAddress());
  EXPECT_EQ(adopt(address->toString()), u"10.1.2.3");
  EXPECT_EQ(pdu->getGenericTrap(), 6);
  EXPECT_EQ(pdu->getSpecificTrap(), 17);
  std::unique_ptr<kvx_SnmpTimeTicks> time(pdu->getTimeTicks());
  EXPECT_EQ(time->getValue(), 12345u);
  EXPECT_EQ(pdu->getVarBindCount(), 1);
  EXPECT_EQ(toHex(encode(*msg)), toHex(wire));
}

TEST(BerDecode, LongFormLengthsAreReadAndSteppedCorrectly) {
  // Outer SEQUENCE in four length bytes, community in one, a binding in two.
  Bytes binding = cat({hex("30 82 00 05"), kOid13, kNull});
  Bytes pdu = tlv(0xA0, cat({integer(1), integer(0), integer(0), seq(binding)}));
  Bytes content = cat({integer(0), hex("04 81 03 61 62 63"), pdu});
  // The last of the four length bytes holds the content size, here 31, so the content has to stay
  // below 256 bytes.
  Bytes wire = cat({hex("30 84 00 00 00"), Bytes{static_cast<uint8_t>(content.size())}, content});
  auto msg = decode(wire);
  EXPECT_EQ(community(*msg), "abc");
  ASSERT_EQ(msg->getPDU()->getVarBindCount(), 1);
  EXPECT_EQ(adopt(msg->getPDU()->getVarBind(1)->getOID()->toString()), u"1.3");
}

// The failures share one status code, so the debug line is what tells the checks apart. The text
// is compared as a whole, so a second line or a missing space would also fail.
TEST(BerDecode, EachCheckFailsWithItsLine) {
  struct Case {
    const char* name;
    Bytes wire;
    const char* line;
  };
  Bytes good = message(request());
  Bytes shortOuter = good;
  // The outer length now claims one byte less than the datagram holds, leaving a byte after the
  // sequence.
  shortOuter[1] -= 1;
  // Most rows replace one element of a well-formed message. The row with both version 1 and tag
  // 0x44 fixes the precedence: the unknown tag is reported although the bad version stands earlier
  // in the message. Missing elements give the same line as elements of the wrong type.
  Case cases[] = {
      {"empty datagram", {}, "First sequence is wrong\n"},
      {"first element an INTEGER", integer(0), "First sequence is wrong\n"},
      {"one byte more", cat({good, hex("05")}), "Illegal packet length\n"},
      {"one element more", cat({good, kNull}), "Illegal packet length\n"},
      {"outer length one short", shortOuter, "Illegal packet length\n"},
      {"version 1", seq(cat({integer(1), octets("abc"), request()})), "Bad SNMP Version\n"},
      {"version not an INTEGER", seq(cat({octets("0"), octets("abc"), request()})), "Bad SNMP Version\n"},
      {"nothing inside", seq({}), "Bad SNMP Version\n"},
      {"community an INTEGER", seq(cat({integer(0), integer(5), request()})), "No Context\n"},
      {"community missing", seq(integer(0)), "No Context\n"},
      {"no PDU", seq(cat({integer(0), octets("abc")})), "No PDU\n"},
      {"request id", message(tlv(0xA0, cat({octets("x"), integer(0), integer(0), kBindings}))), "No packet id\n"},
      {"error status", message(tlv(0xA1, cat({integer(1), kNull, integer(0), kBindings}))), "No error\n"},
      {"error index", message(tlv(0xA2, cat({integer(1), integer(0)}))), "No error index\n"},
      {"enterprise", message(trap(integer(1), kAddress, integer(6), integer(1), kTime)), "No Object id\n"},
      {"agent address", message(trap(kEnterprise, octets("abcd"), integer(6), integer(1), kTime)), "No IP address\n"},
      {"generic trap", message(trap(kEnterprise, kAddress, kTime, integer(1), kTime)), "No Generic \n"},
      {"specific trap", message(trap(kEnterprise, kAddress, integer(6), kNull, kTime)), "No Specific\n"},
      {"time stamp", message(trap(kEnterprise, kAddress, integer(6), integer(1), integer(5))), "No time ticks\n"},
      {"bindings not a SEQUENCE", message(request(integer(0))), "Not a varbind list sequence\n"},
      {"bindings missing", message(tlv(0xA0, cat({integer(1), integer(0), integer(0)}))),
       "Not a varbind list sequence\n"},
      {"binding not a SEQUENCE", message(request(seq(cat({kOid13, kNull})))), "Expecting a VarBind\n"},
      {"binding without OID", message(request(seq(seq(kNull)))), "Expecting a Varbind OID\n"},
      {"binding without value", message(request(seq(seq(kOid13)))), "Expecting a data type from a Varbind\n"},
      {"binding value a SEQUENCE", message(request(seq(seq(cat({kOid13, seq({})}))))),
       "Expecting a data type from a Varbind\n"},
      {"value tag 0x44", message(request(seq(seq(cat({kOid13, tlv(0x44, {1})}))))), "Error Not a valid Snmp Type\n"},
      {"unknown tag wins over a later grammar fault",
       seq(cat({integer(1), octets("abc"), request(seq(seq(cat({kOid13, tlv(0x44, {1})}))))})),
       "Error Not a valid Snmp Type\n"},
      {"tag 0", hex("00 00"), "Error Not a valid Snmp Type\n"},
      {"indefinite length", hex("30 80 02 01 00 00 00"), "Illegal packet length\n"},
      {"content past the end", seq(cat({integer(0), hex("04 09 61 62 63")})), "Illegal packet length\n"},
      {"length bytes past the end", hex("30 84 00 00"), "Illegal packet length\n"},
      {"tag without length", hex("30"), "Illegal packet length\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvx::platform::DebugOutputCapture capture;
    // Starts as true so that the check below passes only if raisedCode has set it to false.
    bool continuable = true;
    EXPECT_EQ(raisedCode([&] { decode(c.wire); }, &continuable), 0xC1940001u);
    EXPECT_FALSE(continuable);
    EXPECT_EQ(capture.text(), c.line);
  }
}

TEST(BerDecode, TruncatedDatagramsNeverReadPastTheirEnd) {
  // decode() hands the codec an exactly sized heap copy: a read past its end
  // stops the test under the address sanitizer.
  Bytes trapWire = message(trap(kEnterprise, kAddress, integer(6), integer(17), kTime));
  for (const Bytes& whole : {kGetSysDescr, trapWire}) {
    // Tries each proper prefix, from the empty one to the message without its last byte. None can
    // succeed, because the outer length no longer matches the size of the datagram.
    for (size_t length = 0; length < whole.size(); ++length) {
      Bytes prefix(whole.begin(), whole.begin() + static_cast<long>(length));
      EXPECT_EQ(raisedCode([&] { decode(prefix); }), 0xC1940001u) << "prefix of " << length;
    }
  }
}

// Puts each of the 256 values into each of the 37 positions, which makes 9472 messages. Some still
// decode, among them the 37 where the byte keeps its value, and that is accepted. A failure must
// carry the decoder's status code; an exception of another type is not caught here and fails the
// test.
TEST(BerDecode, AnyCorruptedByteDecodesOrFailsCleanly) {
  for (size_t at = 0; at < kGetSysDescr.size(); ++at) {
    for (int value = 0; value < 256; ++value) {
      Bytes wire = kGetSysDescr;
      wire[at] = static_cast<uint8_t>(value);
      try {
        decode(wire);
      } catch (const kvx::StatusException& failure) {
        ASSERT_EQ(failure.code(), 0xC1940001u) << "byte " << at << " = " << value;
      }
    }
  }
}

}  // namespace
