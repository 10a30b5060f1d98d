/*
 * Checks how kvx_SnmpOID turns dotted text into 32-bit sub-identifiers and back, and how it
 * compares, cuts, extends, copies and indexes them. Most cases build an OID from a UTF-16 literal
 * and read it back through ids, which copies the raw numbers, or through dotted, which relies on
 * toString. Texts, arrays and OIDs returned for the caller to free go into adopt or a unique_ptr.
 * The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kvx/snmp/oid.h"
#include "kvx/snmp/status.h"
#include "snmp_test_util.h"

namespace {

using kvx::test::adopt;
using kvx::test::raisedCode;

std::vector<uint32_t> ids(const kvx_SnmpOID& oid) {
  return std::vector<uint32_t>(oid.subIDs(), oid.subIDs() + oid.countSubIDs());
}

// ASCII, so that it can stand in test messages too.
std::string dotted(const kvx_SnmpOID* oid) {
  // adopt frees the returned array and maps null to empty text, so an OID without sub-identifiers
  // prints as "" in either case.
  std::u16string text = adopt(oid->toString());
  return std::string(text.begin(), text.end());
}

TEST(Oid, ParsesDottedText) {
  struct Case {
    const char16_t* text;
    std::vector<uint32_t> expected;
  };
  // An empty component counts as 0 when a dot follows it, so "." gives {0}, but the end of
  // "1.3.6." adds nothing. Larger values are clamped to 4294967295; wrapping would turn 4294967296
  // into 0.
  Case cases[] = {
      {u"1.3.6.1.4.1", {1, 3, 6, 1, 4, 1}},
      {u"1.3.6.", {1, 3, 6}},
      {u"", {}},
      {u".", {0}},
      {u"7", {7}},
      {u"1..3", {1, 0, 3}},
      {u"1.3.4294967295", {1, 3, 4294967295u}},
      {u"1.3.4294967296", {1, 3, 4294967295u}},
      {u"1.3.99999999999999999999", {1, 3, 4294967295u}},
  };
  int index = 0;
  for (const Case& c : cases) EXPECT_EQ(ids(kvx_SnmpOID(c.text)), c.expected) << "case " << index++;
  EXPECT_EQ(kvx_SnmpOID(static_cast<const char16_t*>(nullptr)).countSubIDs(), 0);
  EXPECT_EQ(kvx_SnmpOID(u"1.3.6.1.4.1").countSubIDs(), 6);
}

TEST(Oid, PrintsDottedDecimal) {
  for (const char16_t* text : {u"1.3.6.1.4.1", u"0.0", u"1.3.4294967295", u"2"})
    EXPECT_EQ(adopt(kvx_SnmpOID(text).toString()), text);
  EXPECT_EQ(adopt(kvx_SnmpOID().toString()), u"");
  EXPECT_EQ(adopt(kvx_SnmpOID(u"1.3.6.").toString()), u"1.3.6");
}

TEST(Oid, ComparesLexicographically) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int expected;
  };
  // A proper prefix sorts first; otherwise the first differing number decides. The 4294967295 case
  // needs an unsigned comparison, since as a signed value it would be -1 and sort below 1.
  Case cases[] = {
      {u"1.3.6", u"1.3.6.1", -1}, {u"1.3.7", u"1.3.6.1", 1}, {u"1.3.6", u"1.3.6", 0},
      {u"1.3.4294967295", u"1.3.1", 1}, {u"", u"0", -1},       {u"", u"", 0},
      {u"2", u"1.9.9", 1},
  };
  for (const Case& c : cases) {
    kvx_SnmpOID a(c.a), b(c.b);
    EXPECT_EQ(kvx_SnmpOID::compare(a, b), c.expected) << dotted(&a) << " vs " << dotted(&b);
    EXPECT_EQ(kvx_SnmpOID::compare(b, a), -c.expected);
    EXPECT_EQ(a < b, c.expected < 0);
    EXPECT_EQ(a == b, c.expected == 0);
    EXPECT_EQ(a != b, c.expected != 0);
    EXPECT_EQ(a > b, c.expected > 0);
  }
}

TEST(Oid, StripAndInstance) {
  kvx_SnmpOID oid(u"1.3.6.1");
  struct Case {
    int n;
    const char* expected;
  };
  // strip drops the first n sub-identifiers: 2 leaves 6.1, and 4 or more leaves an empty OID, not
  // null. Zero and negative counts keep everything.
  for (Case c : {Case{2, "6.1"}, Case{4, ""}, Case{9, ""}, Case{0, "1.3.6.1"}, Case{-3, "1.3.6.1"}}) {
    std::unique_ptr<kvx_SnmpOID> stripped(oid.strip(c.n));
    EXPECT_EQ(dotted(stripped.get()), c.expected) << c.n;
  }
  // This argument is the one-based position to start from, so 3 gives the 6.1 that strip gives for
  // 2. Below 1 the result is null.
  std::unique_ptr<kvx_SnmpOID> whole(oid.getInstanceOID(1));
  EXPECT_EQ(dotted(whole.get()), "1.3.6.1");
  std::unique_ptr<kvx_SnmpOID> instance(oid.getInstanceOID(3));
  EXPECT_EQ(dotted(instance.get()), "6.1");
  EXPECT_EQ(oid.getInstanceOID(0), nullptr);
  EXPECT_EQ(oid.getInstanceOID(-1), nullptr);
}

TEST(Oid, ConcatAsciiAppendsEachByte) {
  kvx_SnmpOID oid(u"1.3");
  oid.concatAscii(reinterpret_cast<const unsigned char*>("AB"));
  EXPECT_EQ(dotted(&oid), "1.3.65.66");
  // Byte 0xE9 must arrive as 233; a sign-extended char would give 4294967273.
  oid.concatAscii(reinterpret_cast<const unsigned char*>("\xE9"));
  EXPECT_EQ(dotted(&oid), "1.3.65.66.233");
  oid.concatAscii(nullptr);
  oid.appendText(u"7.8");
  EXPECT_EQ(dotted(&oid), "1.3.65.66.233.7.8");
}

TEST(Oid, PositionsAreOneBasedUpTo128) {
  kvx_SnmpOID oid(u"1.3.6");
  EXPECT_EQ(oid.getIDAt(1), 1u);
  EXPECT_EQ(oid.getIDAt(3), 6u);
  oid.setIDAt(2, 99);
  EXPECT_EQ(dotted(&oid), "1.99.6");
  // Starts as true, so the check below proves that raisedCode stored the exception's own flag.
  bool continuable = true;
  EXPECT_EQ(raisedCode([&] { oid.getIDAt(0); }, &continuable), 0xC1920000u);
  EXPECT_FALSE(continuable);
  EXPECT_EQ(raisedCode([&] { oid.getIDAt(4); }), 0xC1920000u);
  EXPECT_EQ(raisedCode([&] { oid.setIDAt(4, 1); }), 0xC1920001u);
  EXPECT_EQ(raisedCode([&] { oid.setIDAt(0, 1); }), 0xC1920001u);

  std::vector<uint32_t> long_ids(130);
  for (uint32_t i = 0; i < 130; ++i) long_ids[i] = i + 1;
  kvx_SnmpOID longOid(130, long_ids.data());
  EXPECT_EQ(longOid.getIDAt(128), 128u);
  EXPECT_EQ(raisedCode([&] { longOid.getIDAt(129); }), 0xC1920000u);
  EXPECT_EQ(raisedCode([&] { longOid.setIDAt(129, 0); }), 0xC1920001u);
  std::unique_ptr<uint32_t[]> all(longOid.getIDs());
  EXPECT_EQ(all[129], 130u) << "positions past 128 are reachable through getIDs";
}

TEST(Oid, AssignmentKeepsTheLeftSideForAnEmptyRight) {
  kvx_SnmpOID oid(u"1.3");
  oid = kvx_SnmpOID();
  EXPECT_EQ(dotted(&oid), "1.3");
  // Assigning through the reference is still self-assignment; freeing the old array before copying
  // would lose the numbers here.
  const kvx_SnmpOID& itself = oid;
  oid = itself;
  EXPECT_EQ(dotted(&oid), "1.3");
  oid = kvx_SnmpOID(u"2.5.7");
  EXPECT_EQ(dotted(&oid), "2.5.7");
}

TEST(Oid, CopiesDoNotCarryTheIncludeFlag) {
  kvx_SnmpOID oid(u"1.3.6");
  EXPECT_FALSE(oid.isIncluded());
  oid.setInclude(true);
  EXPECT_FALSE(kvx_SnmpOID(oid).isIncluded());
  EXPECT_FALSE(std::unique_ptr<kvx_SnmpOID>(oid.clone())->isIncluded());
  EXPECT_EQ(dotted(std::unique_ptr<kvx_SnmpOID>(oid.clone()).get()), "1.3.6");
  kvx_SnmpOID target(u"9");
  target.setInclude(true);
  target = kvx_SnmpOID(u"1.2");
  EXPECT_TRUE(target.isIncluded()) << "assignment copies the sub-identifiers only";
}

TEST(Oid, StartsWith) {
  kvx_SnmpOID oid(u"1.3.6.1.4");
  struct Case {
    const char16_t* other;
    int n;  // -1: other's count
    bool expected;
  };
  // Only the first n sub-identifiers of other are compared, so 1.3.9 matches with n = 2. Zero or
  // -5 matches anything, while an n beyond either OID's length fails.
  Case cases[] = {
      {u"1.3.6", -1, true},   {u"1.3.7", -1, false},      {u"1.3.6.1.4", -1, true},
      {u"1.3.6.1.4.2", -1, false}, {u"9", 0, true},       {u"9", -5, true},
      {u"1.3.9", 2, true},    {u"1.3.6.1.4.2", 6, false},  {u"1.3", 3, false},
  };
  for (const Case& c : cases) {
    kvx_SnmpOID other(c.other);
    bool result = c.n == -1 ? oid.startsWith(other) : oid.startsWith(other, c.n);
    EXPECT_EQ(result, c.expected) << dotted(&other) << " n=" << c.n;
  }
}

TEST(Oid, SetAndGetIds) {
  kvx_SnmpOID oid(u"1.3");
  const uint32_t replacement[] = {4, 5, 6};
  oid.setIDs(3, replacement);
  EXPECT_EQ(dotted(&oid), "4.5.6");
  oid.setIDs(0, replacement);
  EXPECT_EQ(dotted(&oid), "4.5.6");
  std::unique_ptr<uint32_t[]> copy(oid.getIDs());
  copy[0] = 100;
  EXPECT_EQ(oid.getIDAt(1), 4u);
  // The source overlaps the destination: from 4.5.6 this keeps 5.6, provided the numbers are
  // copied before the old array is released or overwritten.
  oid.setIDs(2, oid.subIDs() + 1);  // from its own array
  EXPECT_EQ(dotted(&oid), "5.6");
}

}  // namespace
