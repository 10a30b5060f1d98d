// kvx device as a user runs it, with the real agent (net-snmp's snmpd), the
// real bridge and a real supervisor daemon, on a free high port of each
// test's own device instance.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unistd.h>

#include "agentx_header.h"
#include "agentx_test_pdus.h"
#include "kvx/ipc/local_mailbox.h"
#include "kvx/platform/child_process.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/instance_objects.h"
#include "kvx/platform/process_info.h"
#include "kvx/platform/udp_socket.h"
#include "net_snmp_tool.h"
#include "private_snmpd.h"
#include "run_kvx.h"
#include "test_instance.h"

namespace {

using kvx::test::KvxResult;
using kvx::test::runKvx;
using nlohmann::json;

// A file that cannot be opened reads as an empty string, so the supervisor log can be added to a
// failure message even when no log was written.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Repeats `check` every 50 ms for up to twenty seconds until it holds.
template <class Check>
bool eventually(Check check) {
  // 400 rounds of 50 ms make the twenty seconds; the time the check itself takes comes on top. The
  // check may run up to 401 times, so it must bear being repeated.
  for (int i = 0; i < 400; ++i) {
    if (check()) return true;
    kvx::platform::sleepMilliseconds(50);
  }
  // One more try after the last sleep, so a condition that came true during that sleep still
  // counts.
  return check();
}

// Tries the port by binding it on the loopback address and letting it go again. A socket that
// cannot be opened counts as not free, and the handle is closed whether or not the bind worked.
bool portFree(uint16_t port) {
  int handle = -1;
  if (kvx::platform::udpOpen(&handle) != 0) return false;
  const bool free = kvx::platform::udpBind(handle, kvx::platform::parseDottedQuad("127.0.0.1"), port) == 0;
  kvx::platform::udpClose(handle);
  return free;
}

class DeviceCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Skipping here returns before any port is set or device started, which is why TearDown has
    // nothing to stop for a skipped test.
    if (kvx::test::PrivateSnmpd::program().empty()) GTEST_SKIP() << "net-snmp's snmpd is needed";
    port_ = kvx::test::freeUdpPort();
    ASSERT_NE(port_, 0);
    // A failed ASSERT inside setPort leaves only setPort, not SetUp. As the last step here that is
    // enough: googletest does not run the test body after a fatal failure in SetUp.
    setPort(port_);
  }
  // Runs also after an ASSERT ended the test early, and before instance_ is destroyed, so the stop
  // still reaches this test's own device.
  void TearDown() override {
    // Whatever a test left running goes, so nothing outlives its instance.
    if (!IsSkipped()) (void)runKvx("device stop");
  }

  // Must come before device start in a test, as the tests expect the started agent on the port
  // stored here.
  void setPort(uint32_t port) {
    const KvxResult set = runKvx("reg set 'HKLM\\Software\\Velmora\\SNMP' AgentPort REG_DWORD " + std::to_string(port));
    ASSERT_EQ(set.exitCode, 0) << set.output;
  }

  json status() {
    // The exit code is left unchecked because a device that is not up makes status exit with 1,
    // and tests also ask while a service is being replaced. Output that is not JSON makes the
    // parse throw, which fails the test.
    const KvxResult result = runKvx("device status -o json");
    return json::parse(result.output);
  }
  // The pid of each service, by name.
  std::map<std::string, pid_t> pids() {
    std::map<std::string, pid_t> found;
    const json now = status();
    // The supervisor has its own entry in the status, outside services, so it is not in this map;
    // a test that needs its pid reads it separately.
    for (const json& service : now["services"]) found[service["name"]] = service["pid"].get<pid_t>();
    return found;
  }

  std::filesystem::path home() const { return instance_.home(); }

  kvx::test::TestInstance instance_;
  uint16_t port_ = 0;
};

TEST_F(DeviceCommandTest, StartStopStatusAndRestartAreIdempotentAndLeaveNothingBehind) {
  // On a stopped device status reports failure with exit code 1, while stop succeeds with 0
  // because the wanted state is already reached.
  KvxResult result = runKvx("device status");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "device: stopped\n");
  result = runKvx("device stop");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "device not running\n");

  const std::string agent = "agent on udp:127.0.0.1:" + std::to_string(port_) + "\n";
  result = runKvx("device start");
  ASSERT_EQ(result.exitCode, 0) << result.output << readFile(home() / "log" / "supervisor.log");
  EXPECT_EQ(result.output, "device started: " + agent);
  result = runKvx("device start");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "device already running: " + agent);

  result = runKvx("device status");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // The match stops at the word sysUpTime because the value after it differs from run to run.
  EXPECT_NE(result.output.find("ok: answers on udp:127.0.0.1:" + std::to_string(port_) + ", sysUpTime"),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("ok: mailbox AGENTX_MASTER open"), std::string::npos) << result.output;
  // A real request through the agent, with the library's own target.
  result = runKvx("snmp get 127.0.0.1:" + std::to_string(port_) + " public 1.3.6.1.2.1.1.3.0");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find(".1.3.6.1.2.1.1.3.0 = Timeticks: "), std::string::npos) << result.output;

  std::map<std::string, pid_t> first = pids();
  // Just snmpd and the bridge: this test puts no sub-agent into the registry.
  ASSERT_EQ(first.size(), 2u);
  // A pid can be given to a new process once its owner has ended, so each is kept with its start
  // time. The pair has to be taken while the process still runs, for the check after the final
  // stop.
  std::vector<std::pair<pid_t, uint64_t>> processes;
  for (auto [name, pid] : first) processes.emplace_back(pid, kvx::platform::processStartTicks(pid));
  const json before = status();
  processes.emplace_back(before["supervisor"]["pid"].get<pid_t>(),
                         kvx::platform::processStartTicks(before["supervisor"]["pid"].get<pid_t>()));

  result = runKvx("device restart");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, "device stopped\ndevice started: " + agent);
  std::map<std::string, pid_t> second = pids();
  for (auto [name, pid] : second) {
    EXPECT_NE(pid, first[name]) << name;
    processes.emplace_back(pid, kvx::platform::processStartTicks(pid));
  }

  result = runKvx("device stop");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "device stopped\n");
  result = runKvx("device stop");
  EXPECT_EQ(result.output, "device not running\n");

  // No strays: processes, the socket, run files, shared objects, the port.
  for (auto [pid, ticks] : processes) EXPECT_FALSE(kvx::platform::processIsRunning(pid, ticks)) << pid;
  EXPECT_FALSE(std::filesystem::exists(home() / "run" / "agentx.sock"));
  // The lock file may stay behind; any other name left in the run directory fails the test.
  for (const auto& entry : std::filesystem::directory_iterator(home() / "run"))
    EXPECT_EQ(entry.path().filename(), "supervisor.lock");
  EXPECT_EQ(kvx::platform::instanceObjectFiles(), std::vector<std::string>{});
  EXPECT_TRUE(portFree(port_));
  EXPECT_NE(readFile(home() / "log" / "supervisor.log").find("device stopped"), std::string::npos);
}

TEST_F(DeviceCommandTest, AKilledServiceIsStartedAgainAndLogged) {
  // A sub-agent from the registry, run and watched like the others.
  ASSERT_EQ(runKvx("reg set 'HKLM\\Software\\Velmora\\Device\\SubAgents\\sleeper' CommandLine REG_SZ "
                   "\"/bin/sh -c 'exec sleep 1000'\"")
                .exitCode,
            0);
  // The sub-agent's registry entry is written before this start, so the sleeper is started along
  // with the two built-in services and gets position 2, after snmpd at 0 and the bridge at 1.
  KvxResult result = runKvx("device start");
  ASSERT_EQ(result.exitCode, 0) << result.output << readFile(home() / "log" / "supervisor.log");
  const struct {
    const char* name;
    int position;  // in the start order, the event's first parameter
    // Services expected to get a new pid along with the killed one. It is empty in all three
    // cases: the others must keep running.
    std::vector<std::string> restartedWithIt;
  } cases[] = {
      {"sleeper", 2, {}},
      // The next bridge takes over the sub-agents' sessions; they go on.
      {"agentx-bridge", 1, {}},
      // The bridge replays the sub-agents' sessions to the new agent.
      {"snmpd", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, since the case before has replaced one of the processes.
    const std::map<std::string, pid_t> before = pids();
    ASSERT_GT(before.at(c.name), 0);
    ASSERT_TRUE(kvx::platform::signalProcess(before.at(c.name), kvx::platform::ProcessSignal::Kill));
    json after;
    // The lambda fills after by reference, so the last status seen serves both the failure message
    // and the comparison below.
    ASSERT_TRUE(eventually([&] {
      after = status();
      // A new pid alone would not show that the device works again, so the overall health has to
      // be back as well. The restart count is the service's own: each is killed once, so 1 is
      // right in every case.
      if (!after["healthy"].get<bool>()) return false;
      for (const json& s : after["services"])
        if (s["name"] == c.name) return s["pid"].get<pid_t>() != before.at(c.name) && s["restarts"] == 1;
      return false;
    })) << after.dump(2) << readFile(home() / "log" / "supervisor.log");
    for (const json& s : after["services"]) {
      const std::string name = s["name"];
      const bool restarted = name == c.name || std::find(c.restartedWithIt.begin(), c.restartedWithIt.end(), name) !=
                                                   c.restartedWithIt.end();
      // Compares two truth values, so it checks both ways: the killed service must have a new pid,
      // and a service not expected to restart must still have its old one.
      EXPECT_EQ(s["pid"].get<pid_t>() != before.at(name), restarted) << name;
    }
    EXPECT_NE(readFile(home() / "log" / "supervisor.log")
                  .find(std::string(c.name) + ": ended (killed by signal 9 (Killed)); starting it again"),
              std::string::npos);
    // The event log holds it too: the service's position and 0x100 + 9.
    char event[64];
    // For the bridge, position 1, the text ends in 0x00000001 0x00000109. The whole line is 46
    // characters, which fits the buffer with its terminator.
    std::snprintf(event, sizeof event, "0x81A00002 ServiceEnded  0x%08X 0x00000109", c.position);
    result = runKvx("log show");
    EXPECT_NE(result.output.find(event), std::string::npos) << result.output;
  }
  // By now the sub-agent, the bridge and snmpd have all been replaced, and the agent must still
  // answer on the same port.
  result = runKvx("snmp get 127.0.0.1:" + std::to_string(port_) + " public 1.3.6.1.2.1.1.1.0");
  EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST_F(DeviceCommandTest, ASubAgentReachesTheDevicesAgentThroughItsBridge) {
  if (!kvx::test::NetSnmpTool::available("snmpget")) GTEST_SKIP() << "net-snmp's snmpget is needed";
  using namespace kvx::agentx::test;
  KvxResult result = runKvx("device start");
  ASSERT_EQ(result.exitCode, 0) << result.output << readFile(home() / "log" / "supervisor.log");

  // The test plays a sub-agent: announce, own mailbox, Open, Register.
  std::vector<uint8_t> name(20, 0);
  // The name fills a fixed block of 20 bytes: ten letters, then ten zeros. Sent alone it is the
  // announcement; later it goes in front of each PDU. A name longer than 20 characters would be
  // copied past the end of the block.
  const std::string agentName = "DEVICETEST";
  std::copy(agentName.begin(), agentName.end(), name.begin());
  // This mailbox is opened, not created: it belongs to the running device, so the start above has
  // to come first.
  kvx_LocalMailbox master("AGENTX_MASTER");
  ASSERT_EQ(master.open(), kvx_IPC::Success);
  ASSERT_EQ(master.write(name.data(), 20), kvx_IPC::Success);
  // Replies arrive in the mailbox that bears the announced name, so it must exist before the Open
  // PDU is sent. Its 1500 matches the buffer that receive reads into.
  kvx_LocalMailbox own(agentName.c_str(), 1500, 1);
  ASSERT_EQ(own.create(), kvx_IPC::Success);
  auto send = [&](const std::vector<uint8_t>& pdu) {
    std::vector<uint8_t> message = name;
    message.insert(message.end(), pdu.begin(), pdu.end());
    return master.write(message.data(), static_cast<int32_t>(message.size()));
  };
  auto receive = [&] {
    std::vector<uint8_t> buffer(1500);
    int32_t length = 0;
    // A failed read becomes an empty vector, so the size checks after each call stop the test
    // before it looks at bytes that are not there.
    if (own.read(buffer.data(), 1500, &length, 10000) != kvx_IPC::Success) return std::vector<uint8_t>{};
    buffer.resize(static_cast<size_t>(length));
    return buffer;
  };
  ASSERT_EQ(send(openPdu(false, "device test")), kvx_IPC::Success);
  const std::vector<uint8_t> opened = receive();
  // An AgentX response is at least 28 bytes: the 20-byte header, then four bytes of uptime and two
  // each for error and index.
  ASSERT_GE(opened.size(), 28u);
  ASSERT_EQ(responseError(opened), 0);
  // The master assigns the session id in its answer to Open, and Register has to carry it, so the
  // two cannot be sent together.
  const uint32_t session = kvx::agentx::readHeader(opened)->sessionId;
  ASSERT_EQ(send(registerPdu(false, session, {1, 3, 6, 1, 4, 1, 79931, 98})), kvx_IPC::Success);
  const std::vector<uint8_t> registered = receive();
  ASSERT_GE(registered.size(), 28u);
  ASSERT_EQ(responseError(registered), 0);

  // The tool must run alongside the test, because the test itself has to answer the request before
  // wait can succeed. With no retries and a five-second timeout, a late answer fails. The object
  // asked for lies inside the subtree registered above, so the request is routed here.
  kvx::test::NetSnmpTool get("snmpget", {"-v2c", "-c", "public", "-r", "0", "-t", "5", "-On",
                                         "127.0.0.1:" + std::to_string(port_), "1.3.6.1.4.1.79931.98.1.0"});
  const std::vector<uint8_t> request = receive();
  ASSERT_GE(request.size(), 20u);
  // The second byte of an AgentX header is the PDU type.
  EXPECT_EQ(request[1], kGet);
  ASSERT_EQ(send(answerGet(request, "through the device")), kvx_IPC::Success);
  EXPECT_EQ(get.wait(std::chrono::seconds(20)), 0) << get.output();
  EXPECT_NE(get.output().find("STRING: \"through the device\""), std::string::npos) << get.output();
}

TEST_F(DeviceCommandTest, AnAgentPortThatCannotBeUsedIsExplainedAndNothingStarts) {
  // The port held by someone else.
  int holder = -1;
  ASSERT_EQ(kvx::platform::udpOpen(&holder), 0u);
  ASSERT_EQ(kvx::platform::udpBind(holder, kvx::platform::parseDottedQuad("127.0.0.1"), port_), 0u);
  // Both refusals end with this same advice, so the complete output can be compared in each case.
  const std::string hint =
      "choose another port with: kvx reg set 'HKLM\\Software\\Velmora\\SNMP' AgentPort REG_DWORD <port>\n";
  // The holder socket stays bound until this start has returned; closing it earlier would free the
  // port and let the device come up.
  KvxResult result = runKvx("device start");
  kvx::platform::udpClose(holder);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "kvx: device: the agent port " + std::to_string(port_) + " (udp:127.0.0.1:" +
                               std::to_string(port_) + ") is in use by another program; stop it or " + hint);
  EXPECT_EQ(runKvx("device status").output, "device: stopped\n");

  // The standard port needs privileges an ordinary user lacks.
  if (::geteuid() != 0) {
    setPort(161);
    result = runKvx("device start");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, "kvx: device: the agent port 161 (udp:127.0.0.1:161) needs privileges this user does not "
                             "have (ports below 1024 do); " + hint);
  }
  EXPECT_EQ(runKvx("device status").output, "device: stopped\n");
  // Refused starts must leave no shared objects behind either, not merely report the device as
  // stopped.
  EXPECT_EQ(kvx::platform::instanceObjectFiles(), std::vector<std::string>{});
}

}  // namespace
