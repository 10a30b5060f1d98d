// The section's bytes and the platform objects' names, which other
// processes (and other implementations) rely on.
#include <gtest/gtest.h>

#include <filesystem>

#include "kvx/platform/event.h"
#include "kvx/platform/object_name.h"
#include "kvx/platform/wait_result.h"
#include "mailbox_test_support.h"

namespace kvx::ipc::test {
namespace {

using kvx::platform::ObjectKind;
using kvx::platform::objectPath;
using kvx::platform::WaitResult;

using MailboxLayoutTest = MailboxTest;

TEST_F(MailboxLayoutTest, NewMailboxHoldsAnEmptyRing) {
  kvx_LocalMailbox owner("Box", 16, 3);
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  SectionView view("Box");
  ASSERT_TRUE(view.ok());
  // 28 bytes are counted for the header, and each of the 3 messages gets 16 bytes of text plus 4
  // for its length. The size field checked below holds the ring alone: 3 * 20 = 60.
  EXPECT_EQ(view.size(), 28u + 3 * (16 + 4));
  view.expectEmptyRing();
  EXPECT_EQ(view.field(at::kSize), 60);
  EXPECT_EQ(view.byte(at::kClosed), 0);
}

TEST_F(MailboxLayoutTest, MessageIsItsLittleEndianLengthThenItsBytes) {
  kvx_LocalMailbox owner("Box", 300, 2);
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  ASSERT_EQ(writeText(owner, "abc"), kvx_IPC::Success);
  // 258 is 0x0102, so its length bytes 2, 1, 0, 0 differ from each other and would expose a wrong
  // byte order.
  const std::string second(258, 'z');
  ASSERT_EQ(writeText(owner, second), kvx_IPC::Success);

  SectionView view("Box");
  // Seven bytes for "abc" with its length, then the second message's length and its first
  // character, with no padding between the two messages.
  const uint8_t expected[] = {3, 0, 0, 0, 'a', 'b', 'c', 2, 1, 0, 0, 'z'};
  for (size_t i = 0; i < sizeof expected; ++i) EXPECT_EQ(view.byte(at::kData + i), expected[i]) << "byte " << i;
  EXPECT_EQ(view.field(at::kReadOffset), 0);
  EXPECT_EQ(view.field(at::kWriteOffset), 7 + 262);
  EXPECT_EQ(view.field(at::kUsed), 7 + 262);
  // The ring holds 2 * (300 + 4) = 608 bytes and 269 are used, which leaves 339.
  EXPECT_EQ(view.field(at::kFree), 2 * 304 - 269);
  EXPECT_EQ(view.field(at::kCount), 2);

  ASSERT_EQ(readText(owner), "abc");
  // The view shows the live section, so the read is visible at once: the offset moves by 4 + 3
  // bytes and those bytes leave the used count.
  EXPECT_EQ(view.field(at::kReadOffset), 7);
  EXPECT_EQ(view.field(at::kUsed), 262);
  EXPECT_EQ(view.field(at::kCount), 1);
}

TEST_F(MailboxLayoutTest, TheLastThreeBytesAreNeverUsed) {
  kvx_LocalMailbox owner("Box", 4, 1);  // an 8-byte ring in a 36-byte section
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  SectionView view("Box");
  // Marks the tail before any write, so that a stray store there would show.
  for (size_t i = 33; i < 36; ++i) view.setByte(i, 0xEE);
  // Takes 4 + 1 = 5 ring bytes. Reading it back leaves the ring empty with both offsets at 5,
  // which forces the next message to wrap.
  ASSERT_EQ(writeText(owner, "a"), kvx_IPC::Success);
  ASSERT_EQ(readText(owner), "a");
  ASSERT_EQ(writeText(owner, "wxyz"), kvx_IPC::Success);  // 8 bytes from ring offset 5: wraps after 3
  // The second message filled all 8 ring bytes, yet 33 to 35 keep their marks. The ring thus ends
  // at byte 32 and starts at 25, three bytes before the 28 counted for the header.
  for (size_t i = 33; i < 36; ++i) EXPECT_EQ(view.byte(i), 0xEE);
  EXPECT_EQ(readText(owner), "wxyz");
}

TEST_F(MailboxLayoutTest, OwnersCloseSetsTheClosedFlag) {
  kvx_LocalMailbox owner("Box");
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  SectionView view("Box");  // keeps the section alive past the owner's close
  ASSERT_EQ(owner.close(), kvx_IPC::Success);
  EXPECT_EQ(view.byte(at::kClosed), 1);
}

TEST_F(MailboxLayoutTest, ObjectNamesFollowTheMailboxName) {
  kvx_LocalMailbox owner("AGENTX_MASTER");
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  EXPECT_TRUE(std::filesystem::exists(objectPath(ObjectKind::Section, u"KVX_AGENTX_MASTER")));
  EXPECT_TRUE(std::filesystem::exists(objectPath(ObjectKind::Event, u"KVX_AGENTX_MASTER_EVT")));
  EXPECT_TRUE(std::filesystem::exists(objectPath(ObjectKind::Mutex, u"KVX_AGENTX_MASTER_MTX")));
}

// A plain byte-to-character copy would give U+00E1 and U+0081 instead, and processes that widen
// the name differently would not find each other's objects.
TEST_F(MailboxLayoutTest, NameIsWidenedWithTheOemCodePage) {
  // In code page 437, 0x81 is u-umlaut and 0xE1 sharp s.
  kvx_LocalMailbox owner("Gr\xE1\x81");
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  EXPECT_TRUE(std::filesystem::exists(objectPath(ObjectKind::Section, u"KVX_Gr\u00DF\u00FC")));
  EXPECT_TRUE(std::filesystem::exists(objectPath(ObjectKind::Mutex, u"KVX_Gr\u00DF\u00FC_MTX")));
}

// wait(0) polls without blocking. The event is set by a write and cleared by the read that empties
// the ring, not by each read.
TEST_F(MailboxLayoutTest, EventIsSignalledWhileMessagesAreHeld) {
  kvx_LocalMailbox owner("Box");
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  auto event = kvx::platform::Event::openExisting(u"KVX_Box_EVT");
  ASSERT_EQ(event.error, 0u);
  EXPECT_EQ(event.object.wait(0), WaitResult::Timeout);
  ASSERT_EQ(writeText(owner, "one"), kvx_IPC::Success);
  ASSERT_EQ(writeText(owner, "two"), kvx_IPC::Success);
  EXPECT_EQ(event.object.wait(0), WaitResult::Signaled);
  ASSERT_EQ(readText(owner), "one");
  EXPECT_EQ(event.object.wait(0), WaitResult::Signaled);  // manual reset: still set
  ASSERT_EQ(readText(owner), "two");
  EXPECT_EQ(event.object.wait(0), WaitResult::Timeout);
}

}  // namespace
}  // namespace kvx::ipc::test
