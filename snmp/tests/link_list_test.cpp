/*
 * Checks the linked list's built-in cursor and its tail pointer, then the process-wide numbering
 * of pointer errors. A loop calls reset(), then next() while hasNext() holds, and removeCurrent()
 * drops the node that next() last returned. Removal must keep cursor, tail and count in step,
 * which the tests prove by appending afterwards. Moves outside the list raise an out-of-range
 * error.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kvx/snmp/link_list.h"
#include "kvx/snmp/pointer_error.h"
#include "kvx/snmp/status.h"
#include "snmp_test_util.h"
#include "test_instance.h"

namespace {

using kvx::test::raisedCode;
constexpr uint32_t kOutOfRange = kvx::status::list::kOutOfRange;

// Uses the list's own cursor and leaves it at the end, so a test that cares about the position
// must reset it afterwards.
std::vector<int> values(kvx_LinkList<int*>& list) {
  std::vector<int> seen;
  list.reset();
  while (list.hasNext()) seen.push_back(*list.next());
  return seen;
}

TEST(LinkList, EmptyListRefusesToMove) {
  kvx_LinkList<int*> list;
  EXPECT_EQ(list.getCount(), 0);
  EXPECT_FALSE(list.hasNext());
  EXPECT_TRUE(list.tailIsHead());
  bool continuable = true;
  EXPECT_EQ(raisedCode([&] { list.next(); }, &continuable), kOutOfRange);
  EXPECT_FALSE(continuable);
  EXPECT_EQ(raisedCode([&] { list.removeCurrent(); }), kOutOfRange);
  EXPECT_EQ(raisedCode([&] { list.getAt(0); }), kOutOfRange);
}

TEST(LinkList, EmptyingWhileIteratingLeavesTheTailAtTheHead) {
  int a = 1, b = 2, c = 3;
  kvx_LinkList<int*> list;
  for (int* p : {&a, &b, &c}) list.append(p);
  EXPECT_EQ(list.getCount(), 3);
  list.reset();
  std::vector<int> removed;
  while (list.hasNext()) {
    removed.push_back(*list.next());
    list.removeCurrent();
  }
  EXPECT_EQ(removed, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(list.getCount(), 0);
  EXPECT_TRUE(list.tailIsHead());
  EXPECT_EQ(raisedCode([&] { list.next(); }), kOutOfRange);
  // A tail still pointing at a removed node would lose this value.
  list.append(&b);
  EXPECT_EQ(values(list), std::vector<int>{2}) << "appending after emptying starts again at the head";
}

// After a removal the cursor stands on the node before, so next() gives the one that followed:
// removing 2 from 1, 2, 3 makes 3 the next. Removing the last node must also move the tail back.
TEST(LinkList, RemovalStepsTheCursorBack) {
  struct Case {
    int removeAt;  // 0-based node to remove
    std::vector<int> remaining;
    int nextAfterRemoval;  // 0: none
  };
  for (Case c : {Case{0, {2, 3}, 2}, Case{1, {1, 3}, 3}, Case{2, {1, 2}, 0}}) {
    int v[] = {1, 2, 3};
    kvx_LinkList<int*> list;
    for (int& x : v) list.append(&x);
    list.reset();
    // A node becomes current only once next() has returned it, hence removeAt + 1 steps.
    for (int i = 0; i <= c.removeAt; ++i) list.next();
    list.removeCurrent();
    if (c.nextAfterRemoval) {
      ASSERT_TRUE(list.hasNext());
      EXPECT_EQ(*list.next(), c.nextAfterRemoval);
    } else {
      EXPECT_FALSE(list.hasNext());
    }
    EXPECT_EQ(values(list), c.remaining);
    EXPECT_EQ(list.getCount(), 2);
    int extra = 4;
    list.append(&extra);
    std::vector<int> expected = c.remaining;
    expected.push_back(4);
    EXPECT_EQ(values(list), expected) << "the tail followed the removal";
  }
}

TEST(LinkList, GetAtWalksFromTheHead) {
  int v[] = {10, 20, 30};
  kvx_LinkList<int*> list;
  for (int& x : v) list.append(&x);
  EXPECT_EQ(*list.getAt(0), 10);
  EXPECT_EQ(*list.getAt(2), 30);
  for (int bad : {-1, 3, 100}) EXPECT_EQ(raisedCode([&] { list.getAt(bad); }), kOutOfRange) << bad;
  list.getAt(1) = &v[0];
  EXPECT_EQ(*list.getAt(1), 10) << "getAt returns a reference to the stored value";
}

TEST(LinkList, ForEachLeavesTheCursorAlone) {
  int v[] = {1, 2};
  kvx_LinkList<int*> list;
  for (int& x : v) list.append(&x);
  list.reset();
  // Puts the cursor on the first node, so 2 must still be next after forEach() has visited both.
  list.next();
  std::vector<int> seen;
  list.forEach([&](int* p) { seen.push_back(*p); });
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  ASSERT_TRUE(list.hasNext());
  EXPECT_EQ(*list.next(), 2);
}

TEST(PointerError, NumbersComeFromOneProcessWideCounter) {
  // In a child process: the parent never takes a number, so every run of
  // this test, repeated or not, starts from the untouched counter.
  int status = kvx::test::runInChild([] {
    // The numbers are exact, so nothing in the child may take one earlier. Each non-zero return
    // value tells which check failed.
    if (kvx_PointerError::nextValue() != 1) return 1;
    if (kvx_PointerError::nextValue() != 2) return 2;
    kvx_PointerError a, b;
    if (static_cast<uint32_t>(a) != 3 || static_cast<uint32_t>(b) != 4) return 3;
    kvx_PointerError copy = a;
    if (!(copy == a) || copy != a || a == b) return 4;
    if (kvx_PointerError(7) != kvx_PointerError(7)) return 5;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
