/*
 * Checks the SNMP value classes: their type codes, printed text, copies and raw contents. The
 * integer kinds share one 32-bit field that is read as signed or unsigned depending on the class
 * it is accessed through, while octet strings hold their own block of bytes. Results of toString
 * pass through adopt before they are compared, and raw pointers from clone and getValue go into a
 * unique_ptr, since the caller has to free them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "kvx/snmp/values.h"
#include "snmp_test_util.h"

namespace {

using kvx::test::adopt;

TEST(Values, TypeCodes) {
  EXPECT_EQ(kvx_SnmpInt32().getType(), 0x02);
  EXPECT_EQ(kvx_SnmpOctStr().getType(), 0x04);
  EXPECT_EQ(kvx_SnmpNull().getType(), 0x05);
  EXPECT_EQ(kvx_SnmpIP().getType(), 0x40);
  EXPECT_EQ(kvx_SnmpCounter().getType(), 0x41);
  EXPECT_EQ(kvx_SnmpGauge().getType(), 0x42);
  EXPECT_EQ(kvx_SnmpTimeTicks().getType(), 0x43);
}

// Printing is signed even for the unsigned kinds, so a counter of 0xFFFFFFFF prints as -1 although
// its getValue returns 4294967295.
TEST(Values, IntegerFamilyPrintsSignedDecimal) {
  struct Case {
    std::unique_ptr<kvx_SnmpVar> value;
    const char16_t* text;
  };
  Case cases[] = {
      {std::make_unique<kvx_SnmpInt32>(), u"0"},
      {std::make_unique<kvx_SnmpInt32>(static_cast<uint32_t>(-5)), u"-5"},
      {std::make_unique<kvx_SnmpInt32>(2147483647u), u"2147483647"},
      {std::make_unique<kvx_SnmpCounter>(0xFFFFFFFFu), u"-1"},
      {std::make_unique<kvx_SnmpGauge>(0x80000000u), u"-2147483648"},
      {std::make_unique<kvx_SnmpGauge>(7u), u"7"},
  };
  for (Case& c : cases) EXPECT_EQ(adopt(c.value->toString()), c.text);
}

TEST(Values, UnsignedKindsReadTheSameFieldUnsigned) {
  kvx_SnmpCounter counter(0xFFFFFFFFu);
  EXPECT_EQ(counter.getValue(), 0xFFFFFFFFu);
  // The static type picks the reading: the same 32 bits are -1 through the base class.
  EXPECT_EQ(static_cast<kvx_SnmpInt32&>(counter).getValue(), -1);
  kvx_SnmpGauge gauge(5);
  gauge.setValue(-2);
  EXPECT_EQ(gauge.getValue(), 0xFFFFFFFEu);
}

// The copy keeps the number but loses the kind: a cloned counter or time ticks value reports type
// 0x02.
TEST(Values, CloneOfTheIntegerFamilyIsAlwaysAnInteger) {
  kvx_SnmpCounter counter(42);
  std::unique_ptr<kvx_SnmpInt32> clone(counter.clone());
  EXPECT_EQ(clone->getType(), 0x02);
  EXPECT_EQ(clone->getValue(), 42);
  kvx_SnmpTimeTicks ticks(9);
  EXPECT_EQ(std::unique_ptr<kvx_SnmpInt32>(ticks.clone())->getType(), 0x02);
}

TEST(Values, TimeTicksPrintDaysHoursMinutesSeconds) {
  struct Case {
    uint32_t ticks;
    const char16_t* text;
  };
  // Ticks are hundredths of a second, printed as days:hours:minutes:seconds.hundredths without
  // padding, so five hundredths print as .5 and not .05. 8640123 is one day of 8640000 plus 123,
  // which is 1.23 seconds.
  Case cases[] = {
      {0, u"0:0:0:0.0"},
      {8640123, u"1:0:0:1.23"},
      {8640000 + 2 * 360000 + 3 * 6000 + 4 * 100 + 5, u"1:2:3:4.5"},
      {359999, u"0:0:59:59.99"},
      {0xFFFFFFFF, u"497:2:27:52.95"},
  };
  for (const Case& c : cases) EXPECT_EQ(adopt(kvx_SnmpTimeTicks(c.ticks).toString()), c.text) << c.ticks;
}

TEST(Values, NullPrintsNull) { EXPECT_EQ(adopt(kvx_SnmpNull().toString()), u"NULL"); }

TEST(Values, OctetStringOwnsItsBytes) {
  const unsigned char bytes[] = {'a', 0, 'b'};
  kvx_SnmpOctStr binary(bytes, 3);
  EXPECT_EQ(binary.getLength(), 3u);
  // getValue returns a new array that the caller must free, one byte longer than the length.
  std::unique_ptr<unsigned char[]> copy(binary.getValue());
  EXPECT_EQ(std::memcmp(copy.get(), bytes, 3), 0);
  EXPECT_EQ(copy[3], 0) << "one NUL appended";

  kvx_SnmpOctStr empty(bytes, 0);
  EXPECT_EQ(empty.getLength(), 0u);
  // An empty value still yields an array, holding just the NUL, whereas data() returns null.
  std::unique_ptr<unsigned char[]> nothing(empty.getValue());
  EXPECT_EQ(nothing[0], 0);
  EXPECT_EQ(empty.data(), nullptr);

  kvx_SnmpOctStr text(reinterpret_cast<const unsigned char*>("hello"));
  EXPECT_EQ(text.getLength(), 5u);
  unsigned char out[8] = {};
  // At most the given number of bytes is copied, and the return value is the count copied.
  EXPECT_EQ(text.toByteArray(out, 3), 3);
  EXPECT_EQ(std::memcmp(out, "hel", 3), 0);
  EXPECT_EQ(text.toByteArray(out, 8), 5);

  kvx_SnmpOctStr copyConstructed(text);
  text.setValue(reinterpret_cast<const unsigned char*>("x"));
  EXPECT_EQ(copyConstructed.getLength(), 5u);
  EXPECT_EQ(text.getLength(), 1u);
  copyConstructed = text;
  EXPECT_EQ(copyConstructed.getLength(), 1u);
  // The source lies in the block being replaced, so it must be copied before that block is freed.
  text.setValue(text.data(), 1);  // from its own block
  EXPECT_EQ(text.data()[0], 'x');
}

TEST(Values, OctetStringPrintsInTheAnsiCodePage) {
  // In this code page 0x80 is the euro sign; read as Latin-1 it would be a control character.
  const unsigned char bytes[] = {'A', 0xE9, 0x80};
  EXPECT_EQ(adopt(kvx_SnmpOctStr(bytes, 3).toString()), u"A\u00e9\u20ac");
  EXPECT_EQ(adopt(kvx_SnmpOctStr().toString()), u"");
}

TEST(Values, IpAddressFromText) {
  struct Case {
    const char16_t* dotted;
    unsigned char octets[4];
    const char16_t* printed;
  };
  // Only the low byte of each number is kept: 300 is 256 + 44 and gives 44, and -1 gives 255.
  // Missing parts become 0 and parts after the fourth are ignored. In the last case 13 digits
  // survive the cut; without clamping, their low byte would be 203 instead of 255.
  Case cases[] = {
      {u"10.1.2.3", {10, 1, 2, 3}, u"10.1.2.3"},
      {u"255.255.255.255", {255, 255, 255, 255}, u"255.255.255.255"},
      {u"300.1.2.-1", {44, 1, 2, 255}, u"44.1.2.255"},
      {u"1.2", {1, 2, 0, 0}, u"1.2.0.0"},
      {u"192.168.100.200.5.6", {192, 168, 100, 200}, u"192.168.100.200"},
      {u"1.1.1.12345678901234567", {1, 1, 1, 0xFF}, u"1.1.1.255"},  // cut at 19 characters, then clamped
  };
  for (const Case& c : cases) {
    kvx_SnmpIP address(c.dotted);
    EXPECT_EQ(std::memcmp(address.octets(), c.octets, 4), 0) << static_cast<int>(c.octets[0]);
    EXPECT_EQ(adopt(address.toString()), c.printed);
  }
}

TEST(Values, IpAddressValueIsInMemoryOrder) {
  kvx_SnmpIP address(u"10.1.2.3");
  // Comparing through memcpy instead of shifts keeps the test independent of the machine's byte
  // order.
  uint32_t value = address.getValue();
  unsigned char bytes[4];
  std::memcpy(bytes, &value, 4);
  EXPECT_EQ(bytes[0], 10);
  EXPECT_EQ(bytes[1], 1);
  EXPECT_EQ(bytes[2], 2);
  EXPECT_EQ(bytes[3], 3);
  EXPECT_EQ(adopt(kvx_SnmpIP(value).toString()), u"10.1.2.3");
}

}  // namespace
