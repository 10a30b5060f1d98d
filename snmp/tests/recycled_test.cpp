#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "kvx/snmp/oid.h"
#include "kvx/snmp/recycled.h"
#include "kvx/snmp/varbind.h"

namespace {

namespace recycling = kvx::snmp::recycling;

constexpr size_t kOidClass = recycling::classOf(sizeof(kvx_SnmpOID));

std::unique_ptr<kvx_SnmpOID> numbered(uint32_t number) {
  uint32_t ids[] = {1, 3, 6, 1, number, number + 1};
  return std::make_unique<kvx_SnmpOID>(6, ids);
}

bool holds(const kvx_SnmpOID& oid, uint32_t number) {
  return oid.countSubIDs() == 6 && oid.getIDAt(5) == number && oid.getIDAt(6) == number + 1;
}

size_t listLength(size_t sizeClass) {
  size_t length = 0;
  for (auto* block = recycling::threadLists.heads[sizeClass]; block; block = block->next) ++length;
  return length;
}

// Many objects made on one thread, freed on another that then makes as many
// again: whatever comes from the lists and whatever from the heap, live
// objects never share memory and keep their contents.
TEST(Recycled, ObjectsFreedOnAnotherThreadAreReusedWithoutOverlap) {
  constexpr uint32_t kCount = 3 * recycling::kMaxBlocks;
  std::vector<std::unique_ptr<kvx_SnmpOID>> made;
  for (uint32_t i = 0; i < kCount; ++i) made.push_back(numbered(i));

  std::vector<std::unique_ptr<kvx_SnmpOID>> again;
  std::thread other([&] {
    made.clear();
    for (uint32_t i = 0; i < kCount; ++i) again.push_back(numbered(kCount + i));
    // Bindings are another size; mixing them in must not disturb the OIDs.
    for (int round = 0; round < 3; ++round) {
      std::vector<std::unique_ptr<kvx_SnmpVarBind>> bindings;
      for (uint32_t i = 0; i < kCount; ++i) bindings.push_back(std::make_unique<kvx_SnmpVarBind>(numbered(i).release()));
      for (uint32_t i = 0; i < kCount; ++i) ASSERT_TRUE(holds(*bindings[i]->getOID(), i));
    }
  });
  other.join();

  std::set<const void*> places;
  for (uint32_t i = 0; i < kCount; ++i) {
    EXPECT_TRUE(holds(*again[i], kCount + i)) << i;
    EXPECT_TRUE(places.insert(again[i].get()).second) << "two live objects in one block";
  }
}

// The lists' own bookkeeping, seen from a fresh thread: closed until the
// first free, a freed block comes back first, at most kMaxBlocks a list.
TEST(Recycled, ListsOpenOnTheFirstFreeAndStopAtTheirLimit) {
  if (!recycling::kEnabled) GTEST_SKIP() << "builds with the address sanitizer do not recycle";
  std::thread fresh([] {
    EXPECT_EQ(recycling::threadLists.room[kOidClass], 0) << "closed before the first free";
    EXPECT_EQ(listLength(kOidClass), 0u);

    auto* first = numbered(1).release();
    void* block = first;
    delete first;
    EXPECT_EQ(listLength(kOidClass), 1u);
    EXPECT_EQ(recycling::threadLists.room[kOidClass], recycling::kMaxBlocks - 1);
    auto second = numbered(2);
    EXPECT_EQ(static_cast<void*>(second.get()), block) << "the freed block is handed out again";
    EXPECT_EQ(listLength(kOidClass), 0u);
    EXPECT_EQ(recycling::threadLists.room[kOidClass], recycling::kMaxBlocks);

    std::vector<std::unique_ptr<kvx_SnmpOID>> many;
    for (uint32_t i = 0; i < 2u * recycling::kMaxBlocks; ++i) many.push_back(numbered(i));
    many.clear();
    EXPECT_EQ(listLength(kOidClass), recycling::kMaxBlocks) << "the rest went back to the heap";
    EXPECT_EQ(recycling::threadLists.room[kOidClass], 0);
  });
  fresh.join();
}

// Objects freed by a thread-local destructor that runs after the lists were
// given back at the thread's end go to the heap, not onto the closed lists.
struct FreesAtThreadEnd {
  std::vector<kvx_SnmpOID*> objects;
  size_t* listedAfterwards = nullptr;
  ~FreesAtThreadEnd() {
    for (kvx_SnmpOID* object : objects) delete object;
    *listedAfterwards = listLength(kOidClass);
  }
};

TEST(Recycled, FreesAfterTheThreadsListsAreGoneGoToTheHeap) {
  if (!recycling::kEnabled) GTEST_SKIP() << "builds with the address sanitizer do not recycle";
  size_t listed = 99;
  std::thread ending([&] {
    // Made before the lists are armed, so destroyed after they are given back.
    static thread_local FreesAtThreadEnd late;
    late.listedAfterwards = &listed;
    for (uint32_t i = 0; i < 4; ++i) late.objects.push_back(numbered(i).release());
    delete numbered(9).release();  // arms the lists
    EXPECT_EQ(listLength(kOidClass), 1u);
  });
  ending.join();
  EXPECT_EQ(listed, 0u);
}

}  // namespace
