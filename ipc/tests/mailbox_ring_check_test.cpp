// A ring whose header other processes broke, and a ring whose writer died
// holding the mutex.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <unistd.h>

#include "kvx/ipc/mailbox_codes.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/event.h"
#include "kvx/platform/named_mutex.h"
#include "kvx/platform/wait_result.h"
#include "mailbox_test_support.h"

namespace kvx::ipc::test {
namespace {

namespace codes = kvx::status::mailbox;
using kvx::platform::DebugOutputCapture;
using kvx::platform::WaitResult;

// ---- Broken headers -------------------------------------------------------

// The mailbox of every case: limits (16, 4), an 80-byte ring holding
// "first" (bytes 0-8) and "second" (bytes 9-18).
constexpr int32_t kRingSize = 80;

// One way to break the shared header or a stored message. `apply` edits the live section through
// the view, and `name` becomes part of the generated test name, so it must be unique and hold only
// letters, digits or underscores.
struct Corruption {
  const char* name;
  std::function<void(SectionView&)> apply;
  bool seenByWriter;  // message lengths are only checked by the reader
};

// Stores a message's length field low byte first, so 1000 becomes E8 03 00 00. The offset is not
// wrapped at the end of the ring, so all four bytes must fit before it.
void setLength(SectionView& view, size_t ringOffset, uint32_t length) {
  for (size_t i = 0; i < 4; ++i) view.setByte(at::kData + ringOffset + i, static_cast<uint8_t>(length >> (8 * i)));
}

// Each entry starts from the same sound state: read offset 0, write offset 19, used 19, free 61,
// size 80, count 2. A write offset of 18 therefore contradicts 0 + 19, free 70 makes a sum of 89,
// and a count of 5 would need 20 bytes for the length fields alone.
const Corruption kCorruptions[] = {
    {"ReadOffsetPastTheEnd", [](SectionView& v) { v.setField(at::kReadOffset, kRingSize); }, true},
    {"ReadOffsetNegative", [](SectionView& v) { v.setField(at::kReadOffset, -1); }, true},
    {"WriteOffsetFarOut", [](SectionView& v) { v.setField(at::kWriteOffset, 1 << 20); }, true},
    {"WriteOffsetDisagreesWithUsed", [](SectionView& v) { v.setField(at::kWriteOffset, 18); }, true},
    {"UsedBeyondTheRing",
     [](SectionView& v) {
       // Both fields change together so that used + free is still 80; a check of the sum alone
       // would let 81 and -1 pass.
       v.setField(at::kUsed, kRingSize + 1);
       v.setField(at::kFree, -1);
     },
     true},
    {"UsedNegative",
     [](SectionView& v) {
       // Again the sum holds, -19 + 99 = 80, so the sign has to be noticed by itself.
       v.setField(at::kUsed, -19);
       v.setField(at::kFree, kRingSize + 19);
     },
     true},
    {"FreeDisagreesWithUsed", [](SectionView& v) { v.setField(at::kFree, 70); }, true},
    {"SizeFieldClaimsMore", [](SectionView& v) { v.setField(at::kSize, 1 << 24); }, true},
    {"SizeFieldClaimsLess", [](SectionView& v) { v.setField(at::kSize, 20); }, true},
    {"CountNegative", [](SectionView& v) { v.setField(at::kCount, -1); }, true},
    {"CountBeyondTheBytesInUse", [](SectionView& v) { v.setField(at::kCount, 5); }, true},
    {"CountZeroOverBytesInUse", [](SectionView& v) { v.setField(at::kCount, 0); }, true},
    {"LengthBeyondTheBytesInUse", [](SectionView& v) { setLength(v, 0, 1000); }, false},
    {"LengthHuge", [](SectionView& v) { setLength(v, 0, 0x7FFFFFFF); }, false},
    {"LengthNegative", [](SectionView& v) { setLength(v, 0, 0x80000000u); }, false},
    {"LengthZero", [](SectionView& v) { setLength(v, 0, 0); }, false},
    {"LastMessageShorterThanItsBytes",
     [](SectionView& v) {
       // The first message takes 4 + 5 = 9 bytes, which leaves 10 used bytes that belong to no
       // message.
       v.setField(at::kCount, 1);  // one message said to hold all 19 bytes, but its length says 5
     },
     false},
};

enum class Side { Writer, Reader };

struct BrokenRingCase {
  Corruption corruption;
  Side side;
};

class BrokenRingTest : public MailboxTest, public ::testing::WithParamInterface<BrokenRingCase> {};

// The damage is done only after two good writes, so whatever is reported comes from `apply` and
// not from the setup. The reading side goes through the owner, the writing side through a second
// mailbox object on the same section.
TEST_P(BrokenRingTest, IsEmptiedAndReportedNeverFollowed) {
  const auto& [corruption, side] = GetParam();
  kvx_LocalMailbox owner("Box", 16, 4);
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  kvx_LocalMailbox writer("Box", 16, 4);
  ASSERT_EQ(writer.open(), kvx_IPC::Success);
  ASSERT_EQ(writeText(writer, "first"), kvx_IPC::Success);
  ASSERT_EQ(writeText(writer, "second"), kvx_IPC::Success);
  SectionView view("Box");
  // Confirms the starting point of the table: (4 + 5) + (4 + 6) = 19 bytes.
  ASSERT_EQ(view.field(at::kUsed), 19);
  corruption.apply(view);

  // Constructed after the setup, because the text is later compared in full and the setup calls
  // would add their own lines to it.
  DebugOutputCapture capture;
  const bool reader = side == Side::Reader;
  const uint32_t raised = raisedCode([&] {
    if (reader)
      readText(owner);
    else
      writeText(writer, "third");
  });
  // A writer does not walk the stored messages, so a bad length stays unnoticed here. "third"
  // needs 9 bytes and 61 are free, so the write goes through, and the case ends with the ring
  // still broken.
  if (!reader && !corruption.seenByWriter) {
    EXPECT_EQ(raised, 0u);  // the writer appends behind the broken message
    return;
  }
  EXPECT_EQ(raised, codes::kRingFailure);
  EXPECT_EQ(capture.text(), reader ? "kvx_LocalMailbox::read\nkvx_LocalMailbox::read - message ring is broken, emptied.\n"
                                   : "kvx_LocalMailbox::write\nkvx_LocalMailbox::write - message ring is broken, emptied.\n");
  // The view was opened before the damage and maps the same section, so it shows the header as the
  // failing call left it.
  view.expectEmptyRing();
  // The event has to be reset along with the ring, or a reader would be woken for messages that
  // are gone. A wait of 0 only polls it.
  auto event = kvx::platform::Event::openExisting(u"KVX_Box_EVT");
  EXPECT_EQ(event.object.wait(0), WaitResult::Timeout);

  // The emptied ring works as a new one; the mutex was released.
  ASSERT_EQ(writeText(writer, "again"), kvx_IPC::Success);
  EXPECT_EQ(readText(owner), "again");
}

// Pairs every corruption with both sides, so 17 entries give 34 cases; an entry added to the table
// is picked up without further changes.
std::vector<BrokenRingCase> brokenRingCases() {
  std::vector<BrokenRingCase> cases;
  for (const Corruption& corruption : kCorruptions)
    for (Side side : {Side::Writer, Side::Reader}) cases.push_back({corruption, side});
  return cases;
}

// The suffix keeps the two cases of one corruption apart, as in LengthZero_Read and
// LengthZero_Write.
INSTANTIATE_TEST_SUITE_P(Corruptions, BrokenRingTest, ::testing::ValuesIn(brokenRingCases()),
                         [](const ::testing::TestParamInfo<BrokenRingCase>& info) {
                           return std::string(info.param.corruption.name) +
                                  (info.param.side == Side::Reader ? "_Read" : "_Write");
                         });

using RingCheckTest = MailboxTest;

// A section too small to hold even the header, made by someone else under
// the mailbox's name: a writer that opens it touches none of its bytes.
TEST_F(RingCheckTest, SectionSmallerThanAHeaderIsNeverWritten) {
  // 16 bytes end before the count field at offset 20 and the closed flag at 24, so a full header
  // cannot be read or reset here without leaving the section.
  auto section = kvx::platform::SharedSection::createOrOpen(u"KVX_Tiny", 16);
  auto event = kvx::platform::Event::createOrOpen(u"KVX_Tiny_EVT", kvx::platform::EventReset::Manual, true);
  auto mutex = kvx::platform::NamedMutex::createOrOpen(u"KVX_Tiny_MTX");
  ASSERT_FALSE(section.error || event.error || mutex.error);
  // A non-zero fill makes an attempt to empty the ring visible, since that would store zeros.
  std::memset(section.object.data(), 0x5A, 16);

  kvx_LocalMailbox writer("Tiny");
  // Opening succeeds despite the size; it is the first write that refuses the section.
  ASSERT_EQ(writer.open(), kvx_IPC::Success);
  EXPECT_EQ(raisedCode([&] { writeText(writer, "x"); }), codes::kRingFailure);
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(static_cast<uint8_t*>(section.object.data())[i], 0x5A);
  // The mutex is free again.
  EXPECT_EQ(mutex.object.wait(0), WaitResult::Signaled);
  // The successful wait above made this test the holder, so it has to let go again.
  EXPECT_EQ(mutex.object.release(), 0u);
}

// ---- A writer that died holding the mutex ---------------------------------

// Runs `body` in a child process that holds the mailbox's mutex and is
// killed before it can release it.
int dieHoldingTheMutex(const char* mailbox, const std::function<void(SectionView&)>& body) {
  // The lambda's return value is the child's exit code, and death by a signal comes back as 128
  // plus its number. Callers compare with 128 + SIGKILL, so a failed setup (1) or a survived kill
  // (2) cannot pass for the intended death. SIGKILL runs no destructors, hence nothing releases
  // the mutex on the way out.
  return kvx::test::runInChild([&] {
    auto mutex = kvx::platform::NamedMutex::openExisting(u"KVX_" + kvx::platform::CodePage::oem().decode(mailbox) + u"_MTX");
    if (mutex.error || !mutex.object.wait(kvx::platform::kInfinite).acquired()) return 1;
    SectionView view(mailbox);
    body(view);
    ::kill(::getpid(), SIGKILL);
    return 2;
  });
}

// Appends "third" to the ring of the test mailbox without committing it,
// as a writer does up to the moment it stores the bytes in use.
void writeUncommittedMessage(SectionView& view) {
  // The local `at` does not get in the way of `at::kData` below: a name before `::` is looked up
  // among namespaces and types only. With the usual two messages the record goes to bytes 19-27.
  // It is copied in one piece, so it must not reach the end of the ring.
  const int32_t at = view.field(at::kWriteOffset);
  setLength(view, static_cast<size_t>(at), 5);
  std::memcpy(view.bytes() + at::kData + at + 4, "third", 5);
  view.setField(at::kWriteOffset, at + 9);
  view.setField(at::kFree, view.field(at::kFree) - 9);
  // Write offset, free and count now include the new message (28, 52 and 3) while used still says
  // 19. That disagreement is what the next holder of the mutex finds.
  view.setField(at::kCount, view.field(at::kCount) + 1);
}

class AbandonedMutexTest : public MailboxTest {
protected:
  // A fatal failure here makes GoogleTest skip the test body, so each test can rely on two
  // committed messages, 19 bytes in use.
  void SetUp() override {
    ASSERT_EQ(owner_.create(), kvx_IPC::Success);
    ASSERT_EQ(writer_.open(), kvx_IPC::Success);
    ASSERT_EQ(writeText(writer_, "first"), kvx_IPC::Success);
    ASSERT_EQ(writeText(writer_, "second"), kvx_IPC::Success);
  }

  // Both mailboxes are members of the derived class, so they are destroyed before the base's
  // device instance.
  kvx_LocalMailbox owner_{"Box", 16, 4};
  kvx_LocalMailbox writer_{"Box", 16, 4};
};

// Used is the field that counts: 19 bytes hold exactly the two whole messages, so the count falls
// back from 3 to 2 and the extra record is dropped.
TEST_F(AbandonedMutexTest, HalfWrittenMessageVanishesTheOthersStay) {
  ASSERT_EQ(dieHoldingTheMutex("Box", writeUncommittedMessage), 128 + SIGKILL);
  DebugOutputCapture capture;
  EXPECT_EQ(readText(owner_), "first");
  EXPECT_TRUE(capture.contains("kvx_LocalMailbox::read - mutex abandoned by its owner.\n"));
  EXPECT_EQ(readText(owner_), "second");
  EXPECT_EQ(readText(owner_), "<status 6>");  // TimedOut: "third" was never committed
  ASSERT_EQ(writeText(writer_, "fourth"), kvx_IPC::Success);
  EXPECT_EQ(readText(owner_), "fourth");
}

// Here the writer is the first to take the abandoned mutex. Its message must go where the
// uncommitted one began, giving a count of 3 rather than 4.
TEST_F(AbandonedMutexTest, WriterSeesTheRecoveredRingToo) {
  ASSERT_EQ(dieHoldingTheMutex("Box", writeUncommittedMessage), 128 + SIGKILL);
  ASSERT_EQ(writeText(writer_, "fourth"), kvx_IPC::Success);
  EXPECT_EQ(owner_.getMsgCount(), 3);
  EXPECT_EQ(readText(owner_), "first");
  EXPECT_EQ(readText(owner_), "second");
  EXPECT_EQ(readText(owner_), "fourth");
}

TEST_F(AbandonedMutexTest, CommittedButUnsignalledMessageIsSignalled) {
  // Draining the ring first matters: with older messages left, the event would already be set and
  // the missing signal would not show.
  ASSERT_EQ(readText(owner_), "first");
  ASSERT_EQ(readText(owner_), "second");  // empty: the event is reset
  ASSERT_EQ(dieHoldingTheMutex("Box",
                               [](SectionView& view) {
                                 writeUncommittedMessage(view);
                                 view.setField(at::kUsed, 9);  // committed, but the event never set
                               }),
            128 + SIGKILL);
  EXPECT_EQ(owner_.getMsgCount(), 1);
  // This read has a timeout of 0, so it gets the message only if the event was set after the child
  // died.
  EXPECT_EQ(readText(owner_), "third");
}

// Three bytes in use cannot hold even a 4-byte length field, so no run of whole messages adds up
// to it. Unlike the half-written message, this costs the stored messages, and the call that finds
// it raises without writing its own.
TEST_F(AbandonedMutexTest, RingThatCannotBeRebuiltIsEmptied) {
  ASSERT_EQ(dieHoldingTheMutex("Box", [](SectionView& view) { view.setField(at::kUsed, 3); }), 128 + SIGKILL);
  DebugOutputCapture capture;
  EXPECT_EQ(raisedCode([&] { writeText(writer_, "third"); }), codes::kRingFailure);
  EXPECT_EQ(capture.text(),
            "kvx_LocalMailbox::write\n"
            "kvx_LocalMailbox::write - mutex abandoned by its owner.\n"
            "kvx_LocalMailbox::write - message ring is broken, emptied.\n");
  SectionView("Box").expectEmptyRing();
  ASSERT_EQ(writeText(writer_, "fourth"), kvx_IPC::Success);
  EXPECT_EQ(readText(owner_), "fourth");
}

// The same damage must not stop the owner from closing: close() succeeds instead of raising, and
// the mailbox is still marked closed, as the writer's refusal shows.
TEST_F(AbandonedMutexTest, OwnerClosesOverARingThatCannotBeRebuilt) {
  ASSERT_EQ(dieHoldingTheMutex("Box", [](SectionView& view) { view.setField(at::kUsed, 3); }), 128 + SIGKILL);
  EXPECT_EQ(owner_.close(), kvx_IPC::Success);
  EXPECT_EQ(writeText(writer_, "late"), kvx_IPC::Closed);
}

}  // namespace
}  // namespace kvx::ipc::test
