// kvx snmp as a user runs it, against a private snmpd.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>

#include "private_snmpd.h"
#include "run_kvx.h"
#include "test_instance.h"

namespace {

using Result = kvx::test::KvxResult;

Result kvx(const std::string& arguments) { return kvx::test::runKvx(arguments); }

class SnmpCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (kvx::test::PrivateSnmpd::program().empty()) GTEST_SKIP() << "snmpd is not installed";
    kvx::test::SnmpdOptions options;
    options.writeCommunity = "private";
    agent_ = std::make_unique<kvx::test::PrivateSnmpd>(options);
    ASSERT_TRUE(agent_->running()) << agent_->failure();
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(agent_->port()); }

  kvx::test::TestInstance instance_;
  std::unique_ptr<kvx::test::PrivateSnmpd> agent_;
};

TEST_F(SnmpCommandTest, GetAndGetNextPrintOneLinePerBinding) {
  Result got = kvx("snmp get " + host() + " public 1.3.6.1.2.1.1.1.0 .1.3.6.1.2.1.1.2.0");
  EXPECT_EQ(got.exitCode, 0) << got.output;
  EXPECT_EQ(got.output.substr(0, got.output.find('\n') + 1), ".1.3.6.1.2.1.1.1.0 = STRING: kvx private test agent\n");
  EXPECT_NE(got.output.find(".1.3.6.1.2.1.1.2.0 = OID: .1.3.6.1.4.1."), std::string::npos) << got.output;

  Result next = kvx("snmp getnext " + host() + " public 1.3.6.1.2.1.1.1.0");
  EXPECT_EQ(next.exitCode, 0) << next.output;
  EXPECT_EQ(next.output.rfind(".1.3.6.1.2.1.1.2.0 = OID: ", 0), 0u) << next.output;
}

TEST_F(SnmpCommandTest, SetWritesWhatGetReadsBack) {
  Result set = kvx("snmp set " + host() + " private 1.3.6.1.2.1.1.5.0 s kvx-cli");
  EXPECT_EQ(set.exitCode, 0) << set.output;
  EXPECT_EQ(set.output, ".1.3.6.1.2.1.1.5.0 = STRING: kvx-cli\n");
  Result got = kvx("snmp get " + host() + " public 1.3.6.1.2.1.1.5.0");
  EXPECT_EQ(got.output, ".1.3.6.1.2.1.1.5.0 = STRING: kvx-cli\n");
}

TEST_F(SnmpCommandTest, FailuresAreExplained) {
  struct Case {
    std::string arguments;
    std::string expected;
  } cases[] = {
      {"snmp get " + host() + " public 1.3.6.1.2.1.1.99.0", "Reason: noSuchName (2)"},
      {"snmp get --retries 0 --timeout 50 " + host() + " wrong 1.3.6.1.2.1.1.1.0", "Timeout: No Response from"},
      {"snmp set " + host() + " private 1.3.6.1.2.1.1.5.0 q 1", "bad type \"q\""},
      {"snmp set " + host() + " private 1.3.6.1.2.1.1.5.0 i 1", "Reason: badValue (3)"},
      {"snmp get " + host() + " public 1.3.x", "bad OID"},
      {"snmp get no-such-host.invalid public 1.3.6", "unknown host"},
  };
  for (const Case& c : cases) {
    Result result = kvx(c.arguments);
    EXPECT_EQ(result.exitCode, 1) << c.arguments << "\n" << result.output;
    EXPECT_NE(result.output.find(c.expected), std::string::npos) << c.arguments << "\n" << result.output;
  }
}

}  // namespace
