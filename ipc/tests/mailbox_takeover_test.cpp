// A successor taking over a mailbox whose owner died (or closed) while
// writers still held it: what was written meanwhile is read in order,
// writers go on writing, and a dead owner's half-done read leaves the ring
// whole.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>

#include "kvx/platform/named_mutex.h"
#include "kvx/platform/wait_result.h"
#include "mailbox_test_support.h"
#include "ready_pipe.h"

namespace kvx::ipc::test {
namespace {

using MailboxTakeoverTest = MailboxTest;

// The owner is a child process killed while it waits in read(); the test
// holds the mailbox as a writer throughout.
pid_t ownerThatDiesReading(kvx::test::ReadyPipe& created) {
  return kvx::test::spawnChild([&] {
    kvx_LocalMailbox owner("Master", 32, 4);
    if (owner.create() != kvx_IPC::Success) return 1;
    created.signal();
    char buffer[32];
    int32_t length = 0;
    for (;;) (void)owner.read(buffer, sizeof buffer, &length, kvx::platform::kInfinite);
  });
}

TEST_F(MailboxTakeoverTest, ASuccessorReadsWhatWasWrittenWhileNoOwnerRan) {
  kvx::test::ReadyPipe created;
  const pid_t owner = ownerThatDiesReading(created);
  ASSERT_TRUE(created.wait());
  kvx_LocalMailbox writer("Master", 32, 4);
  ASSERT_EQ(writer.open(), kvx_IPC::Success);
  ::kill(owner, SIGKILL);
  kvx::test::waitChild(owner);
  ASSERT_EQ(writeText(writer, "one"), kvx_IPC::Success);
  ASSERT_EQ(writeText(writer, "two"), kvx_IPC::Success);

  kvx_LocalMailbox successor("Master", 32, 4);
  ASSERT_EQ(successor.create(), kvx_IPC::AlreadyExists);
  ASSERT_EQ(successor.takeOver(), kvx_IPC::Success);
  EXPECT_EQ(successor.takeOver(), kvx_IPC::AlreadyInState);
  EXPECT_EQ(successor.getMsgCount(), 2);
  EXPECT_EQ(readText(successor), "one");
  EXPECT_EQ(readText(successor), "two");
  EXPECT_EQ(readText(successor), "<status 6>");  // TimedOut: nothing twice
  // The writer goes on with the successor as if nothing happened.
  ASSERT_EQ(writeText(writer, "three"), kvx_IPC::Success);
  EXPECT_EQ(readText(successor, 2048, 1000), "three");
}

// An owner that closed cleanly marked the mailbox closed; a successor opens
// it again for the writers that still hold it.
TEST_F(MailboxTakeoverTest, AClosedMailboxIsOpenedAgainForItsWriters) {
  kvx_LocalMailbox writer("Master");
  {
    kvx_LocalMailbox owner("Master");
    ASSERT_EQ(owner.create(), kvx_IPC::Success);
    ASSERT_EQ(writer.open(), kvx_IPC::Success);
    ASSERT_EQ(owner.close(), kvx_IPC::Success);
  }
  ASSERT_EQ(writeText(writer, "refused"), kvx_IPC::Closed);
  kvx_LocalMailbox successor("Master");
  ASSERT_EQ(successor.takeOver(), kvx_IPC::Success);
  ASSERT_EQ(writeText(writer, "welcome"), kvx_IPC::Success);
  EXPECT_EQ(readText(successor), "welcome");
}

TEST_F(MailboxTakeoverTest, NothingToTakeOverLeavesNothingBehind) {
  kvx_LocalMailbox successor("Nobody");
  EXPECT_EQ(successor.takeOver(), kvx_IPC::DoesNotExist);
  EXPECT_EQ(successor.create(), kvx_IPC::Success);
}

// The dead owner took the mutex for a read and died before it touched the
// ring: the message it was about to take is still there, the event is set
// for it, and the successor reads it once.
TEST_F(MailboxTakeoverTest, AnOwnerThatDiedMidReadLeavesItsMessageForTheSuccessor) {
  kvx_LocalMailbox writer("Master", 32, 4);
  {
    kvx_LocalMailbox owner("Master", 32, 4);
    ASSERT_EQ(owner.create(), kvx_IPC::Success);
    ASSERT_EQ(writer.open(), kvx_IPC::Success);
    ASSERT_EQ(writeText(writer, "pending"), kvx_IPC::Success);
    // Destroyed without close(), as a dead process lets go of its handles.
  }
  // A reader holding the mutex resets the event as it takes the last
  // message; this one died after resetting it, before storing the ring.
  const int died = kvx::test::runInChild([] {
    auto mutex = kvx::platform::NamedMutex::openExisting(u"KVX_Master_MTX");
    if (mutex.error || !mutex.object.wait(kvx::platform::kInfinite).acquired()) return 1;
    auto event = kvx::platform::Event::openExisting(u"KVX_Master_EVT");
    if (event.error || event.object.reset() != 0) return 2;
    ::kill(::getpid(), SIGKILL);
    return 3;
  });
  ASSERT_EQ(died, 128 + SIGKILL);
  kvx_LocalMailbox successor("Master", 32, 4);
  ASSERT_EQ(successor.takeOver(), kvx_IPC::Success);
  EXPECT_EQ(readText(successor, 2048, 1000), "pending");
  EXPECT_EQ(readText(successor), "<status 6>");
}

}  // namespace
}  // namespace kvx::ipc::test
