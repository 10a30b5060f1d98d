// The device's SNMP agent end to end: a private device (`kvx device start`
// in the test's own instance, on a free port) with net-snmp's snmpd and the
// AgentX bridge, real sub-agents on the runtime (the sample program) and
// net-snmp's command-line tools as the manager.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "kvx/platform/clock.h"
#include "net_snmp_tool.h"
#include "private_snmpd.h"
#include "run_kvx.h"
#include "sample_process.h"
#include "test_instance.h"

namespace {

using kvx::test::KvxResult;
using kvx::test::runKvx;
using kvx::test::SampleProcess;

const std::string kSubtree = "1.3.6.1.4.1.79931.100";

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ToolRun {
  int exitCode;
  std::string output;
};

std::vector<std::string> sampleArguments(const std::string& name, const std::string& subtree, int priority,
                                         bool networkOrder) {
  std::vector<std::string> arguments{"--name", name, "--subtree", subtree, "--priority", std::to_string(priority)};
  if (networkOrder) arguments.push_back("--network-byte-order");
  return arguments;
}

class DeviceAgentTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (kvx::test::PrivateSnmpd::program().empty()) GTEST_SKIP() << "net-snmp's snmpd is needed";
    for (const char* tool : {"snmpget", "snmpgetnext", "snmpwalk", "snmpset"})
      if (!kvx::test::NetSnmpTool::available(tool)) GTEST_SKIP() << "net-snmp's " << tool << " is needed";
    port_ = kvx::test::freeUdpPort();
    ASSERT_NE(port_, 0);
    const KvxResult set =
        runKvx("reg set 'HKLM\\Software\\Velmora\\SNMP' AgentPort REG_DWORD " + std::to_string(port_));
    ASSERT_EQ(set.exitCode, 0) << set.output;
  }
  void TearDown() override {
    if (!IsSkipped()) (void)runKvx("device stop");
  }

  void startDevice() {
    const KvxResult result = runKvx("device start");
    ASSERT_EQ(result.exitCode, 0) << result.output << log();
  }
  std::string log() const { return readFile(instance_.home() / "log" / "supervisor.log"); }

  std::unique_ptr<SampleProcess> sample(const std::vector<std::string>& arguments) {
    return std::make_unique<SampleProcess>(KVX_SAMPLE_SUBAGENT, arguments);
  }

  // One of net-snmp's tools against the device's agent: SNMPv2c, numeric
  // OIDs, one try of five seconds, so a request nobody answers fails.
  ToolRun snmp(const std::string& tool, std::vector<std::string> arguments, const std::string& community = "public") {
    std::vector<std::string> all{"-v2c", "-c", community, "-r", "0", "-t", "5", "-On",
                                 "127.0.0.1:" + std::to_string(port_)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    kvx::test::NetSnmpTool run(tool, all);
    const int code = run.wait(std::chrono::seconds(30));
    return {code, run.answer()};
  }
  ToolRun get(const std::string& oid) { return snmp("snmpget", {oid}); }

  // Repeats a get until its output holds `expected` (the bridge notices a
  // vanished sub-agent within a probe interval), for up to twenty seconds.
  bool eventuallyGets(const std::string& oid, const std::string& expected, std::string* last) {
    for (int i = 0; i < 40; ++i) {
      *last = get(oid).output;
      if (last->find(expected) != std::string::npos) return true;
      kvx::platform::sleepMilliseconds(500);
    }
    return false;
  }

  kvx::test::TestInstance instance_;
  uint16_t port_ = 0;
};

// Each byte order a sub-agent may choose, through the whole path.
class DeviceAgentByteOrderTest : public DeviceAgentTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DeviceAgentByteOrderTest, NetSnmpsToolsReadWalkAndSetTheSamplesObjects) {
  startDevice();
  const std::string name = GetParam() ? "sample-network" : "sample-little";
  auto agent = sample(sampleArguments(name, kSubtree, 128, GetParam()));
  ASSERT_TRUE(agent->waitReady()) << log();

  const struct {
    const char* tool;
    std::string oid;
    std::string expected;  // the whole answer line
  } reads[] = {
      {"snmpget", kSubtree + ".1.0", "." + kSubtree + ".1.0 = STRING: \"kvx sample sub-agent " + name + "\""},
      {"snmpget", kSubtree + ".2.0", "." + kSubtree + ".2.0 = INTEGER: 42"},
      {"snmpget", kSubtree + ".3.1.2.2", "." + kSubtree + ".3.1.2.2 = STRING: \"row 2\""},
      {"snmpget", kSubtree + ".3.1.3.3", "." + kSubtree + ".3.1.3.3 = Counter32: 300"},
      {"snmpget", kSubtree + ".4.1.2.98.101.116.97", "." + kSubtree + ".4.1.2.98.101.116.97 = INTEGER: 4"},
      {"snmpget", kSubtree + ".3.1.2.9", "." + kSubtree + ".3.1.2.9 = No Such Instance currently exists at this OID"},
      {"snmpgetnext", kSubtree, "." + kSubtree + ".1.0 = STRING: \"kvx sample sub-agent " + name + "\""},
      {"snmpgetnext", kSubtree + ".3.1.1.3", "." + kSubtree + ".3.1.2.1 = STRING: \"row 1\""},
      {"snmpgetnext", kSubtree + ".3.1.3.3",
       "." + kSubtree + ".4.1.1.97.108.112.104.97 = STRING: \"alpha\""},
  };
  for (const auto& read : reads) {
    SCOPED_TRACE(std::string(read.tool) + " " + read.oid);
    const ToolRun run = snmp(read.tool, {read.oid});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, read.expected + "\n");
  }

  // The whole subtree, in order, and nothing past it.
  const ToolRun walk = snmp("snmpwalk", {kSubtree});
  EXPECT_EQ(walk.exitCode, 0) << walk.output;
  std::vector<std::string> names;
  std::istringstream lines(walk.output);
  for (std::string line; std::getline(lines, line);) names.push_back(line.substr(0, line.find(" = ")));
  std::vector<std::string> expected{"." + kSubtree + ".1.0", "." + kSubtree + ".2.0"};
  for (int column = 1; column <= 3; ++column)
    for (int row = 1; row <= 3; ++row)
      expected.push_back("." + kSubtree + ".3.1." + std::to_string(column) + "." + std::to_string(row));
  for (int column = 1; column <= 2; ++column)
    for (const char* text : {".97.108.112.104.97", ".98.101.116.97"})
      expected.push_back("." + kSubtree + ".4.1." + std::to_string(column) + text);
  EXPECT_EQ(names, expected) << walk.output;

  // A set goes through TestSet, CommitSet and CleanupSet and stays.
  ToolRun set = snmp("snmpset", {kSubtree + ".2.0", "i", "7"}, "private");
  EXPECT_EQ(set.exitCode, 0) << set.output;
  EXPECT_EQ(set.output, "." + kSubtree + ".2.0 = INTEGER: 7\n");
  EXPECT_EQ(get(kSubtree + ".2.0").output, "." + kSubtree + ".2.0 = INTEGER: 7\n");

  // Refused sets: the sub-agent's error reaches snmpset, the value stays.
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } refused[] = {
      {{kSubtree + ".1.0", "s", "new"}, "notWritable"},
      {{kSubtree + ".2.0", "s", "text"}, "wrongType"},
      {{kSubtree + ".2.0", "i", "8", kSubtree + ".3.1.2.1", "s", "x"}, "notWritable"},
  };
  for (const auto& attempt : refused) {
    SCOPED_TRACE(attempt.error);
    set = snmp("snmpset", attempt.arguments, "private");
    EXPECT_NE(set.exitCode, 0) << set.output;
    EXPECT_NE(set.output.find("Reason: " + attempt.error), std::string::npos) << set.output;
  }
  EXPECT_EQ(get(kSubtree + ".2.0").output, "." + kSubtree + ".2.0 = INTEGER: 7\n");
  // The read community writes nothing.
  set = snmp("snmpset", {kSubtree + ".2.0", "i", "9"}, "public");
  EXPECT_NE(set.exitCode, 0) << set.output;
  EXPECT_EQ(get(kSubtree + ".2.0").output, "." + kSubtree + ".2.0 = INTEGER: 7\n");

  EXPECT_EQ(agent->stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, DeviceAgentByteOrderTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "NetworkByteOrder" : "LittleEndian";
                         });

TEST_F(DeviceAgentTest, ACommitThatFailsInOneSubAgentIsUndoneInTheOther) {
  startDevice();
  const std::string first = kSubtree + ".1", second = kSubtree + ".2";
  auto one = sample(sampleArguments("sample-one", first, 128, false));
  auto two = sample(sampleArguments("sample-two", second, 128, true));
  ASSERT_TRUE(one->waitReady() && two->waitReady()) << log();

  // Both pass TestSet; the second's CommitSet fails (the sample refuses to
  // commit -1), so the first, already committed, gets UndoSet.
  const ToolRun set = snmp("snmpset", {first + ".2.0", "i", "5", second + ".2.0", "i", "-1"}, "private");
  EXPECT_NE(set.exitCode, 0) << set.output;
  EXPECT_NE(set.output.find("Reason: commitFailed"), std::string::npos) << set.output;
  EXPECT_EQ(get(first + ".2.0").output, "." + first + ".2.0 = INTEGER: 42\n");
  EXPECT_EQ(get(second + ".2.0").output, "." + second + ".2.0 = INTEGER: 42\n");

  // Both still take a set afterwards: no transaction was left pending.
  const ToolRun again = snmp("snmpset", {first + ".2.0", "i", "5", second + ".2.0", "i", "6"}, "private");
  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_EQ(get(first + ".2.0").output, "." + first + ".2.0 = INTEGER: 5\n");
  EXPECT_EQ(get(second + ".2.0").output, "." + second + ".2.0 = INTEGER: 6\n");
}

TEST_F(DeviceAgentTest, OverlappingSubAgentsAnswerByPriorityAndSpecificity) {
  startDevice();
  auto low = sample(sampleArguments("sample-low", kSubtree, 200, false));
  auto high = sample(sampleArguments("sample-high", kSubtree, 50, true));
  auto narrow = sample(sampleArguments("sample-narrow", kSubtree + ".3", 250, false));
  ASSERT_TRUE(low->waitReady() && high->waitReady() && narrow->waitReady()) << log();

  // The same subtree twice: the higher priority (lower number) answers; a
  // longer subtree inside it answers for its part whatever its priority.
  const struct {
    std::string oid;
    std::string expected;
  } cases[] = {
      {kSubtree + ".1.0", "STRING: \"kvx sample sub-agent sample-high\""},
      {kSubtree + ".3.1.0", "STRING: \"kvx sample sub-agent sample-narrow\""},
      {kSubtree + ".3.3.1.2.1", "STRING: \"row 1\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.oid);
    const ToolRun run = get(c.oid);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "." + c.oid + " = " + c.expected + "\n");
  }
  // The walk crosses from the high one into the narrow one and back.
  const ToolRun walk = snmp("snmpwalk", {kSubtree});
  EXPECT_EQ(walk.exitCode, 0) << walk.output;
  EXPECT_NE(walk.output.find("." + kSubtree + ".2.0 = INTEGER: 42\n." + kSubtree +
                             ".3.1.0 = STRING: \"kvx sample sub-agent sample-narrow\""),
            std::string::npos)
      << walk.output;
  EXPECT_NE(walk.output.find("." + kSubtree + ".3.4.1.2.98.101.116.97 = INTEGER: 4\n." + kSubtree +
                             ".4.1.1.97.108.112.104.97 = STRING: \"alpha\""),
            std::string::npos)
      << walk.output;

  // Without the high one, the low one answers the overlap.
  EXPECT_EQ(high->stop(), 0);
  std::string last;
  EXPECT_TRUE(eventuallyGets(kSubtree + ".1.0", "sample-low", &last)) << last;
}

TEST_F(DeviceAgentTest, AKilledSubAgentIsAnsweredNoSuchObjectAndRegistersAgainWhenStarted) {
  startDevice();
  const std::vector<std::string> arguments = sampleArguments("sample-killed", kSubtree, 128, false);
  auto agent = sample(arguments);
  ASSERT_TRUE(agent->waitReady()) << log();
  ASSERT_EQ(get(kSubtree + ".2.0").exitCode, 0);

  agent->kill();
  std::string last;
  EXPECT_TRUE(eventuallyGets(kSubtree + ".2.0", "No Such Object available on this agent at this OID", &last))
      << last;
  // SNMPv1 says it as noSuchName; get-next goes past the subtree.
  const ToolRun v1 = snmp("snmpget", {"-v1", kSubtree + ".2.0"});
  EXPECT_NE(v1.output.find("noSuchName"), std::string::npos) << v1.output;
  const ToolRun next = snmp("snmpgetnext", {kSubtree});
  EXPECT_EQ(next.output.find("." + kSubtree + "."), std::string::npos) << next.output;

  // The same sub-agent, started again under the same name, registers again.
  agent = sample(arguments);
  ASSERT_TRUE(agent->waitReady()) << log();
  const ToolRun back = get(kSubtree + ".2.0");
  EXPECT_EQ(back.exitCode, 0) << back.output;
  EXPECT_EQ(back.output, "." + kSubtree + ".2.0 = INTEGER: 42\n");
}

TEST_F(DeviceAgentTest, ASubAgentKilledWithARequestPendingLeavesNoRequestHanging) {
  startDevice();
  auto agent = sample(sampleArguments("sample-pending", kSubtree, 128, false));
  ASSERT_TRUE(agent->waitReady()) << log();
  // Stopped, it cannot answer; the request waits in snmpd for it.
  ASSERT_EQ(::kill(agent->pid(), SIGSTOP), 0);
  std::vector<std::string> arguments{"-v2c", "-c", "public", "-r", "0", "-t", "8", "-On",
                                     "127.0.0.1:" + std::to_string(port_), kSubtree + ".2.0"};
  kvx::test::NetSnmpTool pending("snmpget", arguments);
  kvx::platform::sleepMilliseconds(500);
  agent->kill();
  // The agent answers it (an error or noSuchObject) before the manager
  // gives up, and the next request is answered noSuchObject.
  const int code = pending.wait(std::chrono::seconds(30));
  EXPECT_NE(code, -1) << pending.output();
  EXPECT_EQ(pending.output().find("Timeout"), std::string::npos) << pending.output();
  const ToolRun after = get(kSubtree + ".2.0");
  EXPECT_NE(after.output.find("No Such Object available on this agent at this OID"), std::string::npos)
      << after.output;
}

TEST_F(DeviceAgentTest, ASubAgentOfTheDeviceIsStartedAgainByTheSupervisorAfterSigkill) {
  const KvxResult listed = runKvx("reg set 'HKLM\\Software\\Velmora\\Device\\SubAgents\\sample' CommandLine REG_SZ "
                                  "\"'" KVX_SAMPLE_SUBAGENT "' --name device-sample --subtree " +
                                  kSubtree + "\"");
  ASSERT_EQ(listed.exitCode, 0) << listed.output;
  startDevice();
  std::string last;
  ASSERT_TRUE(eventuallyGets(kSubtree + ".1.0", "sub-agent device-sample", &last)) << last << log();

  const KvxResult status = runKvx("device status -o json");
  pid_t pid = 0;
  const nlohmann::json services = nlohmann::json::parse(status.output)["services"];
  for (const nlohmann::json& service : services)
    if (service["name"] == "sample") pid = service["pid"].get<pid_t>();
  ASSERT_GT(pid, 0) << status.output;
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  // Restarted after its back-off; it answers again once registered.
  EXPECT_TRUE(eventuallyGets(kSubtree + ".2.0", "INTEGER: 42", &last)) << last << log();
  EXPECT_NE(log().find("sample: ended (killed by signal 9 (Killed)); starting it again"), std::string::npos)
      << log();
}

TEST_F(DeviceAgentTest, ASubAgentStartedBeforeTheDeviceWaitsAndConnectsWhenTheBridgeComes) {
  auto agent = sample(sampleArguments("sample-early", kSubtree, 128, true));
  // No master yet: Initialize waits and nothing is ready.
  EXPECT_FALSE(agent->waitReady(2));
  startDevice();
  ASSERT_TRUE(agent->waitReady(30)) << log();
  const ToolRun run = get(kSubtree + ".1.0");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output, "." + kSubtree + ".1.0 = STRING: \"kvx sample sub-agent sample-early\"\n");
}

}  // namespace
