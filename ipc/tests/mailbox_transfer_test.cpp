// Writing and reading messages.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "kvx/ipc/mailbox_codes.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/event.h"
#include "kvx/platform/wait_result.h"
#include "mailbox_test_support.h"
#include "ready_pipe.h"

namespace kvx::ipc::test {
namespace {

namespace codes = kvx::status::mailbox;
using kvx::platform::DebugOutputCapture;
using kvx::platform::kInfinite;

using MailboxTransferTest = MailboxTest;

// Repeats a run of 26 successive characters, so pattern(10, 'K') is KLMNOPQRST. Unlike a single
// repeated character, this shows bytes that were shifted or swapped on their way through the ring.
std::string pattern(size_t length, char first) {
  std::string text(length, '\0');
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>(first + i % 26);
  return text;
}

TEST_F(MailboxTransferTest, MessagesArriveWholeAndInOrder) {
  kvx_LocalMailbox owner("Box");
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  kvx_LocalMailbox writer("Box");
  ASSERT_EQ(writer.open(), kvx_IPC::Success);
  // One byte, the full default length of 1024, and binary data. The explicit 3 is needed because a
  // string built from the bare literal would stop at its leading zero byte.
  const std::vector<std::string> sent = {"a", pattern(1024, 'A'), std::string("\0\x01\xFF", 3)};
  // All three are written before the first read, so the ring has to keep the boundaries between
  // messages of different lengths.
  for (const std::string& message : sent) ASSERT_EQ(writeText(writer, message), kvx_IPC::Success);
  EXPECT_EQ(owner.getMsgCount(), 3);
  for (const std::string& message : sent) EXPECT_EQ(readText(owner), message);
  EXPECT_EQ(owner.getMsgCount(), 0);
}

// With limits (1500, 1) the ring has room for one message of full length and its 4-byte length
// field, nothing more. Full is an ordinary status here, not a raised code, and the refused write
// leaves the stored message as it was.
TEST_F(MailboxTransferTest, FullUntilTheOwnerReads) {
  kvx_LocalMailbox owner("Reply", 1500, 1);
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  kvx_LocalMailbox writer("Reply", 1500, 1);
  ASSERT_EQ(writer.open(), kvx_IPC::Success);
  const std::string first = pattern(1500, 'a');
  EXPECT_EQ(writeText(writer, first), kvx_IPC::Success);  // 1504 of 1504 bytes
  // In a full ring both offsets are equal, just as in an empty one; it is the used and free fields
  // that tell the two apart.
  EXPECT_EQ(SectionView("Reply").field(at::kFree), 0);
  EXPECT_EQ(writeText(writer, "x"), kvx_IPC::Full);
  EXPECT_EQ(owner.getMsgCount(), 1);
  EXPECT_EQ(readText(owner, 1500), first);
  EXPECT_EQ(writeText(writer, "x"), kvx_IPC::Success);
  EXPECT_EQ(readText(owner, 1500), "x");
}

// Two separate limits meet here. A writer first compares the length with the product of its own
// constructor limits and raises when it is larger; only then does the free room in the owner's
// ring decide between Success and Full.
TEST_F(MailboxTransferTest, WriterChecksItsOwnLimitsAndTheRingItsRoom) {
  kvx_LocalMailbox owner("Reply", 1500, 1);
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  kvx_LocalMailbox defaults("Reply");  // 1024 x 5 allows up to 5120 bytes
  ASSERT_EQ(defaults.open(), kvx_IPC::Success);
  // 2000 is within the writer's 5120 but needs 2004 of the ring's 1504 bytes. The answer is Full
  // although reading would never make enough room.
  EXPECT_EQ(writeText(defaults, pattern(2000, 'a')), kvx_IPC::Full);
  EXPECT_EQ(raisedCode([&] { writeText(defaults, pattern(5121, 'a')); }), codes::kTooBig);

  kvx_LocalMailbox small("Reply", 10, 2);
  ASSERT_EQ(small.open(), kvx_IPC::Success);
  // The product counts, not the single message length: 20 is allowed under limits (10, 2), and 21
  // is not, however empty the ring is.
  EXPECT_EQ(writeText(small, pattern(20, 'a')), kvx_IPC::Success);
  EXPECT_EQ(raisedCode([&] { writeText(small, pattern(21, 'a')); }), codes::kTooBig);
  EXPECT_EQ(readText(owner), pattern(20, 'a'));
}

// Limits (10, 2) give a 28-byte ring. A filler message moves both offsets
// to `start`, then a 10-byte message is written there and must come back
// intact wherever the end of the ring cuts it: inside the length field
// (1/3, 2/2, 3/1 bytes), just after it, or inside the body.
class WrapTest : public MailboxTest, public ::testing::WithParamInterface<int32_t> {};

// Moves the offsets with messages that are read back at once, so the ring is empty and only its
// position differs when the tested message is written. The owner writes to its own mailbox here,
// so no second object is needed.
TEST_P(WrapTest, MessageAcrossTheEndOfTheRing) {
  const int32_t start = GetParam();
  kvx_LocalMailbox owner("Wrap", 10, 2);
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  SectionView view("Wrap");
  ASSERT_EQ(view.field(at::kSize), 28);

  // A record holds at most 24 bytes, so later offsets take two fillers.
  const std::vector<int32_t> fillers = start <= 24 ? std::vector<int32_t>{start - 4} : std::vector<int32_t>{10, start - 18};
  // A filler of n bytes moves the offsets by n + 4. Start 20 takes one filler of 16; start 27
  // takes 10 and then 9, that is 14 + 13 = 27.
  for (int32_t filler : fillers) {
    ASSERT_EQ(writeText(owner, pattern(static_cast<size_t>(filler), 'f')), kvx_IPC::Success);
    ASSERT_EQ(readText(owner), pattern(static_cast<size_t>(filler), 'f'));
  }
  // If the fillers missed the intended offset, the message would be cut elsewhere and the case
  // would prove nothing, hence the fatal check.
  ASSERT_EQ(view.field(at::kWriteOffset), start);

  const std::string message = pattern(10, 'K');
  ASSERT_EQ(writeText(owner, message), kvx_IPC::Success);
  // The record takes 4 + 10 = 14 bytes, so from start 27 the offset comes round to 41 - 28 = 13.
  EXPECT_EQ(view.field(at::kWriteOffset), (start + 14) % 28);
  // The length field as it lies in the ring, byte by byte across the end.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(view.byte(at::kData + (start + i) % 28), i == 0 ? 10 : 0) << "byte " << i;
  EXPECT_EQ(readText(owner), message);
  EXPECT_EQ(view.field(at::kReadOffset), (start + 14) % 28);
}

// At 20 and 23 the body is cut, after four bytes and after one. At 24 the length field ends
// exactly with the ring, and 25, 26 and 27 split it 3/1, 2/2 and 1/3.
INSTANTIATE_TEST_SUITE_P(Starts, WrapTest, ::testing::Values(20, 23, 24, 25, 26, 27));

// Ten bytes do not fit into nine, and the message is dropped rather than kept for a second try
// with a larger buffer.
TEST_F(MailboxTransferTest, ShortBufferDiscardsTheMessageAndResetsTheEvent) {
  kvx_LocalMailbox owner("Box");
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  ASSERT_EQ(writeText(owner, "0123456789"), kvx_IPC::Success);
  char buffer[9];
  int32_t bytesRead = -1;
  DebugOutputCapture capture;
  EXPECT_EQ(raisedCode([&] { owner.read(buffer, sizeof buffer, &bytesRead, 0); }), codes::kBufferTooSmall);
  EXPECT_TRUE(capture.contains("kvx_LocalMailbox::read - buffer is too small.\n"));
  // The caller's length is left untouched on this failure, so it must not be used after the raise.
  EXPECT_EQ(bytesRead, -1);
  EXPECT_EQ(owner.getMsgCount(), 0);
  // Nothing left and the event says so: the next read times out rather
  // than finding the event signalled over an empty ring.
  EXPECT_EQ(owner.read(buffer, sizeof buffer, &bytesRead, 0), kvx_IPC::TimedOut);
  // Repeated with a real wait, since a timeout of 0 never gets to sleep on the event.
  EXPECT_EQ(owner.read(buffer, sizeof buffer, &bytesRead, 20), kvx_IPC::TimedOut);
}

TEST_F(MailboxTransferTest, ShortBufferDiscardsOnlyTheNextMessage) {
  kvx_LocalMailbox owner("Box");
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  ASSERT_EQ(writeText(owner, "too long"), kvx_IPC::Success);
  ASSERT_EQ(writeText(owner, "fits"), kvx_IPC::Success);
  // Exactly the size of "fits": read() adds no terminating zero, so a buffer as long as the
  // message is enough.
  char buffer[4];
  int32_t bytesRead = 0;
  EXPECT_EQ(raisedCode([&] { owner.read(buffer, sizeof buffer, &bytesRead, 0); }), codes::kBufferTooSmall);
  EXPECT_EQ(readText(owner, 4), "fits");
}

TEST_F(MailboxTransferTest, ReadWithTimeoutZeroOnAnEmptyMailboxTimesOut) {
  kvx_LocalMailbox owner("Box");
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  char buffer[8];
  int32_t bytesRead = 0;
  DebugOutputCapture capture;
  EXPECT_EQ(owner.read(buffer, sizeof buffer, &bytesRead, 0), kvx_IPC::TimedOut);
  // The whole text is compared, so a timeout may log these two lines and nothing else.
  EXPECT_EQ(capture.text(), "kvx_LocalMailbox::read\nkvx_LocalMailbox::read - timed out.\n");
}

TEST_F(MailboxTransferTest, ReadWaitsAtLeastItsTimeout) {
  kvx_LocalMailbox owner("Box");
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  char buffer[8];
  int32_t bytesRead = 0;
  const uint32_t before = kvx::platform::tickCount();
  EXPECT_EQ(owner.read(buffer, sizeof buffer, &bytesRead, 100), kvx_IPC::TimedOut);
  // Only the lower bound is checked, as a busy machine may wake the reader late. The unsigned
  // subtraction stays right even if the tick counter wraps between the two calls.
  EXPECT_GE(kvx::platform::tickCount() - before, 100u);
}

// Writers signal after letting go of the mutex, so the reader may take a
// message before its signal arrives and then find the event signalled over
// an empty ring: that is no failure, the reader waits on.
TEST_F(MailboxTransferTest, SignalOverAnEmptyRingIsWaitedOut) {
  kvx_LocalMailbox owner("Box");
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  auto event = kvx::platform::Event::openExisting(u"KVX_Box_EVT");
  ASSERT_EQ(event.error, 0u);
  // Sets the event through a second handle with no message behind it, which is the state a late
  // signal leaves.
  ASSERT_EQ(event.object.set(), 0u);
  char buffer[8];
  int32_t bytesRead = 0;
  const uint32_t before = kvx::platform::tickCount();
  EXPECT_EQ(owner.read(buffer, sizeof buffer, &bytesRead, 100), kvx_IPC::TimedOut);
  // The early wake-up must not cut the wait short: the read goes back to sleep for the rest of its
  // 100 ms.
  EXPECT_GE(kvx::platform::tickCount() - before, 100u);
  // The read has to reset the stray signal; if it stayed set, each further wait would return at
  // once over the empty ring.
  EXPECT_EQ(event.object.wait(0), kvx::platform::WaitResult::Timeout);

  // A stray signal followed by a real message must not cost the message.
  ASSERT_EQ(event.object.set(), 0u);
  ASSERT_EQ(writeText(owner, "late"), kvx_IPC::Success);
  EXPECT_EQ(readText(owner), "late");
}

// The owner creates the mailbox before the child is started, so the child's open() finds it. The
// child reports through its exit code, with a different number for each step that can fail.
TEST_F(MailboxTransferTest, ReadSleepsUntilAnotherProcessWrites) {
  kvx_LocalMailbox owner("Box");
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  kvx::test::ReadyPipe reading;
  pid_t child = kvx::test::spawnChild([&] {
    kvx_LocalMailbox writer("Box");
    if (writer.open() != kvx_IPC::Success) return 1;
    if (!reading.wait()) return 2;
    // The pipe only says that the owner is about to read, so the pause makes it likely, not
    // certain, that it is asleep by then. The result is the same either way, because a message
    // written early is found by the read.
    kvx::platform::sleepMilliseconds(50);  // let the owner fall asleep
    return writeText(writer, "wake up") == kvx_IPC::Success ? 0 : 3;
  });
  reading.signal();
  EXPECT_EQ(readText(owner, 64, kInfinite), "wake up");
  EXPECT_EQ(kvx::test::waitChild(child), 0);
}

// The writer opened the mailbox before it was closed, so the refusal has to come from the state
// shared in the section, not from a failing open().
TEST_F(MailboxTransferTest, WritesAfterTheOwnersCloseAreClosed) {
  kvx_LocalMailbox owner("Box");
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  kvx_LocalMailbox writer("Box");
  ASSERT_EQ(writer.open(), kvx_IPC::Success);
  ASSERT_EQ(owner.close(), kvx_IPC::Success);
  EXPECT_EQ(writeText(writer, "anyone?"), kvx_IPC::Closed);
  // Closed changes nothing in the ring.
  EXPECT_EQ(SectionView("Box").field(at::kCount), 0);
}

// A bad call together with both signs of its refusal: the raised code and the line in the debug
// output. The line is needed as well because several cases share a code, such as the two pointers
// of read().
struct ArgumentCase {
  const char* name;
  std::function<void(kvx_LocalMailbox&)> call;
  uint32_t code;
  const char* line;
};

class ArgumentTest : public MailboxTest, public ::testing::WithParamInterface<ArgumentCase> {};

// Arguments are checked before the state, so the unconnected object shows
// the argument's refusal.
TEST_P(ArgumentTest, RefusedWithItsLine) {
  const ArgumentCase& c = GetParam();
  // Each turn builds a new mailbox, first without create() and then with it, and expects the same
  // refusal from both.
  for (bool connected : {false, true}) {
    kvx_LocalMailbox owner("Box", 10, 2);
    if (connected) {
      ASSERT_EQ(owner.create(), kvx_IPC::Success);
    }
    DebugOutputCapture capture;
    EXPECT_EQ(raisedCode([&] { c.call(owner); }), c.code);
    EXPECT_TRUE(capture.contains(c.line)) << capture.text();
  }
}

// At file scope, so the lambdas in the table can use it without capturing anything. Its 32 bytes
// also cover the longest length passed below, 21.
char gBuffer[32];
int32_t gBytesRead;

// Each case spoils one argument and keeps the others valid, so the expected code can only come
// from that one. WriteTooBig passes 21 because limits (10, 2) allow 20 bytes.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ArgumentTest,
    ::testing::Values(
        ArgumentCase{"ReadNoBuffer", [](kvx_LocalMailbox& m) { m.read(nullptr, 8, &gBytesRead, 0); },
                     codes::kInvalidPointer, "kvx_LocalMailbox::read - invalid pointer - data.\n"},
        ArgumentCase{"ReadZeroLength", [](kvx_LocalMailbox& m) { m.read(gBuffer, 0, &gBytesRead, 0); },
                     codes::kInvalidLength, "kvx_LocalMailbox::read - invalid data length.\n"},
        ArgumentCase{"ReadNegativeLength", [](kvx_LocalMailbox& m) { m.read(gBuffer, -8, &gBytesRead, 0); },
                     codes::kInvalidLength, "kvx_LocalMailbox::read - invalid data length.\n"},
        ArgumentCase{"ReadNoBytesRead", [](kvx_LocalMailbox& m) { m.read(gBuffer, 8, nullptr, 0); },
                     codes::kInvalidPointer, "kvx_LocalMailbox::read - invalid pointer - data read.\n"},
        ArgumentCase{"WriteNoData", [](kvx_LocalMailbox& m) { m.write(nullptr, 1); }, codes::kInvalidPointer,
                     "kvx_LocalMailbox::write - invalid pointer - data.\n"},
        ArgumentCase{"WriteZeroLength", [](kvx_LocalMailbox& m) { m.write(gBuffer, 0); }, codes::kInvalidLength,
                     "kvx_LocalMailbox::write - invalid data length.\n"},
        ArgumentCase{"WriteTooBig", [](kvx_LocalMailbox& m) { m.write(gBuffer, 21); }, codes::kTooBig,
                     "kvx_LocalMailbox::write - message is too big.\n"}),
    [](const ::testing::TestParamInfo<ArgumentCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kvx::ipc::test
