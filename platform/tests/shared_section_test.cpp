/*
 * Exercises named and unnamed memory sections, within one process and across forked children. The
 * tests follow a section's life: it is created zero-filled, opened by name at its existing size,
 * kept alive by whoever still holds it, and gone once the last holder closes or dies. Children
 * report through a ReadyPipe when they hold the section, and the parent reaps a killed child
 * before it looks at the result, so the outcome does not depend on timing.
 */
#include "kvx/platform/shared_section.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

#include "kvx/platform/platform_error.h"
#include "ready_pipe.h"
#include "test_instance.h"

namespace kvx::platform {
namespace {

using test::ReadyPipe;

class SharedSectionTest : public ::testing::Test {
protected:
  // The tests reuse the name "Sec", each under a fresh instance that is set up before its body
  // runs.
  test::TestInstance instance_;
};

// Also true for a section of no bytes, so it says nothing about the size.
bool allZero(const SharedSection& section) {
  return std::all_of(section.bytes().begin(), section.bytes().end(), [](std::byte b) { return b == std::byte{0}; });
}

TEST_F(SharedSectionTest, ANewSectionIsZeroFilledAtTheSizeAskedFor) {
  auto [section, existed, error] = SharedSection::createOrOpen(u"Sec", 5000);
  ASSERT_EQ(error, 0u);
  EXPECT_FALSE(existed);
  // 5000 is not a multiple of a 4096-byte page, so a size rounded up to 8192 would be caught here.
  EXPECT_EQ(section.size(), 5000u);
  EXPECT_EQ(section.bytes().data(), section.data());
  EXPECT_TRUE(allZero(section));
}

TEST_F(SharedSectionTest, AnExistingSectionIsOpenedAtItsOwnSize) {
  auto created = SharedSection::createOrOpen(u"Sec", 100);
  ASSERT_EQ(created.error, 0u);
  // Neither a smaller nor a larger request changes an existing section: asking for 28 or 4000
  // still gives 100.
  auto smaller = SharedSection::createOrOpen(u"Sec", 28);
  EXPECT_TRUE(smaller.existed);
  EXPECT_EQ(smaller.object.size(), 100u);
  auto larger = SharedSection::createOrOpen(u"Sec", 4000);
  EXPECT_EQ(larger.object.size(), 100u);
  EXPECT_EQ(SharedSection::openExisting(u"Sec").object.size(), 100u);
}

TEST_F(SharedSectionTest, ProcessesSeeEachOthersWrites) {
  auto [section, existed, error] = SharedSection::createOrOpen(u"Sec", 64);
  ASSERT_EQ(error, 0u);
  std::strcpy(static_cast<char*>(section.data()), "from parent");
  // The child opens the section by name instead of using the mapping it inherited, so the name
  // lookup is tested too.
  EXPECT_EQ(test::runInChild([] {
              auto own = SharedSection::openExisting(u"Sec");
              if (own.error || std::strcmp(static_cast<char*>(own.object.data()), "from parent") != 0) return 1;
              std::strcpy(static_cast<char*>(own.object.data()), "from child");
              return 0;
            }),
            0);
  EXPECT_STREQ(static_cast<char*>(section.data()), "from child");
}

TEST_F(SharedSectionTest, SurvivorsKeepSharingAfterAHolderIsKilled) {
  auto [section, existed, error] = SharedSection::createOrOpen(u"Sec", sizeof(uint32_t));
  ASSERT_EQ(error, 0u);
  auto* word = static_cast<uint32_t*>(section.data());
  ReadyPipe ready;
  // Starts a child that opens the section, signals, waits until the shared word equals waitFor,
  // stores answer and then sleeps until it is killed.
  auto spawnHolder = [&ready](uint32_t waitFor, uint32_t answer) {
    return test::spawnChild([&ready, waitFor, answer] {
      auto own = SharedSection::openExisting(u"Sec");
      if (own.error) return 1;
      ready.signal();
      auto* shared = static_cast<uint32_t*>(own.object.data());
      while (__atomic_load_n(shared, __ATOMIC_SEQ_CST) != waitFor) usleep(1000);
      __atomic_store_n(shared, answer, __ATOMIC_SEQ_CST);
      for (;;) pause();
    });
  };
  // Nothing ever stores 0xDEAD, so this child is still polling the section when it is killed. The
  // survivor reacts to 1 by storing 2.
  pid_t doomed = spawnHolder(0xDEAD, 0);
  pid_t survivor = spawnHolder(1, 2);
  // One wait for each child; the signals do not say which child sent them, so both must arrive
  // before the kill.
  ASSERT_TRUE(ready.wait());
  ASSERT_TRUE(ready.wait());
  ::kill(doomed, SIGKILL);
  test::waitChild(doomed);

  section.close();  // the survivor alone keeps it alive now
  auto reopened = SharedSection::openExisting(u"Sec");
  ASSERT_EQ(reopened.error, 0u);
  // The earlier pointer belonged to the handle closed above, so it must be taken again from the
  // new one.
  word = static_cast<uint32_t*>(reopened.object.data());
  __atomic_store_n(word, 1, __ATOMIC_SEQ_CST);
  // Polls at least 1 ms apart for up to 10000 rounds, about ten seconds or more, so a lost answer
  // fails the test instead of hanging it.
  for (int i = 0; i < 10000 && __atomic_load_n(word, __ATOMIC_SEQ_CST) != 2; ++i) usleep(1000);
  EXPECT_EQ(__atomic_load_n(word, __ATOMIC_SEQ_CST), 2u);
  ::kill(survivor, SIGKILL);
  test::waitChild(survivor);
}

TEST_F(SharedSectionTest, OtherHoldsCountEveryHandleButThisOneAndDropWhenAHolderDies) {
  // The variable named error does not get in the way of error::kInvalidHandle below, because a
  // lookup before :: ignores variables.
  auto [section, existed, error] = SharedSection::createOrOpen(u"Sec", 64);
  ASSERT_EQ(error, 0u);
  // A section of another name must not be counted.
  auto unrelated = SharedSection::createOrOpen(u"Other", 64);
  ASSERT_EQ(unrelated.error, 0u);
  // Starts at a value no check expects, so a call that leaves it unwritten is noticed.
  size_t holds = 99;
  ASSERT_EQ(section.otherHolds(&holds), 0u);
  EXPECT_EQ(holds, 0u);

  auto second = SharedSection::openExisting(u"Sec");
  ASSERT_EQ(second.error, 0u);
  ASSERT_EQ(section.otherHolds(&holds), 0u);
  EXPECT_EQ(holds, 1u);
  ASSERT_EQ(second.object.otherHolds(&holds), 0u);
  EXPECT_EQ(holds, 1u);

  ReadyPipe ready;
  pid_t holder = test::spawnChild([&ready] {
    auto own = SharedSection::openExisting(u"Sec");
    if (own.error) return 1;
    ready.signal();
    for (;;) pause();
  });
  ASSERT_TRUE(ready.wait());
  ASSERT_EQ(section.otherHolds(&holds), 0u);
  // These are second and the handle the child opened itself. The copies of section and second that
  // the child inherited through fork add nothing.
  EXPECT_EQ(holds, 2u);

  // A holder that dies is no holder, without anyone closing anything.
  ::kill(holder, SIGKILL);
  test::waitChild(holder);
  ASSERT_EQ(section.otherHolds(&holds), 0u);
  EXPECT_EQ(holds, 1u);
  second.object.close();
  ASSERT_EQ(section.otherHolds(&holds), 0u);
  EXPECT_EQ(holds, 0u);

  // Handles that hold nothing cannot be asked.
  EXPECT_EQ(second.object.otherHolds(&holds), error::kInvalidHandle);
  // With no name to be held by, an unnamed section is refused like a closed handle, although it is
  // open.
  auto unnamed = SharedSection::createUnnamed(64);
  ASSERT_EQ(unnamed.error, 0u);
  EXPECT_EQ(unnamed.object.otherHolds(&holds), error::kInvalidHandle);
}

TEST_F(SharedSectionTest, AfterItsHoldersCrashedASectionStartsFresh) {
  ReadyPipe ready;
  pid_t holder = test::spawnChild([&ready] {
    auto own = SharedSection::createOrOpen(u"Sec", 256);
    if (own.error) return 1;
    // Old contents would show as 0xAB bytes, and the old size as 256 where 128 is asked for below.
    std::memset(own.object.data(), 0xAB, own.object.size());
    ready.signal();
    for (;;) pause();
  });
  ASSERT_TRUE(ready.wait());
  ::kill(holder, SIGKILL);
  test::waitChild(holder);

  auto [section, existed, error] = SharedSection::createOrOpen(u"Sec", 128);
  ASSERT_EQ(error, 0u);
  EXPECT_FALSE(existed);
  EXPECT_EQ(section.size(), 128u);
  EXPECT_TRUE(allZero(section));
}

TEST_F(SharedSectionTest, RejectsSizeZeroAndAnEmptyName) {
  EXPECT_EQ(SharedSection::createOrOpen(u"Sec", 0).error, error::kInvalidParameter);
  // The size is valid here, so only the empty name can be the cause.
  EXPECT_EQ(SharedSection::createOrOpen(u"", 16).error, error::kInvalidName);
  EXPECT_EQ(SharedSection::createUnnamed(0).error, error::kInvalidParameter);
}

TEST_F(SharedSectionTest, AnUnnamedSectionIsSharedWithForkedChildren) {
  auto [section, existed, error] = SharedSection::createUnnamed(16);
  ASSERT_EQ(error, 0u);
  EXPECT_FALSE(existed);
  EXPECT_TRUE(allZero(section));
  auto* word = static_cast<uint32_t*>(section.data());
  // The child writes through the inherited pointer. In private memory the store would stay in the
  // child and the parent would still read 0.
  EXPECT_EQ(test::runInChild([word] {
              *word = 42;
              return 0;
            }),
            0);
  EXPECT_EQ(*word, 42u);
}

TEST_F(SharedSectionTest, MovingAHandleMovesTheHold) {
  auto created = SharedSection::createOrOpen(u"Sec", 16);
  ASSERT_EQ(created.error, 0u);
  SharedSection moved = std::move(created.object);
  EXPECT_FALSE(created.object);
  EXPECT_TRUE(moved);
  created.object.close();  // a moved-from handle holds nothing
  // The temporary handle is gone at the end of this statement, so it does not keep the section
  // alive for the check below.
  EXPECT_TRUE(SharedSection::openExisting(u"Sec").existed);
  // Assigning an empty handle gives up the last hold, after which the name can no longer be
  // opened.
  moved = SharedSection();
  EXPECT_EQ(SharedSection::openExisting(u"Sec").error, error::kFileNotFound);
}

}  // namespace
}  // namespace kvx::platform
