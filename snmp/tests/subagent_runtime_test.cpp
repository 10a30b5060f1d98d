// The sub-agent runtime against a fake master on the mailboxes: connecting,
// registering, serving requests and closing, in both byte orders and with
// contexts.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "kvx/platform/clock.h"
#include "kvx/platform/debug_output.h"
#include "recorded_events.h"
#include "subagent_support.h"

namespace {

using namespace kvx::test;
using Message = FakeAgentxMaster::Message;

// The two subtrees startAgent registers. Arc 2 between them belongs to nobody, so a Get on
// 79931.2.1.0 finds no registration, while a GetNext from 79931.2 has to cross the gap and answer
// 79931.3.1.0.
constexpr const char16_t* kA = u"1.3.6.1.4.1.79931.1";
constexpr const char16_t* kB = u"1.3.6.1.4.1.79931.3";

static_assert(!std::is_copy_constructible_v<kvx_SnmpSubAgent> && !std::is_copy_assignable_v<kvx_SnmpSubAgent>,
              "a session owns a thread and mailboxes: copying it bytewise would free them twice");

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa". An empty `part` would match at each position, giving the text's length plus one.
size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A connected sub-agent with access A (cells 1.0 = 10, 2.0 = 20) and access
// B (cell 1.0 = 30), named `name`.
std::unique_ptr<TestSubAgent> startAgent(const char16_t* name, CallLog* log, int timeout = 5000,
                                         int32_t byteOrder = 0) {
  auto agent = std::make_unique<TestSubAgent>(timeout);
  // Must come before Initialize, which already sends the Open and the Registers; set later, those
  // would go out in the default order and NetworkByteOrderEverywhere would fail on them.
  agent->session().setByteOrder(byteOrder);
  // The order of the two addAccess calls is visible outside: kA becomes access 0 and its Register
  // is sent first. The objects keep `log` as a plain pointer, so callers declare the CallLog
  // before the agent and it is destroyed after it.
  agent->addAccess(std::make_unique<ScalarAccess>(kA, std::vector<std::pair<const char16_t*, int>>{{u"1.0", 10}, {u"2.0", 20}}, log));
  agent->addAccess(std::make_unique<ScalarAccess>(kB, std::vector<std::pair<const char16_t*, int>>{{u"1.0", 30}}, log));
  agent->Initialize(u"setup", name, u"a test sub-agent", 10);
  return agent;
}

// Undoes the cast in setPdu: values travel as unsigned 32-bit numbers, so 0xFFFFFFFF reads back as
// -1.
int32_t intOf(const ax::VarBind& binding) { return static_cast<int32_t>(binding.number); }

TEST(SubAgentRuntime, InitializeWaitsForTheMasterWithoutSpinning) {
  kvx::platform::DebugOutputCapture capture;
  // Empty at first, so the sub-agent finds no master to connect to. Declaring it before the agent
  // also means it is destroyed after it, and is still there when the agent closes its session.
  std::optional<FakeAgentxMaster> master;
  TestSubAgent agent(5000);
  agent.addAccess(std::make_unique<ScalarAccess>(kA, std::vector<std::pair<const char16_t*, int>>{{u"1.0", 1}}, nullptr));
  // Atomic because the application thread writes it while this thread reads it.
  std::atomic<bool> done{false};
  std::thread application([&] {
    agent.Initialize(u"", u"patient", u"", 10);
    done = true;
  });
  // Waits up to 1000 times 10 ms for the first attempt, so that the 500 ms measured next start
  // when the connect loop is running and not when the thread was created. The newline in the
  // search text keeps longer messages with the same beginning out of the count.
  for (int i = 0; i < 1000 && occurrences(capture.text(), "kvx_LocalMailbox::open\n") < 1; ++i)
    kvx::platform::sleepMilliseconds(10);
  kvx::platform::sleepMilliseconds(500);
  const size_t attempts = occurrences(capture.text(), "kvx_LocalMailbox::open\n");
  EXPECT_FALSE(done);
  EXPECT_GE(attempts, 1u);
  // A pause of 100 ms between attempts makes about 6 in that time; without
  // one it makes thousands.
  EXPECT_LE(attempts, 12u);
  // The master appears about half a second after the first attempt, well within the 10 seconds
  // given to Initialize, so the waiting call must now succeed by itself.
  master.emplace();
  // Joining first makes the reads of `agent` below safe from a race with Initialize, and
  // guarantees that `done` has its final value.
  application.join();
  EXPECT_TRUE(done);
  EXPECT_TRUE(master->waitForType(ax::kRegister).has_value());
  EXPECT_TRUE(agent.session().isConnected());
}

TEST(SubAgentRuntime, OverlongNameOrDescriptionRaisesBeforeAnyMailbox) {
  kvx::platform::DebugOutputCapture capture;
  TestSubAgent agent(5000);
  // An access object without cells is enough here: it keeps the error for an empty list, tested
  // separately below, from being the one that is raised.
  agent.addAccess(std::make_unique<ScalarAccess>(kA, std::vector<std::pair<const char16_t*, int>>{}, nullptr));
  // The name has 21 characters, one more than the twenty-character name that the announcing test
  // connects with.
  EXPECT_EQ(raisedCode([&] { agent.Initialize(u"", u"123456789012345678901", u"", 1); }), 0xC1920000u);
  EXPECT_EQ(raisedCode([&] { agent.Initialize(u"", u"ok", std::u16string(81, u'd').c_str(), 1); }), 0xC1920000u);
  // The capture spans both calls, so the absence of mailbox output of any kind shows that the
  // lengths are checked before a mailbox is touched.
  EXPECT_FALSE(capture.contains("kvx_LocalMailbox"));
}

TEST(SubAgentRuntime, NoAccessObjectsRaisesContinuably) {
  TestSubAgent agent(5000);
  bool continuable = false;
  EXPECT_EQ(raisedCode([&] { agent.Initialize(u"", u"empty", u"", 1); }, &continuable), 0xC1480000u);
  EXPECT_TRUE(continuable);
}

TEST(SubAgentRuntime, AnnouncesOpensRegistersAndClosesWithTimeoutsInSeconds) {
  FakeAgentxMaster master;
  CallLog log;
  // The recorder keeps one list for the whole process, so events of tests that ran earlier would
  // otherwise satisfy the checks at the end of this one.
  kvx::test::clearLoggedEvents();
  auto agent = startAgent(u"twenty-char-agent-01", &log, 500);
  // The downcast holds because startAgent adds nothing but ScalarAccess objects. Initialize hands
  // its first argument to Setup, which stores it here.
  EXPECT_EQ(static_cast<ScalarAccess*>(agent->getAccess(0))->setupText, u"setup");

  // A snapshot: what arrives later needs another call, as after the reset below. Initialize has
  // returned, so the announcement, the Open and both Registers have been exchanged.
  std::vector<Message> received = master.received();
  ASSERT_GE(received.size(), 4u);
  // The first message is no PDU but the bare mailbox name, 20 bytes for 20 characters, so no
  // terminator is sent with it.
  EXPECT_EQ(received[0].length, 20u);
  EXPECT_FALSE(received[0].pdu.has_value());
  EXPECT_EQ(received[0].name, "twenty-char-agent-01");
  ASSERT_TRUE(received[1].pdu && received[1].pdu->type == ax::kOpen);
  // The session timeout of 500 ms must arrive as 1 second; plain integer division by 1000 would
  // give 0.
  EXPECT_EQ(received[1].pdu->timeout, 1);
  EXPECT_EQ(received[1].pdu->packetId, 0u);
  EXPECT_EQ(received[1].pdu->description, "a test sub-agent");
  EXPECT_TRUE(received[1].pdu->id.ids.empty());
  ASSERT_TRUE(received[2].pdu && received[2].pdu->type == ax::kRegister);
  // Zero means, in AgentX, that the region has no timeout of its own and the one from the Open
  // applies.
  EXPECT_EQ(received[2].pdu->timeout, 0);
  // 42 is the id the fake master hands out. The request builders rangesPdu and setPdu use the same
  // number, so their requests fit the session.
  EXPECT_EQ(received[2].pdu->sessionId, 42u);
  EXPECT_EQ(received[2].pdu->priority, 128);
  EXPECT_EQ(dotted(received[2].pdu->subtree), kA);
  ASSERT_TRUE(received[3].pdu && received[3].pdu->type == ax::kRegister);
  EXPECT_EQ(dotted(received[3].pdu->subtree), kB);
  EXPECT_EQ(received[3].pdu->packetId, received[2].pdu->packetId + 1);
  EXPECT_EQ(agent->session().getSessionId(), 42u);

  // Runs the destructor, which unregisters both subtrees and then sends the Close.
  agent.reset();
  // The master reads on its own thread, so the list is complete only once the Close has been seen.
  // As the Close is the last message sent, received.back() below is sure to be it.
  ASSERT_TRUE(master.waitForType(ax::kClose));
  received = master.received();
  std::vector<uint8_t> tail;
  for (const Message& message : received)
    if (message.pdu) tail.push_back(message.pdu->type);
  EXPECT_EQ(tail, (std::vector<uint8_t>{ax::kOpen, ax::kRegister, ax::kRegister, ax::kUnregister, ax::kUnregister,
                                        ax::kClose}));
  EXPECT_EQ(received.back().pdu->reason, ax::kReasonShutdown);

  std::vector<uint32_t> codes;
  // The mask drops the top four bits and the low sixteen: 0x41480002 and 0x01480001 both reduce to
  // 0x01480000 and are kept, whatever their severity and number.
  for (const LoggedEvent& event : takeLoggedEvents())
    if ((event.code & 0x0FFF0000) == 0x01480000 && event.code != 0x4148000F) codes.push_back(event.code);
  // Tests presence only, not order or count. The order on shutdown is checked by
  // DestructionReportsRefusedUnregistersThenTheRelease.
  auto has = [&](uint32_t code) { return std::find(codes.begin(), codes.end(), code) != codes.end(); };
  for (uint32_t code : {0x41480002u, 0x41480000u, 0x01480000u, 0x01480001u, 0x41480003u, 0x01480002u})
    EXPECT_TRUE(has(code)) << std::hex << code;
}

// An access object that is not a CSubAgentAccess: it records what it is
// asked and answers every get with its instance as text.
class RecordingAccess : public kvx_SnmpAccess {
public:
  RecordingAccess(const char16_t* oid, CallLog& log) : kvx_SnmpAccess(kvx_SnmpOID(oid)), log_(log) {}
  kvx_SnmpStatus get(kvx_SnmpMsg&, kvx_SnmpVarBind& binding, kvx_SnmpOID& instance, int) override {
    log_.add("get " + narrow(adopt(instance.toString())));
    binding.bindInt32(7);
    binding.setValid();
    return kvx_SnmpNoError;
  }

private:
  CallLog& log_;
};

TEST(SubAgentRuntime, TableRegistrationAddsOneEntryPerFurtherColumn) {
  FakeAgentxMaster master;
  CallLog log;
  // Uses the session without a CSubAgent around it, so the test itself must go through the steps
  // in order: identity, connect, register, unregister, close.
  kvx_SnmpSubAgent session(5000);
  ASSERT_TRUE(session.setIdentity(u"columns", u""));
  ASSERT_EQ(session.connect(10), 0);
  // The twelfth sub-identifier (the column) is 2.
  RecordingAccess access(u"1.3.6.1.4.1.79931.7.2.1.1.2", log);
  // The offset counts from 1 and includes the OID's leading 1: 79931 is sub-identifier 7, and the
  // final 2 is number 12.
  access.setColumnOffset(12);
  access.setLastColumn(4);
  ASSERT_EQ(session.registerAccess(access), 0);
  // Columns 2, 3 and 4 make 4 - 2 + 1 = 3 entries for the one access object.
  EXPECT_EQ(session.registrationCount(), 3);
  std::optional<Message> reg = master.waitForType(ax::kRegister);
  ASSERT_TRUE(reg);
  // The Register describes the columns as a range: sub-identifier 12 runs from the 2 in the
  // subtree up to the bound 4.
  EXPECT_EQ(reg->pdu->rangeSubId, 12);
  EXPECT_EQ(reg->pdu->upperBound, 4u);

  // Column 4 routes to the access object, with the instance from the
  // column on.
  std::optional<ax::Pdu> answer =
      master.request("columns", rangesPdu(ax::kGet, {{u"1.3.6.1.4.1.79931.7.2.1.1.4.9"}}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error, 0);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"get 4.9"}));
  // Column 5 lies one past the last column, so it is answered like an OID that nobody registered
  // and the access object is not called.
  answer = master.request("columns", rangesPdu(ax::kGet, {{u"1.3.6.1.4.1.79931.7.2.1.1.5.9"}}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error, 2);

  // `access` is declared after `session` and is destroyed first, so the session must let go of it
  // before the test ends. One call removes all three entries.
  ASSERT_EQ(session.unregisterAccess(access), 0);
  EXPECT_EQ(session.registrationCount(), 0);
  std::optional<Message> unreg = master.waitForType(ax::kUnregister);
  ASSERT_TRUE(unreg);
  EXPECT_EQ(unreg->pdu->rangeSubId, 12);
  session.close();
}

TEST(SubAgentRuntime, GetAnswersValuesExceptionsAndNoSuchName) {
  FakeAgentxMaster master;
  CallLog log;
  auto agent = startAgent(u"getter", &log);

  // An OID outside both subtrees fails the whole request, and the index, counted from 1, names the
  // offending range. A missing instance inside a subtree is milder, as the next request shows.
  std::optional<ax::Pdu> answer = master.request("getter", rangesPdu(ax::kGet, {{u"1.3.6.1.4.1.79931.2.1.0"}}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error, 2);
  EXPECT_EQ(answer->index, 1);

  // A missing instance answers its own binding and the request goes on.
  answer = master.request("getter", rangesPdu(ax::kGet, {{u"1.3.6.1.4.1.79931.1.1.5"}, {u"1.3.6.1.4.1.79931.1.2.0"},
                                                          {u"1.3.6.1.4.1.79931.3.1.0"}}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error, 0);
  ASSERT_EQ(answer->varbinds.size(), 3u);
  // The exception sits in the binding's type while the response's error stays 0, and the binding
  // keeps the name that was asked for.
  EXPECT_EQ(answer->varbinds[0].type, ax::kNoSuchInstance);
  EXPECT_EQ(dotted(answer->varbinds[0].name), u"1.3.6.1.4.1.79931.1.1.5");
  EXPECT_EQ(answer->varbinds[1].type, ax::kInteger);
  EXPECT_EQ(intOf(answer->varbinds[1]), 20);
  EXPECT_EQ(intOf(answer->varbinds[2]), 30);
  EXPECT_EQ(answer->sessionId, 42u);
}

TEST(SubAgentRuntime, GetNextWalksAcrossRegistrationsAndStopsAtTheRangeEnd) {
  FakeAgentxMaster master;
  CallLog log;
  auto agent = startAgent(u"walker", &log);
  // Each row is one range and its expected answer. The start is skipped unless include is set, and
  // the end is never returned: from 1.1.0, an end of 1.2.0 leaves nothing, while 1.2.1 still
  // admits 1.2.0. When nothing is found the answer repeats the start as its name.
  struct Case {
    Range range;
    uint16_t type;
    const char16_t* name;
    int32_t value;
  } cases[] = {
      {{u"1.3.6.1.4.1.79931"}, ax::kInteger, u"1.3.6.1.4.1.79931.1.1.0", 10},
      {{u"1.3.6.1.4.1.79931.1.1.0"}, ax::kInteger, u"1.3.6.1.4.1.79931.1.2.0", 20},
      {{u"1.3.6.1.4.1.79931.1.1.0", true}, ax::kInteger, u"1.3.6.1.4.1.79931.1.1.0", 10},
      {{u"1.3.6.1.4.1.79931.1.2.0"}, ax::kInteger, u"1.3.6.1.4.1.79931.3.1.0", 30},
      {{u"1.3.6.1.4.1.79931.2"}, ax::kInteger, u"1.3.6.1.4.1.79931.3.1.0", 30},
      {{u"1.3.6.1.4.1.79931.3.1.0"}, ax::kEndOfMibView, u"1.3.6.1.4.1.79931.3.1.0", 0},
      {{u"1.3.6.1.4.1.79931.1.2.0", false, kB}, ax::kEndOfMibView, u"1.3.6.1.4.1.79931.1.2.0", 0},
      {{u"1.3.6.1.4.1.79931.1.1.0", false, u"1.3.6.1.4.1.79931.1.2.0"}, ax::kEndOfMibView,
       u"1.3.6.1.4.1.79931.1.1.0", 0},
      {{u"1.3.6.1.4.1.79931.1.1.0", false, u"1.3.6.1.4.1.79931.1.2.1"}, ax::kInteger, u"1.3.6.1.4.1.79931.1.2.0",
       20},
  };
  // One request per row, so a failure concerns a single range; the trace names its start.
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.range.start));
    std::optional<ax::Pdu> answer = master.request("walker", rangesPdu(ax::kGetNext, {c.range}));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error, 0);
    ASSERT_EQ(answer->varbinds.size(), 1u);
    EXPECT_EQ(answer->varbinds[0].type, c.type);
    EXPECT_EQ(dotted(answer->varbinds[0].name), c.name);
    // The rows that end in kEndOfMibView carry no value; their 0 only fills the field.
    if (c.type == ax::kInteger) {
      EXPECT_EQ(intOf(answer->varbinds[0]), c.value);
    }
  }
}

TEST(SubAgentRuntime, AnIncludedStartDoesNotAnswerTheOtherRangesOfTheRequest) {
  FakeAgentxMaster master;
  CallLog log;
  auto agent = startAgent(u"mixed", &log);
  // Both ranges start at the same OID and differ only in the include flag. If the flag leaked from
  // the first to the second, both would answer 1.1.0 instead of 1.1.0 and 1.2.0.
  std::optional<ax::Pdu> answer = master.request(
      "mixed", rangesPdu(ax::kGetNext, {{u"1.3.6.1.4.1.79931.1.1.0", true}, {u"1.3.6.1.4.1.79931.1.1.0", false}}));
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->varbinds.size(), 2u);
  EXPECT_EQ(dotted(answer->varbinds[0].name), u"1.3.6.1.4.1.79931.1.1.0");
  EXPECT_EQ(dotted(answer->varbinds[1].name), u"1.3.6.1.4.1.79931.1.2.0");
  EXPECT_EQ(intOf(answer->varbinds[1]), 20);
}

TEST(SubAgentRuntime, GetBulkRepeatsGetNextForTheRepeaters) {
  FakeAgentxMaster master;
  CallLog log;
  auto agent = startAgent(u"bulky", &log);
  ax::Pdu bulk = rangesPdu(ax::kGetBulk, {{u"1.3.6.1.4.1.79931.1.1.0"}, {kA}});
  // The first range gets a single GetNext, giving 1.2.0. The second is repeated from kA and yields
  // 1.1.0, 1.2.0, 3.1.0 and the end, so it stops after 4 of the 5 allowed repetitions.
  bulk.nonRepeaters = 1;
  bulk.maxRepetitions = 5;
  std::optional<ax::Pdu> answer = master.request("bulky", bulk);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error, 0);
  std::vector<std::u16string> names;
  for (const ax::VarBind& binding : answer->varbinds)
    names.push_back(binding.type == ax::kEndOfMibView ? u"end" : dotted(binding.name));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"1.3.6.1.4.1.79931.1.2.0", u"1.3.6.1.4.1.79931.1.1.0",
                                                u"1.3.6.1.4.1.79931.1.2.0", u"1.3.6.1.4.1.79931.3.1.0", u"end"}));
}

TEST(SubAgentRuntime, SetTransactionCallsQuerySetAndCleanupOnTheSameBindings) {
  FakeAgentxMaster master;
  CallLog log;
  auto agent = startAgent(u"setter", &log);
  std::optional<ax::Pdu> answer = master.request(
      "setter", setPdu(ax::kTestSet, 7, {{u"1.3.6.1.4.1.79931.1.1.0", 5}, {u"1.3.6.1.4.1.79931.3.1.0", 6}}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error, 0);
  EXPECT_EQ(answer->transactionId, 7u);
  // The two lines look alike because the log holds only the instance below each subtree: one comes
  // from kA's object, the other from kB's.
  EXPECT_EQ(log.take(), (std::vector<std::string>{"query 1.0 7", "query 1.0 7"}));

  // A second TestSet while the first is pending.
  answer = master.request("setter", setPdu(ax::kTestSet, 8, {{u"1.3.6.1.4.1.79931.1.2.0", 1}}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error, 13);
  EXPECT_EQ(answer->index, 1);
  EXPECT_TRUE(log.take().empty());

  // The CommitSet carries no bindings. The two in the answer and the two "set" calls come from
  // those kept since the TestSet.
  answer = master.request("setter", setPdu(ax::kCommitSet, 7));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error, 0);
  EXPECT_EQ(answer->varbinds.size(), 2u);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"set 1.0 7", "set 1.0 7"}));

  // Counted before sending, so that responseAfter cannot return one of the earlier responses.
  const size_t before = master.received().size();
  ASSERT_TRUE(master.send("setter", setPdu(ax::kCleanupSet, 7)));
  // The CleanupSet gets no Response: the next one is the Get's.
  ax::Pdu get = rangesPdu(ax::kGet, {{u"1.3.6.1.4.1.79931.1.1.0"}});
  // A packet id of its own tells the Get's response apart from any answer to the CleanupSet.
  get.packetId = 555;
  ASSERT_TRUE(master.send("setter", get));
  std::optional<Message> next = master.responseAfter(before);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->pdu->packetId, 555u);
  // The last number of a cleanup line is the cleanup type, not the transaction: 0 after a commit,
  // 1 after the undo below.
  EXPECT_EQ(log.take(), (std::vector<std::string>{"cleanup 1.0 0", "cleanup 1.0 0", "get 1.0"}));

  // With the transaction over, a TestSet is accepted again.
  answer = master.request("setter", setPdu(ax::kTestSet, 9, {{u"1.3.6.1.4.1.79931.1.2.0", 1}}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error, 0);
  answer = master.request("setter", setPdu(ax::kUndoSet, 9));
  ASSERT_TRUE(answer);
  // Nothing was taken from the log since the TestSet, so both steps show up here. No "set" line
  // lies between them, because transaction 9 was undone without a commit.
  EXPECT_EQ(log.take(), (std::vector<std::string>{"query 2.0 9", "cleanup 2.0 1"}));
}

TEST(SubAgentRuntime, CommitOrUndoWithoutAPendingTestSetIsRefused) {
  FakeAgentxMaster master;
  CallLog log;
  auto agent = startAgent(u"orphan", &log);
  for (uint8_t type : {ax::kCommitSet, ax::kUndoSet}) {
    std::optional<ax::Pdu> answer = master.request("orphan", setPdu(type, 3));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error, 13);
    // Index 0 because the request has no binding to blame.
    EXPECT_EQ(answer->index, 0);
  }
  ASSERT_TRUE(master.request("orphan", setPdu(ax::kTestSet, 4, {{u"1.3.6.1.4.1.79931.1.1.0", 1}})));
  // Transaction 4 is pending, but this commit names 5. The log must still show only the query,
  // which proves that the pending set was not carried out under the wrong id.
  std::optional<ax::Pdu> answer = master.request("orphan", setPdu(ax::kCommitSet, 5));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error, 13);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"query 1.0 4"}));
}

TEST(SubAgentRuntime, PingAndLyingPdusProduceNoTraffic) {
  kvx::platform::DebugOutputCapture capture;
  FakeAgentxMaster master;
  CallLog log;
  auto agent = startAgent(u"quiet", &log);
  // Taken after startup, so the final count covers only what the three messages below cause.
  const size_t before = master.received().size();
  ax::Pdu ping;
  ping.type = ax::kPing;
  ASSERT_TRUE(master.send("quiet", ping));
  // A Get whose payload_length claims 4 bytes more than the message holds.
  std::vector<uint8_t> lie(1500);
  lie.resize(ax::encode(rangesPdu(ax::kGet, {{u"1.3.6.1.4.1.79931.1.1.0"}}), lie.data(), lie.size()));
  // An AgentX header ends with payload_length in bytes 16 to 19. Without the network byte order
  // flag, byte 16 is the lowest, so adding 4 here raises the length by 4.
  lie[16] += 4;
  ASSERT_TRUE(master.sendBytes("quiet", lie));
  ax::Pdu get = rangesPdu(ax::kGet, {{u"1.3.6.1.4.1.79931.1.2.0"}});
  get.packetId = 777;
  // An ordinary Get sent last acts as a marker: once its answer is in, the two messages before it
  // have been dealt with, and no fixed wait is needed to show their silence.
  ASSERT_TRUE(master.send("quiet", get));
  std::optional<Message> next = master.responseAfter(before);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->pdu->packetId, 777u);
  EXPECT_EQ(master.received().size(), before + 1);
  EXPECT_TRUE(capture.contains("kvx_SnmpSubAgent::decode - payload_length does not match the message"));
  EXPECT_EQ(log.take(), (std::vector<std::string>{"get 2.0"}));
}

TEST(SubAgentRuntime, NetworkByteOrderEverywhere) {
  FakeAgentxMaster::Options options;
  options.byteOrder = ax::kFlagNetworkByteOrder;
  FakeAgentxMaster master(options);
  CallLog log;
  auto agent = startAgent(u"bigendian", &log, 5000, ax::kFlagNetworkByteOrder);
  // The name announcement has no PDU and so no flags to look at.
  for (const Message& message : master.received())
    if (message.pdu) {
      EXPECT_TRUE(message.pdu->flags & ax::kFlagNetworkByteOrder);
    }
  std::optional<ax::Pdu> answer = master.request("bigendian", rangesPdu(ax::kGetNext, {{kB}}));
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->flags & ax::kFlagNetworkByteOrder);
  ASSERT_EQ(answer->varbinds.size(), 1u);
  EXPECT_EQ(intOf(answer->varbinds[0]), 30);
}

TEST(SubAgentRuntime, ContextsTravelOnRegistrationAndResponses) {
  FakeAgentxMaster master;
  CallLog log;
  // Passed to the access object by address, so it is declared before the agent and outlives it.
  kvx_SnmpCommunityContext context(u"ctx");
  TestSubAgent agent(5000);
  agent.addAccess(std::make_unique<ScalarAccess>(kA, std::vector<std::pair<const char16_t*, int>>{{u"1.0", 10}},
                                                 &log, 99, &context));
  agent.Initialize(u"", u"contextual", u"", 10);
  std::optional<Message> reg = master.waitForType(ax::kRegister);
  ASSERT_TRUE(reg);
  EXPECT_TRUE(reg->pdu->flags & ax::kFlagNonDefaultContext);
  EXPECT_EQ(reg->pdu->context, "ctx");
  EXPECT_EQ(reg->pdu->priority, 99);

  ax::Pdu get = rangesPdu(ax::kGet, {{u"1.3.6.1.4.1.79931.1.1.0"}});
  // The flag and the string belong together: the flag tells the receiver that a context field is
  // present.
  get.flags = ax::kFlagNonDefaultContext;
  get.context = "ctx";
  std::optional<ax::Pdu> answer = master.request("contextual", get);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->flags & ax::kFlagNonDefaultContext);
  EXPECT_EQ(answer->context, "ctx");
  // The same object is asked without a context, which shows that the response takes its context
  // from the request and not from the registration.
  answer = master.request("contextual", rangesPdu(ax::kGet, {{u"1.3.6.1.4.1.79931.1.1.0"}}));
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->flags & ax::kFlagNonDefaultContext);
}

TEST(SubAgentRuntime, FailingAccessObjectsAndOversizedAnswersBecomeErrors) {
  FakeAgentxMaster master;
  TestSubAgent agent(5000);
  // The null log switches recording off; this test looks at the responses only.
  agent.addAccess(std::make_unique<ScalarAccess>(
      kA, std::vector<std::pair<const char16_t*, int>>{{u"1.0", ScalarAccess::hugeValue}, {u"2.0", ScalarAccess::hugeValue},
                                                        {u"3.0", ScalarAccess::raisingValue}},
      nullptr));
  agent.Initialize(u"", u"faulty", u"", 10);
  std::optional<ax::Pdu> answer = master.request("faulty", rangesPdu(ax::kGet, {{u"1.3.6.1.4.1.79931.1.1.0"}}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error, 0);
  ASSERT_EQ(answer->varbinds.size(), 1u);
  EXPECT_EQ(answer->varbinds[0].octets.size(), 1400u);
  // Two of them do not fit in one message.
  answer = master.request("faulty",
                          rangesPdu(ax::kGet, {{u"1.3.6.1.4.1.79931.1.1.0"}, {u"1.3.6.1.4.1.79931.1.2.0"}}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error, 1);
  EXPECT_TRUE(answer->varbinds.empty());
  // The exception raised inside the lookup must be turned into an error for binding 1. The two
  // requests before it show that the agent goes on serving after a failed answer.
  answer = master.request("faulty", rangesPdu(ax::kGet, {{u"1.3.6.1.4.1.79931.1.3.0"}}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error, 5);
  EXPECT_EQ(answer->index, 1);
}

TEST(SubAgentRuntime, RefusedOpenRaisesWithTheMastersErrorAndFreesTheMailboxes) {
  FakeAgentxMaster::Options options;
  options.openError = 256;
  // Optional, so that the test can end the master and its thread before it probes the mailbox
  // name.
  std::optional<FakeAgentxMaster> master(std::in_place, options);
  TestSubAgent agent(5000);
  agent.addAccess(std::make_unique<ScalarAccess>(kA, std::vector<std::pair<const char16_t*, int>>{}, nullptr));
  // Both variables start with values that fail the checks below, so an Initialize that raises
  // nothing is noticed as well.
  std::optional<uint32_t> parameter;
  bool continuable = false;
  try {
    agent.Initialize(u"", u"refused", u"", 10);
  } catch (const kvx::StatusException& failure) {
    EXPECT_EQ(failure.code(), 0xC1480001u);
    continuable = failure.continuable();
    parameter = failure.parameter();
  }
  EXPECT_TRUE(continuable);
  EXPECT_EQ(parameter, std::optional<uint32_t>(256));
  EXPECT_FALSE(agent.session().isConnected());
  // The master's thread may still hold the sub-agent's mailbox for a moment
  // after its refusal was read; once it has ended, only the sub-agent could
  // keep the mailbox alive.
  master.reset();
  // Uses the sub-agent's own name, which create can take only when the failed Initialize has given
  // it back, even though `agent` itself is still alive.
  kvx_LocalMailbox again("refused", 1500, 1);
  EXPECT_EQ(again.create(), kvx_IPC::Success);
  (void)again.close();
}

TEST(SubAgentRuntime, RefusedRegistrationRaisesWithItsResult) {
  FakeAgentxMaster::Options options;
  options.registerError = 263;
  FakeAgentxMaster master(options);
  TestSubAgent agent(5000);
  agent.addAccess(std::make_unique<ScalarAccess>(kA, std::vector<std::pair<const char16_t*, int>>{}, nullptr));
  std::vector<uint32_t> parameters;
  // Answering Continue lets Initialize carry on and return normally after the refusal, unlike the
  // refused Open above, which reaches the test as an exception. The handler must exist before
  // Initialize is called.
  kvx::ContinuationHandler handler([&](const kvx::StatusException& failure) {
    // A missing parameter is recorded as 0, so it shows up as a mismatch with 263.
    if (failure.code() == 0xC1480002) parameters.push_back(failure.parameter().value_or(0));
    return kvx::Continuation::Continue;
  });
  agent.Initialize(u"", u"duplicate", u"", 10);
  EXPECT_EQ(parameters, (std::vector<uint32_t>{263}));
  // The object stays in the agent's list; only its registration is absent.
  EXPECT_FALSE(agent.getAccess(0)->isRegistered());
  EXPECT_EQ(agent.session().registrationCount(), 0);
}

TEST(SubAgentRuntime, DestructionReportsRefusedUnregistersThenTheRelease) {
  // The destructor unregisters (both refused here), closes the session and
  // then releases the access objects. Whether the master has read the Close
  // before the release is logged depends on two threads, so only the order
  // on the destructor's own thread is checked.
  FakeAgentxMaster::Options options;
  options.unregisterError = 264;
  FakeAgentxMaster master(options);
  clearLoggedEvents();
  CallLog log;
  auto agent = startAgent(u"orderly", &log);
  agent.reset();
  ASSERT_TRUE(master.waitForType(ax::kClose));
  std::vector<LoggedEvent> failures;
  bool releasedAfterFailures = false;
  // Reads a copy and leaves the list in place for the second pass below. The release counts as
  // last only if both refusals were seen before it.
  for (const LoggedEvent& event : loggedEvents())
    if (event.code == 0x01480002) releasedAfterFailures = failures.size() == 2;
    else if (event.code == 0x81480001) failures.push_back(event);
  EXPECT_TRUE(releasedAfterFailures);
  failures.clear();
  for (const LoggedEvent& event : takeLoggedEvents())
    if (event.code == 0x81480001) failures.push_back(event);
  // Each event carries the master's result, 264, and then a number that differs between the two
  // refusals, 0 and 1.
  EXPECT_EQ(failures, (std::vector<LoggedEvent>{{0x81480001, 264, 0}, {0x81480001, 264, 1}}));
}

}  // namespace
