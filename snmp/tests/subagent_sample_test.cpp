// The sample sub-agent program as a real process: two of them, with
// overlapping subtrees and different priorities, register with a fake
// master, answer its requests and leave cleanly on SIGTERM.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sample_process.h"
#include "subagent_support.h"

namespace {

using namespace kvx::test;

// Both samples talk to the same master, so waiting for the type alone could return the other one's
// Register. The check of m.pdu comes before its use because name announcements carry none.
std::optional<FakeAgentxMaster::Message> registrationOf(FakeAgentxMaster& master, const std::string& name) {
  return master.waitFor([&](const FakeAgentxMaster::Message& m) {
    return m.name == name && m.pdu && m.pdu->type == ax::kRegister;
  });
}

TEST(SampleSubAgent, TwoSamplesWithOverlappingSubtreesServeTheirObjects) {
  FakeAgentxMaster master;
  // In AgentX the lower priority number wins, so 50 takes precedence over 200. The fake master is
  // told by name whom to ask, so here the numbers are only checked for arriving unchanged.
  SampleProcess wide(KVX_SAMPLE_SUBAGENT, {"--name", "sample-wide", "--subtree", "1.3.6.1.4.1.79931.100", "--priority", "200"});
  // Within this test the variable hides the string helper `narrow` from the support header.
  SampleProcess narrow(KVX_SAMPLE_SUBAGENT, {"--name", "sample-narrow", "--subtree", "1.3.6.1.4.1.79931.100.3", "--priority", "50",
                        "--network-byte-order"});
  ASSERT_TRUE(wide.waitReady());
  ASSERT_TRUE(narrow.waitReady());

  std::optional<FakeAgentxMaster::Message> wideRegister = registrationOf(master, "sample-wide");
  std::optional<FakeAgentxMaster::Message> narrowRegister = registrationOf(master, "sample-narrow");
  ASSERT_TRUE(wideRegister && narrowRegister);
  EXPECT_EQ(dotted(wideRegister->pdu->subtree), u"1.3.6.1.4.1.79931.100");
  EXPECT_EQ(wideRegister->pdu->priority, 200);
  EXPECT_EQ(dotted(narrowRegister->pdu->subtree), u"1.3.6.1.4.1.79931.100.3");
  EXPECT_EQ(narrowRegister->pdu->priority, 50);
  EXPECT_TRUE(narrowRegister->pdu->flags & ax::kFlagNetworkByteOrder);

  // One request covers all kinds of object. Below 100.3.1 come column and row, so 3.3 is column 3
  // of row 3. The last OID is indexed by a string, one sub-identifier per character: 98, 101, 116,
  // 97 spell "beta".
  std::optional<ax::Pdu> answer = master.request(
      "sample-wide", rangesPdu(ax::kGet, {{u"1.3.6.1.4.1.79931.100.1.0"}, {u"1.3.6.1.4.1.79931.100.2.0"},
                                          {u"1.3.6.1.4.1.79931.100.3.1.2.2"}, {u"1.3.6.1.4.1.79931.100.3.1.3.3"},
                                          {u"1.3.6.1.4.1.79931.100.4.1.2.98.101.116.97"}}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error, 0);
  ASSERT_EQ(answer->varbinds.size(), 5u);
  EXPECT_EQ(answer->varbinds[0].octets, "kvx sample sub-agent sample-wide");
  EXPECT_EQ(answer->varbinds[1].number, 42u);
  EXPECT_EQ(answer->varbinds[2].octets, "row 2");
  EXPECT_EQ(answer->varbinds[3].type, ax::kCounter32);
  EXPECT_EQ(answer->varbinds[3].number, 300u);
  EXPECT_EQ(answer->varbinds[4].number, 4u);  // "beta"

  // The narrow one serves the same objects below its own subtree, which
  // lies inside the wide one's.
  answer = master.request("sample-narrow", rangesPdu(ax::kGetNext, {{u"1.3.6.1.4.1.79931.100.3"}}));
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->varbinds.size(), 1u);
  EXPECT_EQ(dotted(answer->varbinds[0].name), u"1.3.6.1.4.1.79931.100.3.1.0");
  EXPECT_EQ(answer->varbinds[0].octets, "kvx sample sub-agent sample-narrow");
  // Tables are walked column by column: after column 1, row 3, the last row, comes column 2, row
  // 1.
  answer = master.request("sample-narrow", rangesPdu(ax::kGetNext, {{u"1.3.6.1.4.1.79931.100.3.3.1.1.3"}}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(dotted(answer->varbinds.at(0).name), u"1.3.6.1.4.1.79931.100.3.3.1.2.1");

  // The writable scalar of the wide one.
  ASSERT_TRUE(master.request("sample-wide", setPdu(ax::kTestSet, 5, {{u"1.3.6.1.4.1.79931.100.2.0", 7}})));
  answer = master.request("sample-wide", setPdu(ax::kCommitSet, 5));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error, 0);
  // Sent without waiting, as a CleanupSet gets no Response. It also ends transaction 5, so the
  // TestSet with id 6 below is not refused for a pending one.
  ASSERT_TRUE(master.send("sample-wide", setPdu(ax::kCleanupSet, 5)));
  answer = master.request("sample-wide", rangesPdu(ax::kGet, {{u"1.3.6.1.4.1.79931.100.2.0"}}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->varbinds.at(0).number, 7u);
  // The refusal comes at the TestSet, before anything is written.
  answer = master.request("sample-wide", setPdu(ax::kTestSet, 6, {{u"1.3.6.1.4.1.79931.100.1.0", 7}}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error, 17);  // the read-only one

  // Zero shows that the process ended by itself in an orderly way.
  EXPECT_EQ(wide.stop(), 0);
  EXPECT_EQ(narrow.stop(), 0);
  for (const char* name : {"sample-wide", "sample-narrow"}) {
    std::string sender = name;
    // The processes are gone by now, but the master may still be reading their last messages,
    // hence waiting instead of looking once.
    EXPECT_TRUE(master.waitFor([&](const FakeAgentxMaster::Message& m) {
      return m.name == sender && m.pdu && m.pdu->type == ax::kUnregister;
    }));
    EXPECT_TRUE(master.waitFor([&](const FakeAgentxMaster::Message& m) {
      return m.name == sender && m.pdu && m.pdu->type == ax::kClose;
    }));
  }
}

}  // namespace
