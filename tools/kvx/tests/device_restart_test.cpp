// The device's agent surviving its own restarts: a private device (`kvx
// device start` in the test's own instance) with the wedge sub-agent and
// the sample sub-agent from the registry. When snmpd dies or is restarted,
// the bridge replays the sub-agents' sessions to the new one and nobody
// restarts the sub-agents; when the bridge dies, the supervisor restarts it
// alone and the new bridge takes over the sub-agents' sessions from the one
// before. Nothing leaks across many restarts.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "kvx/platform/clock.h"
#include "kvx/platform/instance_objects.h"
#include "net_snmp_tool.h"
#include "private_snmpd.h"
#include "run_kvx.h"
#include "sample_process.h"
#include "test_instance.h"

namespace {

using kvx::test::KvxResult;
using kvx::test::runKvx;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

const std::string kSample = "1.3.6.1.4.1.79931.100";
const std::string kWedge = "1.3.6.1.4.1.79931.15";
const std::string kUpTime = "1.3.6.1.2.1.1.3.0";
// net-snmp's own table of what is registered in the agent.
const std::string kModuleNames = "1.3.6.1.4.1.8072.1.2.1.1.4";

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

size_t descriptorsOf(pid_t pid) {
  size_t count = 0;
  std::error_code ignored;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored))
    ++count;
  return count;
}

class DeviceRestartTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (kvx::test::PrivateSnmpd::program().empty()) GTEST_SKIP() << "net-snmp's snmpd is needed";
    for (const char* tool : {"snmpget", "snmpgetnext", "snmpwalk"})
      if (!kvx::test::NetSnmpTool::available(tool)) GTEST_SKIP() << "net-snmp's " << tool << " is needed";
    port_ = kvx::test::freeUdpPort();
    ASSERT_NE(port_, 0);
    for (const std::string& command :
         {std::string("reg import ") + KVX_DEFAULT_DEVICE_REG,
          "reg set 'HKLM\\Software\\Velmora\\SNMP' AgentPort REG_DWORD " + std::to_string(port_),
          "reg set 'HKLM\\Software\\Velmora\\Device\\SubAgents\\sample' CommandLine REG_SZ \"'" KVX_SAMPLE_SUBAGENT
          "' --name device-sample --subtree " +
              kSample + "\""}) {
      const KvxResult result = runKvx(command);
      ASSERT_EQ(result.exitCode, 0) << command << "\n" << result.output;
    }
    const KvxResult started = runKvx("device start");
    ASSERT_EQ(started.exitCode, 0) << started.output << log();
    ASSERT_TRUE(eventually([&] { return bothServed(); })) << log();
  }
  void TearDown() override {
    if (!IsSkipped()) (void)runKvx("device stop");
  }

  std::string log() const {
    return readFile(instance_.home() / "log" / "supervisor.log") +
           readFile(instance_.home() / "log" / "agentx-bridge.log");
  }

  // One of net-snmp's tools: one try of `timeoutSeconds`.
  std::pair<int, std::string> snmp(const std::string& tool, const std::string& oid, int timeoutSeconds = 5) {
    kvx::test::NetSnmpTool run(tool, {"-v2c", "-c", "public", "-r", "0", "-t", std::to_string(timeoutSeconds),
                                      "-On", "127.0.0.1:" + std::to_string(port_), oid});
    const int code = run.wait(std::chrono::seconds(30));
    return {code, run.answer()};
  }
  bool agentAnswers() { return snmp("snmpget", kUpTime, 1).second.find("Timeticks:") != std::string::npos; }
  // The sample's scalar and the first object of the wedge table.
  bool bothServed() {
    const auto sample = snmp("snmpget", kSample + ".2.0", 1);
    if (sample.second.find("INTEGER: 42") == std::string::npos) return false;
    const auto wedge = snmp("snmpgetnext", kWedge, 1);
    return wedge.first == 0 && wedge.second.find("." + kWedge + ".") == 0;
  }

  // Repeats `check` every 50 ms for up to twenty seconds until it holds.
  template <class Check>
  bool eventually(Check check) {
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < end) {
      if (check()) return true;
      kvx::platform::sleepMilliseconds(50);
    }
    return check();
  }

  json status() {
    const KvxResult result = runKvx("device status -o json");
    return json::parse(result.output, nullptr, false);
  }
  std::map<std::string, pid_t> pids() {
    std::map<std::string, pid_t> found;
    const json s = status();
    if (s.is_discarded()) return found;
    for (const json& service : s["services"]) found[service["name"]] = service["pid"].get<pid_t>();
    return found;
  }

  // From the moment the agent answers again until both sub-agents are
  // served: printed, and held to a loose bound only.
  void servedAgainSoonAfterTheAgentAnswers(const char* what) {
    ASSERT_TRUE(eventually([&] { return agentAnswers(); })) << log();
    const Clock::time_point answering = Clock::now();
    ASSERT_TRUE(eventually([&] { return bothServed(); })) << log();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - answering).count();
    std::printf("[ measured ] %s: sub-agents served again %lld ms after the agent answered\n", what,
                static_cast<long long>(ms));
    EXPECT_LT(ms, 5000) << log();
  }

  // The agent's registrations of each sub-agent's subtree: one each.
  void eachSubtreeRegisteredOnce() {
    const auto walk = snmp("snmpwalk", kModuleNames);
    EXPECT_EQ(walk.first, 0) << walk.second;
    // The table's index holds the registered subtree as its OID.
    EXPECT_EQ(countOf(walk.second, ".8.1.3.6.1.4.1.79931.100."), 1u) << walk.second;
    EXPECT_EQ(countOf(walk.second, "AgentX"), 2u) << walk.second;
  }

  kvx::test::TestInstance instance_;
  uint16_t port_ = 0;
};

TEST_F(DeviceRestartTest, AKilledAgentIsRestartedAndTheSubAgentsAreServedAgainWithoutBeingRestarted) {
  const std::map<std::string, pid_t> before = pids();
  ASSERT_GT(before.at("snmpd"), 0);
  ASSERT_EQ(::kill(before.at("snmpd"), SIGKILL), 0);
  servedAgainSoonAfterTheAgentAnswers("kill -9 snmpd");

  const std::map<std::string, pid_t> after = pids();
  EXPECT_NE(after.at("snmpd"), before.at("snmpd"));
  for (const char* name : {"agentx-bridge", "wedge", "sample"}) EXPECT_EQ(after.at(name), before.at(name)) << name;
  eachSubtreeRegisteredOnce();

  // What the bridge knows of each sub-agent.
  json s;
  ASSERT_TRUE(eventually([&] {
    s = status();
    if (s.is_discarded() || !s.contains("sub_agents")) return false;
    for (const json& a : s["sub_agents"])
      if (a["name"] == "device-sample" && a["requests_served"].get<uint64_t>() > 0 && a["connected"] == true)
        return true;
    return false;
  })) << s.dump(1);
  bool sawWedge = false;
  for (const json& a : s["sub_agents"]) {
    if (a["name"] == "device-sample") {
      EXPECT_EQ(a["subtrees"], json::array({kSample})) << s.dump(1);
    }
    if (a["name"] == "wedge") {
      sawWedge = true;
      EXPECT_FALSE(a["subtrees"].empty());
    }
  }
  EXPECT_TRUE(sawWedge) << s.dump(1);
  const KvxResult text = runKvx("device status");
  EXPECT_NE(text.output.find("device-sample"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find(kSample), std::string::npos) << text.output;
}

TEST_F(DeviceRestartTest, RestartingTheAgentAloneOnRequestLeavesEveryoneElseRunning) {
  const std::map<std::string, pid_t> before = pids();
  const KvxResult result = runKvx("device restart snmpd");
  ASSERT_EQ(result.exitCode, 0) << result.output << log();
  EXPECT_EQ(result.output.rfind("snmpd restarted: pid ", 0), 0u) << result.output;
  servedAgainSoonAfterTheAgentAnswers("kvx device restart snmpd");
  const std::map<std::string, pid_t> after = pids();
  EXPECT_NE(after.at("snmpd"), before.at("snmpd"));
  for (const char* name : {"agentx-bridge", "wedge", "sample"}) EXPECT_EQ(after.at(name), before.at(name)) << name;
  EXPECT_NE(readFile(instance_.home() / "log" / "supervisor.log").find("snmpd: restarting on request"),
            std::string::npos);
  // Not a service of this device.
  const KvxResult unknown = runKvx("device restart nosuch");
  EXPECT_NE(unknown.exitCode, 0);
  EXPECT_NE(unknown.output.find("the device has no service nosuch"), std::string::npos) << unknown.output;
}

TEST_F(DeviceRestartTest, AKilledBridgeIsRestartedAloneAndTheSubAgentsAreServedAgainUnaware) {
  const std::map<std::string, pid_t> before = pids();
  ASSERT_EQ(::kill(before.at("agentx-bridge"), SIGKILL), 0);
  const Clock::time_point killed = Clock::now();
  ASSERT_TRUE(eventually([&] {
    const std::map<std::string, pid_t> now = pids();
    return now.count("agentx-bridge") && now.at("agentx-bridge") > 0 &&
           now.at("agentx-bridge") != before.at("agentx-bridge");
  })) << log();
  ASSERT_TRUE(eventually([&] { return bothServed(); })) << log();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed).count();
  std::printf("[ measured ] kill -9 agentx-bridge: sub-agents served again %lld ms after the kill\n",
              static_cast<long long>(ms));
  EXPECT_LT(ms, 10000) << log();
  const std::map<std::string, pid_t> after = pids();
  for (const char* name : {"snmpd", "wedge", "sample"}) EXPECT_EQ(after.at(name), before.at(name)) << name;
  EXPECT_EQ(readFile(instance_.home() / "log" / "supervisor.log").find("restarted with agentx-bridge"),
            std::string::npos)
      << log();
  eachSubtreeRegisteredOnce();
}

// The bridge's saved sessions are lost while it is down: the next bridge
// cannot stand in for the one before, and the sub-agents are restarted so
// that they open their sessions anew.
TEST_F(DeviceRestartTest, ABridgeWhoseSavedSessionsAreLostIsRestartedWithTheSubAgents) {
  const std::map<std::string, pid_t> before = pids();
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(instance_.home() / "run" / "agentx-bridge-book.json"); }));
  ASSERT_EQ(::kill(before.at("agentx-bridge"), SIGSTOP), 0);
  {
    std::ofstream lost(instance_.home() / "run" / "agentx-bridge-book.json", std::ios::trunc);
    lost << "{";
  }
  ASSERT_EQ(::kill(before.at("agentx-bridge"), SIGKILL), 0);
  ASSERT_TRUE(eventually([&] {
    const std::map<std::string, pid_t> now = pids();
    return now.count("sample") && now.at("sample") > 0 && now.at("sample") != before.at("sample") &&
           now.at("wedge") > 0 && now.at("wedge") != before.at("wedge");
  })) << log();
  ASSERT_TRUE(eventually([&] { return bothServed(); })) << log();
  EXPECT_EQ(pids().at("snmpd"), before.at("snmpd"));
  eachSubtreeRegisteredOnce();
}

TEST_F(DeviceRestartTest, ASubAgentThatRegistersWhileTheAgentIsDownIsServedOnceItIsBack) {
  const json s = status();
  const pid_t supervisor = s["supervisor"]["pid"].get<pid_t>();
  const pid_t snmpd = pids().at("snmpd");
  // A stopped supervisor cannot start the agent again until it goes on.
  ASSERT_EQ(::kill(supervisor, SIGSTOP), 0);
  ASSERT_EQ(::kill(snmpd, SIGKILL), 0);
  EXPECT_FALSE(agentAnswers());
  kvx::test::SampleProcess late(KVX_SAMPLE_SUBAGENT, {"--name", "late-sample", "--subtree", kSample + ".7"});
  // Open and Register are answered by the bridge in the agent's place.
  const bool ready = late.waitReady(20);
  ASSERT_EQ(::kill(supervisor, SIGCONT), 0);
  ASSERT_TRUE(ready) << log();
  ASSERT_TRUE(eventually([&] { return agentAnswers(); })) << log();
  std::string last;
  EXPECT_TRUE(eventually([&] {
    last = snmp("snmpget", kSample + ".7.1.0", 1).second;
    return last.find("kvx sample sub-agent late-sample") != std::string::npos;
  })) << last << log();
  EXPECT_TRUE(bothServed());
}

TEST_F(DeviceRestartTest, TwentyRestartsOfTheAgentLeakNoSessionsMailboxesOrDescriptors) {
  const pid_t bridge = pids().at("agentx-bridge");
  auto restartOnce = [&] {
    const KvxResult result = runKvx("device restart snmpd");
    ASSERT_EQ(result.exitCode, 0) << result.output << log();
    ASSERT_TRUE(eventually([&] { return bothServed(); })) << log();
  };
  // The first restart may set up what the bridge keeps from then on.
  restartOnce();
  const size_t descriptors = descriptorsOf(bridge);
  const std::vector<std::string> objects = kvx::platform::instanceObjectFiles();
  for (int i = 0; i < 19 && !HasFatalFailure(); ++i) restartOnce();
  EXPECT_EQ(pids().at("agentx-bridge"), bridge);
  EXPECT_EQ(descriptorsOf(bridge), descriptors);
  EXPECT_EQ(kvx::platform::instanceObjectFiles(), objects);
  eachSubtreeRegisteredOnce();
}

}  // namespace
