// The sorted OID map of the sub-agent: exact, next, previous and covering
// lookups against tables of cases, and what add, remove and replace leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvx/snmp/mib_tree.h"
#include "snmp_test_util.h"

namespace {

using kvx::test::adopt;

int tag(int i) { return i; }
// The integers only pose as pointers: they are compared and never dereferenced. Numbering from 1
// keeps every entry distinct from the null data of a failed lookup.
void* data(int i) { return reinterpret_cast<void*>(static_cast<intptr_t>(i)); }

// toString hands over a string that adopt takes charge of, so the result can be compared by value.
std::u16string text(const kvx_SnmpMibTree::Result& result) { return adopt(result.oid.toString()); }

// A tree of the given keys, each with its 1-based position as data.
void fill(kvx_SnmpMibTree& tree, const std::vector<const char16_t*>& keys) {
  int i = 0;
  // The ASSERT macro returns from the enclosing function on failure, which is why this helper
  // returns void. The caller goes on with a partly filled tree in that case.
  for (const char16_t* key : keys) ASSERT_EQ(tree.add(kvx_SnmpOID(key), data(++i)).status, kvx_SnmpMibTree::Done);
}

// Find wants the exact key. Next gives the smallest key greater than the one asked for, Previous
// the largest that is not greater, so an exact match counts for Previous but not for Next.
// Covering gives the longest key that equals the one asked for or is a prefix of it.
enum class Lookup { Find, Next, Previous, Covering };

struct LookupCase {
  Lookup lookup;
  const char16_t* key;
  const char16_t* expected;  // null: not found
};

kvx_SnmpMibTree::Result run(const kvx_SnmpMibTree& tree, Lookup lookup, const kvx_SnmpOID& key) {
  switch (lookup) {
    case Lookup::Find: return tree.find(key);
    case Lookup::Next: return tree.findNext(key);
    case Lookup::Previous: return tree.findPrevious(key);
    case Lookup::Covering: return tree.findCovering(key);
  }
  // Reached only if the value is none of the four enumerators.
  return {};
}

TEST(MibTree, LookupsInATreeOfThreeSiblings) {
  kvx_SnmpMibTree tree;
  // The keys go in unsorted, so the data (1 for 1.2, 2 for 1.3, 3 for 1.1) differs from the sorted
  // position and shows whether data stayed with its key.
  fill(tree, {u"1.2", u"1.3", u"1.1"});
  // A prefix sorts directly before its extensions: 1 < 1.1 < 1.2 < 1.2.5 < 1.3. Hence Next of
  // 1.2.5 is 1.3, Previous of it is 1.2, and Next of the bare 1 is 1.1. The key with 4294967295
  // uses the largest sub-identifier, which must still compare as unsigned.
  const LookupCase cases[] = {
      {Lookup::Find, u"1.2", u"1.2"},
      {Lookup::Find, u"1.2.5", nullptr},
      {Lookup::Find, u"1", nullptr},
      {Lookup::Next, u"1.2", u"1.3"},
      {Lookup::Next, u"1.3", nullptr},
      {Lookup::Next, u"1.2.5", u"1.3"},
      {Lookup::Next, u"", u"1.1"},
      {Lookup::Next, u"0.9", u"1.1"},
      {Lookup::Next, u"1", u"1.1"},
      {Lookup::Previous, u"1.2.5", u"1.2"},
      {Lookup::Previous, u"1.2", u"1.2"},
      {Lookup::Previous, u"1.0.7", nullptr},
      {Lookup::Previous, u"9", u"1.3"},
      {Lookup::Covering, u"1.2.5", u"1.2"},
      {Lookup::Covering, u"1.2", u"1.2"},
      {Lookup::Covering, u"1.4", nullptr},
      {Lookup::Covering, u"1.3.4294967295.1", u"1.3"},
      {Lookup::Covering, u"1", nullptr},
  };
  for (const LookupCase& c : cases) {
    // Narrowing each UTF-16 unit to a char loses nothing, since the keys hold only digits and
    // dots.
    SCOPED_TRACE(std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key)));
    kvx_SnmpMibTree::Result result = run(tree, c.lookup, kvx_SnmpOID(c.key));
    if (!c.expected) {
      EXPECT_EQ(result.status, kvx_SnmpMibTree::NotFound);
      EXPECT_EQ(result.data, nullptr);
    } else {
      ASSERT_EQ(result.status, kvx_SnmpMibTree::Done);
      EXPECT_EQ(text(result), c.expected);
      // The data is that of the key found: keys were added as 1.2, 1.3, 1.1.
      const int position = c.expected == std::u16string(u"1.2") ? 1 : c.expected == std::u16string(u"1.3") ? 2 : 3;
      EXPECT_EQ(result.data, data(tag(position)));
    }
  }
}

TEST(MibTree, CoveringLookupPassesOverSiblingsToTheNearestPrefix) {
  kvx_SnmpMibTree tree;
  fill(tree, {u"1.3.6.1.4.1.9", u"1.3.6.1.4.1.9.1", u"1.3.6.1.4.1.9.1.5", u"1.3.6.1.4.1.9.2", u"1.3.6.1.4.1.9.1.7"});
  const LookupCase cases[] = {
      {Lookup::Covering, u"1.3.6.1.4.1.9.1.6.2", u"1.3.6.1.4.1.9.1"},
      {Lookup::Covering, u"1.3.6.1.4.1.9.1.7.3", u"1.3.6.1.4.1.9.1.7"},
      {Lookup::Covering, u"1.3.6.1.4.1.9.3", u"1.3.6.1.4.1.9"},
      {Lookup::Covering, u"1.3.6.1.4.1.8", nullptr},
  };
  for (const LookupCase& c : cases) {
    kvx_SnmpMibTree::Result result = tree.findCovering(kvx_SnmpOID(c.key));
    if (!c.expected) {
      EXPECT_EQ(result.status, kvx_SnmpMibTree::NotFound);
    } else {
      ASSERT_EQ(result.status, kvx_SnmpMibTree::Done);
      EXPECT_EQ(text(result), c.expected);
    }
  }
}

TEST(MibTree, EmptyKeyCoversEverythingAndEmptyTreeFindsNothing) {
  kvx_SnmpMibTree empty;
  for (Lookup lookup : {Lookup::Find, Lookup::Next, Lookup::Previous, Lookup::Covering})
    EXPECT_EQ(run(empty, lookup, kvx_SnmpOID(u"1.2")).status, kvx_SnmpMibTree::NotFound);

  kvx_SnmpMibTree tree;
  // An OID without sub-identifiers is a legal key and a prefix of every other, so it catches
  // whatever no longer key covers.
  ASSERT_EQ(tree.add(kvx_SnmpOID(), data(7)).status, kvx_SnmpMibTree::Done);
  kvx_SnmpMibTree::Result result = tree.findCovering(kvx_SnmpOID(u"4.5.6"));
  ASSERT_EQ(result.status, kvx_SnmpMibTree::Done);
  EXPECT_EQ(result.data, data(7));
  EXPECT_EQ(result.oid.countSubIDs(), 0);
}

TEST(MibTree, AddOfAPresentKeyLeavesTheTreeAndRemoveOfAnAbsentOneFails) {
  kvx_SnmpMibTree tree;
  fill(tree, {u"1.1", u"1.2"});
  // A second add does not overwrite: the entry keeps data 2 and the count stays 2. Changing the
  // data of a present key takes replace.
  kvx_SnmpMibTree::Result again = tree.add(kvx_SnmpOID(u"1.2"), data(99));
  EXPECT_EQ(again.status, kvx_SnmpMibTree::AlreadyPresent);
  EXPECT_EQ(tree.count(), 2);
  EXPECT_EQ(tree.find(kvx_SnmpOID(u"1.2")).data, data(2));

  EXPECT_EQ(tree.remove(kvx_SnmpOID(u"1.3")).status, kvx_SnmpMibTree::NotFound);
  // The result carries the removed key and its data, so the caller can still dispose of whatever
  // the data refers to.
  kvx_SnmpMibTree::Result removed = tree.remove(kvx_SnmpOID(u"1.1"));
  EXPECT_EQ(removed.status, kvx_SnmpMibTree::Done);
  EXPECT_EQ(removed.data, data(1));
  EXPECT_EQ(text(removed), u"1.1");
  EXPECT_EQ(tree.count(), 1);
  EXPECT_FALSE(tree.contains(kvx_SnmpOID(u"1.1")));
  EXPECT_TRUE(tree.contains(kvx_SnmpOID(u"1.2")));

  // Replace returns the data that was there before, not the new one. For a key that is absent it
  // reports NotFound, as checked at the end.
  kvx_SnmpMibTree::Result replaced = tree.replace(kvx_SnmpOID(u"1.2"), data(5));
  EXPECT_EQ(replaced.status, kvx_SnmpMibTree::Done);
  EXPECT_EQ(replaced.data, data(2));
  EXPECT_EQ(tree.find(kvx_SnmpOID(u"1.2")).data, data(5));
  EXPECT_EQ(tree.replace(kvx_SnmpOID(u"1.9"), data(5)).status, kvx_SnmpMibTree::NotFound);
}

TEST(MibTree, GrowsByItsStepAndKeepsOrderAcrossReallocation) {
  kvx_SnmpMibTree tree(0, 0);  // both count as 1
  EXPECT_EQ(tree.capacity(), 1);
  // Inserted in an order that moves the tail on most inserts.
  for (uint32_t i : {50u, 3u, 40u, 7u, 1u, 99u, 20u, 8u}) {
    const uint32_t ids[] = {1, 3, i};
    ASSERT_EQ(tree.add(kvx_SnmpOID(3, ids), data(static_cast<int>(i))).status, kvx_SnmpMibTree::Done);
  }
  EXPECT_EQ(tree.count(), 8);
  // Starting from 1 and growing in steps of 1, eight keys leave no spare room.
  EXPECT_EQ(tree.capacity(), 8);
  // Strictly less, so the check rules out duplicates as well as wrong order.
  for (int i = 1; i < tree.count(); ++i) EXPECT_LT(tree.keyAt(i - 1), tree.keyAt(i));
  // keyAt and dataAt count from 0. The smallest last sub-identifier is 1 and the largest 99, so
  // data at both ends shows that it moved along with its key.
  EXPECT_EQ(tree.dataAt(0), data(1));
  EXPECT_EQ(tree.dataAt(7), data(99));

  kvx_SnmpMibTree defaults;
  EXPECT_EQ(defaults.capacity(), 32);
  // The default room is 32 entries; the 33rd insert exceeds it and adds another 32.
  for (uint32_t i = 0; i < 33; ++i) {
    const uint32_t ids[] = {2, i};
    ASSERT_EQ(defaults.add(kvx_SnmpOID(2, ids), nullptr).status, kvx_SnmpMibTree::Done);
  }
  EXPECT_EQ(defaults.capacity(), 64);
}

TEST(MibTree, KeysAreCopiesThatTheCallerMayChange) {
  kvx_SnmpMibTree tree;
  kvx_SnmpOID key(u"1.5");
  ASSERT_EQ(tree.add(key, data(1)).status, kvx_SnmpMibTree::Done);
  // setIDAt counts from 1, so this turns 1.5 into 1.6. Had the tree kept a reference to the
  // caller's object, its stored key would have changed too and could break the sort order.
  key.setIDAt(2, 6);
  EXPECT_TRUE(tree.contains(kvx_SnmpOID(u"1.5")));
  EXPECT_FALSE(tree.contains(key));
}

}  // namespace
