// States of a mailbox object and the life of a mailbox name.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

#include "kvx/ipc/mailbox_codes.h"
#include "kvx/platform/event.h"
#include "kvx/platform/named_mutex.h"
#include "kvx/platform/object_name.h"
#include "mailbox_test_support.h"
#include "ready_pipe.h"

namespace kvx::ipc::test {
namespace {

namespace codes = kvx::status::mailbox;
using kvx::platform::ObjectKind;
using kvx::platform::objectPath;

// ---- Every operation in every state -------------------------------------

enum class Start { NotConnected, Writer, Owner };

// Supplies the first half of each generated test name. The "?" is reached just for a value outside
// the enumerators.
const char* startName(Start start) {
  switch (start) {
    case Start::NotConnected: return "NotConnected";
    case Start::Writer: return "Writer";
    case Start::Owner: return "Owner";
  }
  return "?";
}

// What an operation did, as text that reads well in a failure message.
using Operation = std::function<std::string(kvx_LocalMailbox&)>;

// Turns a result or a raised status into one comparable string, such as "value 5" or "raise
// 0xC197000B". Other exception types pass through and fail the test in the usual way.
std::string outcome(const std::function<int32_t()>& call, const char* kind) {
  try {
    return std::string(kind) + " " + std::to_string(call());
  } catch (const kvx::StatusException& failure) {
    // The longest text is "raise 0x" plus eight digits and the terminator, 17 bytes.
    char text[32];
    std::snprintf(text, sizeof text, "raise 0x%08X", failure.code());
    return text;
  }
}

// Shows the status as its number, so a table entry "status 0" means Success and "status 7" means
// AlreadyInState.
std::string statusOf(const std::function<kvx_IPC::Status()>& call) {
  return outcome([&] { return static_cast<int32_t>(call()); }, "status");
}

struct StateCase {
  Start start;
  const char* operation;
  std::string expected;
};

// Maps an operation's name to the call, so that the table can hold plain text that also serves as
// the test name. A misspelt name yields "unknown operation", which matches no expected entry and
// fails.
std::string run(const char* operation, kvx_LocalMailbox& box) {
  char buffer[16];
  int32_t bytesRead = 0;
  const std::string op = operation;
  if (op == "create") return statusOf([&] { return box.create(); });
  if (op == "open") return statusOf([&] { return box.open(); });
  if (op == "close") return statusOf([&] { return box.close(); });
  if (op == "read") return statusOf([&] { return box.read(buffer, sizeof buffer, &bytesRead, 0); });
  if (op == "write") return statusOf([&] { return box.write("x", 1); });
  if (op == "getMsgCount") return outcome([&] { return box.getMsgCount(); }, "value");
  if (op == "getMaxMsgSize") return outcome([&] { return box.getMaxMsgSize(); }, "value");
  if (op == "getMaxMsgs") return outcome([&] { return box.getMaxMsgs(); }, "value");
  return "unknown operation";
}

class StateTableTest : public MailboxTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(StateTableTest, OperationInState) {
  const StateCase& c = GetParam();
  // A peer owns "Box" unless the subject is to be its owner, so that an
  // open has something to attach to.
  kvx_LocalMailbox peer("Box");
  if (c.start != Start::Owner) {
    ASSERT_EQ(peer.create(), kvx_IPC::Success);
  }
  kvx_LocalMailbox subject("Box");
  if (c.start == Start::Owner) {
    ASSERT_EQ(subject.create(), kvx_IPC::Success);
  }
  if (c.start == Start::Writer) {
    ASSERT_EQ(subject.open(), kvx_IPC::Success);
  }

  // One operation runs in the prepared state, then the switch below probes the state with calls
  // whose answers tell the states apart.
  EXPECT_EQ(run(c.operation, subject), c.expected);

  // A refusal leaves the object in the state it was in.
  switch (c.start) {
    case Start::NotConnected: EXPECT_EQ(run("close", subject), "raise 0xC197000B"); break;
    // Two probes are needed. A refused getMaxMsgs rules out NotConnected, where it would answer 5,
    // and a successful write shows that the writer is still attached to the peer's mailbox.
    case Start::Writer:
      EXPECT_EQ(run("getMaxMsgs", subject), "raise 0xC197000B");
      EXPECT_EQ(run("write", subject), "status 0");
      break;
    // getMsgCount is refused in both other states, so any value proves ownership; it is 0 because
    // none of the owner cases writes.
    case Start::Owner: EXPECT_EQ(run("getMsgCount", subject), "value 0"); break;
  }
}

// The text that outcome() gives for codes::kInvalidState.
const std::string kRefused = "raise 0xC197000B";

// Asking again for the role already held gives status 7, while asking for the other role is
// refused. The limits can be read before connecting, since they come from the constructor, but not
// as a writer.
INSTANTIATE_TEST_SUITE_P(
    Refusals, StateTableTest,
    ::testing::Values(StateCase{Start::NotConnected, "close", kRefused},
                      StateCase{Start::NotConnected, "read", kRefused},
                      StateCase{Start::NotConnected, "write", kRefused},
                      StateCase{Start::NotConnected, "getMsgCount", kRefused},
                      StateCase{Start::NotConnected, "getMaxMsgSize", "value 1024"},
                      StateCase{Start::NotConnected, "getMaxMsgs", "value 5"},
                      StateCase{Start::Writer, "create", kRefused},
                      StateCase{Start::Writer, "open", "status 7"},
                      StateCase{Start::Writer, "read", kRefused},
                      StateCase{Start::Writer, "getMsgCount", kRefused},
                      StateCase{Start::Writer, "getMaxMsgSize", kRefused},
                      StateCase{Start::Writer, "getMaxMsgs", kRefused},
                      StateCase{Start::Owner, "create", "status 7"},
                      StateCase{Start::Owner, "open", kRefused},
                      StateCase{Start::Owner, "getMaxMsgSize", "value 1024"}),
    [](const ::testing::TestParamInfo<StateCase>& info) {
      // Each pair of state and operation may occur once in the table, because googletest needs
      // unique names within a suite.
      return std::string(startName(info.param.start)) + "_" + info.param.operation;
    });

// ---- Transitions ----------------------------------------------------------

using MailboxLifecycleTest = MailboxTest;

TEST_F(MailboxLifecycleTest, OwnerAndWriterCloseBackToNotConnected) {
  kvx_LocalMailbox owner("Box");
  kvx_LocalMailbox writer("Box");
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  ASSERT_EQ(writer.open(), kvx_IPC::Success);
  EXPECT_EQ(writer.close(), kvx_IPC::Success);
  EXPECT_EQ(owner.close(), kvx_IPC::Success);
  EXPECT_EQ(run("close", writer), kRefused);
  EXPECT_EQ(run("close", owner), kRefused);
  // Not connected again, either object may take either role.
  EXPECT_EQ(writer.create(), kvx_IPC::Success);
  // The roles are swapped here: the former writer now owns the name and the former owner attaches
  // to it. This works just because both closes released the old objects.
  EXPECT_EQ(owner.open(), kvx_IPC::Success);
}

// The second create attaches to the existing section before it finds the name taken, so this
// checks that it neither resets the ring nor takes the owner's objects down.
TEST_F(MailboxLifecycleTest, SecondCreateGetsAlreadyExistsAndLeavesTheOwnerAlone) {
  kvx_LocalMailbox owner("Box");
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  ASSERT_EQ(writeText(owner, "before"), kvx_IPC::Success);

  kvx_LocalMailbox second("Box");
  EXPECT_EQ(second.create(), kvx_IPC::AlreadyExists);
  EXPECT_EQ(run("close", second), kRefused);  // still not connected

  // A ring set up afresh would report 0 here.
  EXPECT_EQ(owner.getMsgCount(), 1);
  ASSERT_EQ(writeText(owner, "after"), kvx_IPC::Success);
  EXPECT_EQ(readText(owner), "before");
  EXPECT_EQ(readText(owner), "after");
}

TEST_F(MailboxLifecycleTest, OpenOfAMissingMailboxLeavesNothingBehind) {
  kvx_LocalMailbox writer("Nobody");
  EXPECT_EQ(writer.open(), kvx_IPC::DoesNotExist);
  EXPECT_EQ(run("write", writer), kRefused);
  // All three names are checked, because any one of them left behind would make the create below
  // answer AlreadyExists.
  for (auto [kind, name] : {std::pair{ObjectKind::Section, u"KVX_Nobody"}, std::pair{ObjectKind::Event, u"KVX_Nobody_EVT"},
                            std::pair{ObjectKind::Mutex, u"KVX_Nobody_MTX"}})
    EXPECT_FALSE(std::filesystem::exists(objectPath(kind, name)));

  kvx_LocalMailbox owner("Nobody");
  EXPECT_EQ(owner.create(), kvx_IPC::Success);
}

// A mailbox whose section exists but whose event or mutex does not: the
// open finds it missing and creates none of its objects.
TEST_F(MailboxLifecycleTest, OpenOfAPartialMailboxCreatesNothing) {
  // The stray objects are held by locals of the test, which keeps their names alive during the
  // opens. The first open meets an event without a section.
  auto strayEvent = kvx::platform::Event::createOrOpen(u"KVX_Part_EVT", kvx::platform::EventReset::Manual, false);
  ASSERT_EQ(strayEvent.error, 0u);
  {
    kvx_LocalMailbox writer("Part");
    EXPECT_EQ(writer.open(), kvx_IPC::DoesNotExist);  // no section
  }
  // With section and event both present, the second open gets as far as the mutex, the one object
  // still lacking.
  auto straySection = kvx::platform::SharedSection::createOrOpen(u"KVX_Part", 64);
  ASSERT_EQ(straySection.error, 0u);
  kvx_LocalMailbox writer("Part");
  EXPECT_EQ(writer.open(), kvx_IPC::DoesNotExist);  // no mutex
  EXPECT_FALSE(std::filesystem::exists(objectPath(ObjectKind::Mutex, u"KVX_Part_MTX")));
}

// Any one of the three names still held makes a create answer
// AlreadyExists, and the create leaves none of its own objects behind.
class StrayObjectTest : public MailboxTest, public ::testing::WithParamInterface<ObjectKind> {};

TEST_P(StrayObjectTest, CreateAnswersAlreadyExists) {
  // Declared outside the switch so that the one that is filled holds its name until the test ends;
  // the other two stay empty.
  kvx::platform::SharedSection section;
  kvx::platform::Event event;
  kvx::platform::NamedMutex mutex;
  switch (GetParam()) {
    case ObjectKind::Section: section = kvx::platform::SharedSection::createOrOpen(u"KVX_Stray", 64).object; break;
    case ObjectKind::Event:
      event = kvx::platform::Event::createOrOpen(u"KVX_Stray_EVT", kvx::platform::EventReset::Manual, false).object;
      break;
    case ObjectKind::Mutex: mutex = kvx::platform::NamedMutex::createOrOpen(u"KVX_Stray_MTX").object; break;
  }
  kvx_LocalMailbox owner("Stray");
  EXPECT_EQ(owner.create(), kvx_IPC::AlreadyExists);
  EXPECT_EQ(run("close", owner), kRefused);
  // Create makes its objects in the order section, event, mutex. When the event or mutex name is
  // the one taken, a section has already been made and must be gone again.
  if (GetParam() != ObjectKind::Section) {
    EXPECT_FALSE(std::filesystem::exists(objectPath(ObjectKind::Section, u"KVX_Stray")));
  }
  // With a stray mutex the event was made as well, so it is checked too. With a stray event its
  // name is still held by this test and cannot be checked.
  if (GetParam() == ObjectKind::Mutex) {
    EXPECT_FALSE(std::filesystem::exists(objectPath(ObjectKind::Event, u"KVX_Stray_EVT")));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StrayObjectTest,
                         ::testing::Values(ObjectKind::Section, ObjectKind::Event, ObjectKind::Mutex));

TEST_F(MailboxLifecycleTest, MailboxVanishesWithItsLastHolder) {
  {
    kvx_LocalMailbox owner("Box");
    ASSERT_EQ(owner.create(), kvx_IPC::Success);
    kvx_LocalMailbox writer("Box");
    ASSERT_EQ(writer.open(), kvx_IPC::Success);
    // Closing the owner releases its own hold, but the names live on while the writer has them
    // open.
    owner.close();
    EXPECT_TRUE(std::filesystem::exists(objectPath(ObjectKind::Section, u"KVX_Box")));
    writer.close();
  }
  // Runs after the block, once both objects have closed and been destroyed.
  for (auto [kind, name] : {std::pair{ObjectKind::Section, u"KVX_Box"}, std::pair{ObjectKind::Event, u"KVX_Box_EVT"},
                            std::pair{ObjectKind::Mutex, u"KVX_Box_MTX"}})
    EXPECT_FALSE(std::filesystem::exists(objectPath(kind, name)));
}

// The owner closes while a writer in another process still holds the
// mailbox: a new create is refused until that writer lets go.
TEST_F(MailboxLifecycleTest, AlreadyExistsWhileAWriterStillHoldsTheName) {
  // The pipes fix the order between the processes: opened and closed go from child to parent,
  // mayClose from parent to child.
  kvx::test::ReadyPipe opened, mayClose, closed;
  kvx_LocalMailbox owner("Held");
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  // Each failing step in the child returns its own number, which the waitChild at the end reports.
  pid_t child = kvx::test::spawnChild([&] {
    kvx_LocalMailbox writer("Held");
    if (writer.open() != kvx_IPC::Success) return 1;
    opened.signal();
    if (!mayClose.wait()) return 2;
    // The owner closed: writes are refused from now on.
    if (writeText(writer, "late") != kvx_IPC::Closed) return 3;
    writer.close();
    closed.signal();
    return 0;
  });
  // The owner must not close before the child has attached; otherwise the mailbox would vanish and
  // the child's open would fail.
  ASSERT_TRUE(opened.wait());
  ASSERT_EQ(owner.close(), kvx_IPC::Success);

  // The same object tries twice. A create answered with AlreadyExists leaves it not connected, so
  // it may simply be called again.
  kvx_LocalMailbox successor("Held");
  EXPECT_EQ(successor.create(), kvx_IPC::AlreadyExists);
  mayClose.signal();
  // The child signals after its close, so by now the last hold on the names is gone and the create
  // can succeed.
  ASSERT_TRUE(closed.wait());
  EXPECT_EQ(successor.create(), kvx_IPC::Success);
  EXPECT_EQ(kvx::test::waitChild(child), 0);
}

// Unlike close(), the owner's destructor runs cleanup without setting the closed flag. The writer
// is declared outside the block so that it outlives the owner and keeps the mailbox in being.
TEST_F(MailboxLifecycleTest, DestroyedOwnerDoesNotMarkTheMailboxClosed) {
  kvx_LocalMailbox writer("Box");
  {
    kvx_LocalMailbox owner("Box");
    ASSERT_EQ(owner.create(), kvx_IPC::Success);
    ASSERT_EQ(writer.open(), kvx_IPC::Success);
  }
  // After an explicit close by the owner this write would return Closed. Here it succeeds although
  // no one will read the message.
  EXPECT_EQ(writeText(writer, "to nobody"), kvx_IPC::Success);
}

// A writer that keeps a mailbox open learns that its owner died without
// closing it (writes alone would still succeed until the ring is full).
TEST_F(MailboxLifecycleTest, AWriterSeesWhetherAnyoneElseStillHoldsTheMailbox) {
  kvx::test::ReadyPipe created;
  pid_t owner = kvx::test::spawnChild([&] {
    kvx_LocalMailbox own("Watched");
    if (own.create() != kvx_IPC::Success) return 1;
    created.signal();
    // pause() returns after a handled signal, hence the loop. The child never leaves it, so
    // neither close() nor the destructor runs before the kill.
    for (;;) pause();
  });
  ASSERT_TRUE(created.wait());
  kvx_LocalMailbox writer("Watched");
  EXPECT_FALSE(writer.heldByOthers());  // not connected yet
  ASSERT_EQ(writer.open(), kvx_IPC::Success);
  EXPECT_TRUE(writer.heldByOthers());
  ::kill(owner, SIGKILL);
  // kill() just sends the signal. Waiting makes sure that the process has ended, and its hold with
  // it, before heldByOthers() is asked again.
  kvx::test::waitChild(owner);
  EXPECT_EQ(writeText(writer, "into the void"), kvx_IPC::Success);
  // The writer still has the mailbox open itself, so its own hold is not counted.
  EXPECT_FALSE(writer.heldByOthers());
  // Another writer counts as well.
  kvx_LocalMailbox second("Watched");
  ASSERT_EQ(second.open(), kvx_IPC::Success);
  // The second writer lives in this same process, so holders are told apart by object and not by
  // process.
  EXPECT_TRUE(writer.heldByOthers());
}

}  // namespace
}  // namespace kvx::ipc::test
