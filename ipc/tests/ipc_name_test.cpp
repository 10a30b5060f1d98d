// Names, limits, construction and destruction of mailbox objects.
#include <gtest/gtest.h>

#include <string>

#include "kvx/ipc/mailbox_codes.h"
#include "kvx/platform/debug_output.h"
#include "mailbox_test_support.h"

namespace kvx::ipc::test {
namespace {

namespace codes = kvx::status::mailbox;
using kvx::platform::DebugOutputCapture;

using MailboxNameTest = MailboxTest;

// The comparison covers the whole output, so a null name ends construction before the "3 variable
// constructor" line appears and without any destructor line. The name check therefore comes before
// everything else that prints.
TEST_F(MailboxNameTest, MissingNameIsRefusedWithItsLine) {
  DebugOutputCapture capture;
  EXPECT_EQ(raisedCode([] { kvx_LocalMailbox mailbox(nullptr); }), codes::kInvalidPointer);
  EXPECT_EQ(capture.text(), "kvx_IPC::kvx_IPC - invalid pointer - name.\n");
}

// For a refused name storedLength is 0, because the test's copy is never assigned when the
// constructor raises.
struct NameCase {
  size_t length;
  uint32_t raised;        // 0: accepted
  size_t storedLength;
};

class NameLengthTest : public MailboxTest, public ::testing::WithParamInterface<NameCase> {};

// Three ranges meet here: up to 126 characters are kept whole, 127 is accepted but cut to 126, and
// 128 or more is refused with kTooBig.
TEST_P(NameLengthTest, KeepsAtMost126Characters) {
  const NameCase& c = GetParam();
  const std::string name(c.length, 'n');
  DebugOutputCapture capture;
  // Declared outside the lambda because the mailbox, and with it the name it returns, is gone when
  // the lambda ends.
  std::string stored;
  uint32_t raised = raisedCode([&] {
    kvx_LocalMailbox mailbox(name.c_str());
    stored = mailbox.getName();
  });
  EXPECT_EQ(raised, c.raised);
  EXPECT_EQ(stored.size(), c.storedLength);
  // Accepted names are left out of this check, since their output holds constructor and destructor
  // lines instead.
  if (c.raised) {
    EXPECT_EQ(capture.text(), "kvx_IPC::kvx_IPC - name is too big.\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, NameLengthTest,
                         ::testing::Values(NameCase{0, 0, 0}, NameCase{1, 0, 1}, NameCase{126, 0, 126},
                                           NameCase{127, 0, 126}, NameCase{128, codes::kTooBig, 0},
                                           NameCase{1000, codes::kTooBig, 0}));

// The result must match that of a 128-character string: the search for a terminator ends with the
// field, and finding none there counts as too long.
TEST_F(MailboxNameTest, UnterminatedNameIsNotReadPastItsField) {
  char name[128];
  std::memset(name, 'x', sizeof name);  // no terminator anywhere
  EXPECT_EQ(raisedCode([&] { kvx_LocalMailbox mailbox(name); }), codes::kTooBig);
}

// Both names have 127 characters, the longest length that is accepted, so each is cut to the same
// 126 q's and the final "1" or "2" is lost.
TEST_F(MailboxNameTest, NamesThatDifferOnlyAfter126CharactersNameOneMailbox) {
  const std::string first = std::string(126, 'q') + "1";
  const std::string second = std::string(126, 'q') + "2";
  kvx_LocalMailbox owner(first.c_str());
  ASSERT_EQ(owner.create(), kvx_IPC::Success);
  kvx_LocalMailbox writer(second.c_str());
  ASSERT_EQ(writer.open(), kvx_IPC::Success);
  ASSERT_EQ(writeText(writer, "same box"), kvx_IPC::Success);
  EXPECT_EQ(readText(owner), "same box");
}

TEST_F(MailboxNameTest, KindAndLocality) {
  kvx_LocalMailbox mailbox("Box");
  EXPECT_STREQ(mailbox.getName(), "Box");
  EXPECT_EQ(mailbox.getType(), kvx_IPC::LocalMailbox);
  EXPECT_TRUE(mailbox.isLocal());
}

TEST_F(MailboxNameTest, DefaultLimits) {
  kvx_LocalMailbox mailbox("Box");
  EXPECT_EQ(mailbox.getMaxMsgSize(), 1024);
  EXPECT_EQ(mailbox.getMaxMsgs(), 5);
}

struct LimitCase {
  int32_t maxMsgSize;
  int32_t maxMsgs;
  const char* line;  // nullptr: accepted
};

class LimitTest : public MailboxTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(LimitTest, BothLimitsMustBeAtLeastOne) {
  const LimitCase& c = GetParam();
  DebugOutputCapture capture;
  // The two getter checks run just for accepted limits; a raise in the constructor skips them, and
  // raisedCode then returns the code instead of 0.
  uint32_t raised = raisedCode([&] {
    kvx_LocalMailbox mailbox("Box", c.maxMsgSize, c.maxMsgs);
    EXPECT_EQ(mailbox.getMaxMsgSize(), c.maxMsgSize);
    EXPECT_EQ(mailbox.getMaxMsgs(), c.maxMsgs);
  });
  if (!c.line) {
    EXPECT_EQ(raised, 0u);
    return;
  }
  // There is no "~kvx_LocalMailbox" line in the expected text, because C++ does not run the
  // destructor of an object whose own constructor threw.
  EXPECT_EQ(raised, codes::kInvalidLength);
  // The base part was built, so it is torn down on the way out.
  EXPECT_EQ(capture.text(), std::string("kvx_LocalMailbox 3 variable constructor\n") + c.line + "~kvx_IPC\n");
}

// The last case has both limits wrong and expects the size line alone, which fixes the order of
// the checks: message size first, then message count.
INSTANTIATE_TEST_SUITE_P(
    Limits, LimitTest,
    ::testing::Values(LimitCase{1, 1, nullptr}, LimitCase{1500, 1, nullptr},
                      LimitCase{0, 5, "kvx_LocalMailbox::kvx_LocalMailbox - invalid max message size.\n"},
                      LimitCase{-1, 5, "kvx_LocalMailbox::kvx_LocalMailbox - invalid max message size.\n"},
                      LimitCase{1024, 0, "kvx_LocalMailbox::kvx_LocalMailbox - invalid max messages.\n"},
                      LimitCase{1024, -3, "kvx_LocalMailbox::kvx_LocalMailbox - invalid max messages.\n"},
                      LimitCase{0, 0, "kvx_LocalMailbox::kvx_LocalMailbox - invalid max message size.\n"}));

// The destructor runs cleanup even though nothing was ever created or opened, so cleanup has to
// cope with an object that holds no platform objects.
TEST_F(MailboxNameTest, DestructionLinesOfAnUnconnectedObject) {
  DebugOutputCapture capture;
  { kvx_LocalMailbox mailbox("Box"); }
  EXPECT_EQ(capture.text(), "~kvx_LocalMailbox\ncleanup\n~kvx_IPC\n");
}

TEST_F(MailboxNameTest, LimitsTooLargeForTheRingAreRefusedAtCreate) {
  // 2^31 - 1 messages of 2^31 - 1 bytes cannot be described by the ring's
  // 32-bit size field; the product must not wrap into a small section.
  kvx_LocalMailbox mailbox("Huge", 0x7FFFFFFF, 0x7FFFFFFF);
  // The constructor accepts these limits, since it refuses just values below one. In 32 bits the
  // section size 28 + maxMsgs * (maxMsgSize + 4) would come out as 25 bytes.
  auto raised = raisedException([&] { mailbox.create(); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->code(), codes::kSectionCreateFailed);
  EXPECT_EQ(raised->parameter(), 87u);  // invalid parameter
  EXPECT_FALSE(raised->continuable());
  EXPECT_FALSE(SectionView("Huge").ok());
  // The failed create leaves the object not connected, so close is refused as it would be on a new
  // object.
  EXPECT_EQ(raisedCode([&] { mailbox.close(); }), codes::kInvalidState);
}

}  // namespace
}  // namespace kvx::ipc::test
