// The debug output of whole operations, line for line.
#include <gtest/gtest.h>

#include <string>

#include "kvx/platform/debug_output.h"
#include "mailbox_test_support.h"

namespace kvx::ipc::test {
namespace {

using kvx::platform::DebugOutputCapture;

using MailboxDebugLinesTest = MailboxTest;

TEST_F(MailboxDebugLinesTest, CreateWriteReadClose) {
  // Starts before the constructor, and the inner block ends before the comparison, so the text
  // covers the object's whole life.
  DebugOutputCapture capture;
  {
    kvx_LocalMailbox owner("Box", 64, 2);
    ASSERT_EQ(owner.create(), kvx_IPC::Success);
    ASSERT_EQ(writeText(owner, "hi"), kvx_IPC::Success);
    ASSERT_EQ(readText(owner), "hi");
    ASSERT_EQ(owner.getMsgCount(), 0);
    ASSERT_EQ(owner.close(), kvx_IPC::Success);
  }
  // The platform objects are made in a fixed order: section, event, mutex. Successful write, read
  // and getMsgCount calls print just their entry line. "cleanup" appears twice because close()
  // runs it once and the destructor runs it again on the object that is by then unconnected.
  EXPECT_EQ(capture.text(),
            "kvx_LocalMailbox 3 variable constructor\n"
            "kvx_LocalMailbox::create\n"
            "kvx_LocalMailbox::create - created shared memory.\n"
            "kvx_LocalMailbox::create - created named event.\n"
            "kvx_LocalMailbox::create - created mutex.\n"
            "kvx_LocalMailbox::write\n"
            "kvx_LocalMailbox::read\n"
            "kvx_LocalMailbox::getMsgCount\n"
            "kvx_LocalMailbox::close\n"
            "cleanup\n"
            "~kvx_LocalMailbox\n"
            "cleanup\n"
            "~kvx_IPC\n");
}

TEST_F(MailboxDebugLinesTest, OpenAndCloseAsWriter) {
  kvx_LocalMailbox owner("Box");
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  kvx_LocalMailbox writer("Box");
  // Begins after both constructors and the owner's create, so the text holds the writer's lines
  // alone. The destructors run after the comparison and do not show up either.
  DebugOutputCapture capture;
  ASSERT_EQ(writer.open(), kvx_IPC::Success);
  // A repeated open returns a status instead of raising, and prints no "opened" lines because
  // nothing is attached a second time.
  ASSERT_EQ(writer.open(), kvx_IPC::AlreadyInState);
  ASSERT_EQ(writer.close(), kvx_IPC::Success);
  EXPECT_EQ(capture.text(),
            "kvx_LocalMailbox::open\n"
            "kvx_LocalMailbox::open - opened shared memory.\n"
            "kvx_LocalMailbox::open - opened named event.\n"
            "kvx_LocalMailbox::open - opened mutex.\n"
            "kvx_LocalMailbox::open\n"
            "kvx_LocalMailbox::open - already in state.\n"
            "kvx_LocalMailbox::close\n"
            "cleanup\n");
}

// Here "created shared memory" is the sign that no section existed to attach to. The open then
// stops before the event and the mutex, runs cleanup and returns DoesNotExist.
TEST_F(MailboxDebugLinesTest, OpenOfAMissingMailbox) {
  kvx_LocalMailbox writer("Nobody");
  DebugOutputCapture capture;
  ASSERT_EQ(writer.open(), kvx_IPC::DoesNotExist);
  EXPECT_EQ(capture.text(),
            "kvx_LocalMailbox::open\n"
            "kvx_LocalMailbox::open - created shared memory.\n"
            "cleanup\n");
}

// The mirror image of the missing mailbox: for a create, "opened shared memory" means the name is
// taken. The second object cleans up what it attached to. The owner's repeated create prints no
// cleanup line, so its own mailbox stays up.
TEST_F(MailboxDebugLinesTest, CreateOfAnExistingMailbox) {
  kvx_LocalMailbox owner("Box");
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  kvx_LocalMailbox second("Box");
  DebugOutputCapture capture;
  ASSERT_EQ(second.create(), kvx_IPC::AlreadyExists);
  ASSERT_EQ(owner.create(), kvx_IPC::AlreadyInState);
  EXPECT_EQ(capture.text(),
            "kvx_LocalMailbox::create\n"
            "kvx_LocalMailbox::create - opened shared memory.\n"
            "cleanup\n"
            "kvx_LocalMailbox::create\n"
            "kvx_LocalMailbox::create - already in state.\n");
}

// Each call prints its entry line before the state check, then the refusal. No "cleanup" follows,
// so a refusal does not drop the connection. The limit getters refuse a writer too, although it
// was constructed with limits of its own.
TEST_F(MailboxDebugLinesTest, RefusalsInTheWrongState) {
  kvx_LocalMailbox owner("Box");
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  kvx_LocalMailbox writer("Box");
  ASSERT_EQ(writer.open(), kvx_IPC::Success);
  DebugOutputCapture capture;
  // raisedCode catches the exception so that the next call can run; its result is ignored because
  // this test compares just the text.
  raisedCode([&] { owner.open(); });
  raisedCode([&] { writer.create(); });
  raisedCode([&] { writer.getMaxMsgSize(); });
  raisedCode([&] { writer.getMaxMsgs(); });
  raisedCode([&] { writer.getMsgCount(); });
  EXPECT_EQ(capture.text(),
            "kvx_LocalMailbox::open\n"
            "kvx_LocalMailbox::open - invalid state.\n"
            "kvx_LocalMailbox::create\n"
            "kvx_LocalMailbox::create - invalid state.\n"
            "kvx_LocalMailbox::getMaxMsgSize\n"
            "kvx_LocalMailbox::getMaxMsgSize - invalid state.\n"
            "kvx_LocalMailbox::getMaxMsgs\n"
            "kvx_LocalMailbox::getMaxMsgs - invalid state.\n"
            "kvx_LocalMailbox::getMsgCount\n"
            "kvx_LocalMailbox::getMsgCount - invalid state.\n");
}

}  // namespace
}  // namespace kvx::ipc::test
