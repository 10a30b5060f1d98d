// The SNMP target against a real agent: a private net-snmp snmpd.
#include <gtest/gtest.h>

#include <memory>

#include "kvx/snmp/target.h"
#include "private_snmpd.h"
#include "target_test_util.h"

namespace {

using kvx::test::adopt;
using kvx::test::CallerSocket;

// Runs each test with a target of its own against one snmpd shared by the whole suite, so request
// ids start again at 0 per test while changes made in the agent outlast the test that made them.
class RealAgent : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Leaves agent_ null, which SetUp turns into a skip of each test instead of a failure.
    if (kvx::test::PrivateSnmpd::program().empty()) return;
    kvx::test::SnmpdOptions options;
    options.writeCommunity = "private";
    agent_ = new kvx::test::PrivateSnmpd(options);
  }
  static void TearDownTestSuite() {
    delete agent_;
    agent_ = nullptr;
  }
  void SetUp() override {
    if (!agent_) GTEST_SKIP() << "snmpd is not installed";
    ASSERT_TRUE(agent_->running()) << agent_->failure();
    target_ = std::make_unique<kvx_SnmpTarget>(kvx_String(u"127.0.0.1"), agent_->port());
    target_->setInitialTimeout(2000);
    target_->setRetryCount(1);
  }

  // The request is destroyed on return, so callers read the answer after its request has gone.
  kvx_SnmpMsg* ask(unsigned char type, const char16_t* community, const char16_t* oid) {
    auto request = kvx::test::request(type, community, oid);
    return target_->sendAndWait(*request, socket_.handle());
  }

  static std::u16string oidOf(const kvx_SnmpMsg& message) {
    return adopt(message.getPDU()->getVarBind(1)->getOID()->toString());
  }
  static std::u16string valueOf(const kvx_SnmpMsg& message) {
    return adopt(message.getPDU()->getVarBind(1)->getVar()->toString());
  }

  static kvx::test::PrivateSnmpd* agent_;
  std::unique_ptr<kvx_SnmpTarget> target_;
  CallerSocket socket_;
};

kvx::test::PrivateSnmpd* RealAgent::agent_ = nullptr;

TEST_F(RealAgent, GetsSysDescr) {
  kvx_SnmpMsg* answer = ask(kvx::snmp::kPduGetRequest, u"public", u"1.3.6.1.2.1.1.1.0");
  ASSERT_NE(answer, nullptr) << agent_->log();
  EXPECT_EQ(target_->getErrorStatus(), kvx_SnmpTarget::ERR_OK);
  EXPECT_EQ(answer->getPDU()->getType(), kvx::snmp::kPduGetResponse);
  // Id 0, because this is the first call on a target that SetUp has just made.
  EXPECT_EQ(static_cast<kvx_SnmpRRPDU*>(answer->getPDU())->getRRID(), 0u);
  EXPECT_EQ(valueOf(*answer), u"kvx private test agent");
}

TEST_F(RealAgent, GetNextStepsToTheFollowingObject) {
  // The OID names the system group, not an instance, so the next object in order is its first
  // instance, 1.3.6.1.2.1.1.1.0.
  kvx_SnmpMsg* answer = ask(kvx::snmp::kPduGetNextRequest, u"public", u"1.3.6.1.2.1.1");
  ASSERT_NE(answer, nullptr) << agent_->log();
  EXPECT_EQ(oidOf(*answer), u"1.3.6.1.2.1.1.1.0");
  EXPECT_EQ(valueOf(*answer), u"kvx private test agent");
}

TEST_F(RealAgent, SetsAWritableObjectThatReadsBack) {
  auto set = kvx::test::request(kvx::snmp::kPduSetRequest, u"private", u"1.3.6.1.2.1.1.5.0");
  const char name[] = "kvx-target-test";
  // The size leaves out the terminating NUL: 16 bytes in the array, 15 sent.
  set->getPDU()->getVarBind(1)->bindOctStr(reinterpret_cast<const unsigned char*>(name), sizeof name - 1);
  kvx_SnmpMsg* answer = target_->sendAndWait(*set, socket_.handle());
  ASSERT_NE(answer, nullptr) << agent_->log();
  ASSERT_EQ(target_->getErrorStatus(), kvx_SnmpTarget::ERR_OK);

  answer = ask(kvx::snmp::kPduGetRequest, u"public", u"1.3.6.1.2.1.1.5.0");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(valueOf(*answer), u"kvx-target-test");
}

TEST_F(RealAgent, ReportsNoSuchName) {
  kvx_SnmpMsg* answer = ask(kvx::snmp::kPduGetRequest, u"public", u"1.3.6.1.2.1.1.99.0");
  ASSERT_NE(answer, nullptr) << agent_->log();
  // 2 is noSuchName in SNMPv1. The agent did answer, so the message is not null and the error
  // shows only in the status.
  EXPECT_EQ(target_->getErrorStatus(), 2);
}

TEST_F(RealAgent, AWrongCommunityTimesOutAfterTheRetries) {
  // Two attempts with doubled waits, 50 + 100 ms, keep the expected time-out short.
  target_->setInitialTimeout(50);
  target_->setRetryCount(1);
  EXPECT_EQ(ask(kvx::snmp::kPduGetRequest, u"not-the-community", u"1.3.6.1.2.1.1.1.0"), nullptr);
  EXPECT_EQ(target_->getErrorStatus(), kvx_SnmpTarget::ERR_TIMEOUT);
}

}  // namespace
