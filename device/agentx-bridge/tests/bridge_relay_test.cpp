// The bridge between a real net-snmp agent and a sub-agent played by the
// test through mailboxes: hand-written AgentX PDUs go through unchanged in
// either byte order, a Get from net-snmp's snmpget reaches the test and its
// answer reaches snmpget, a PDU whose header lies is dropped, a sub-agent
// whose mailbox vanishes loses its registrations, and a sub-agent outlives
// the agent's restart, and the bridge's own death, with the session id it
// was given.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "agentx_header.h"
#include "agentx_test_pdus.h"
#include "bridge.h"
#include "kvx/ipc/local_mailbox.h"
#include "kvx/platform/child_process.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/unix_stream.h"
#include "net_snmp_tool.h"
#include "private_snmpd.h"
#include "test_instance.h"

namespace kvx::agentx {
namespace {

using namespace kvx::agentx::test;

// An enterprise subtree of the device's own, under which the test serves
// one scalar.
const std::vector<uint32_t> kSubtree = {1, 3, 6, 1, 4, 1, 79931, 99};
constexpr const char* kScalar = "1.3.6.1.4.1.79931.99.1.0";

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Repeats `check` every 20 ms for up to ten seconds until it holds.
template <class Check>
bool eventually(Check check) {
  for (int i = 0; i < 500; ++i) {
    if (check()) return true;
    platform::sleepMilliseconds(20);
  }
  return check();
}

// A sub-agent as the runtime is one: it announces itself on the master
// mailbox, then creates its own mailbox (1500 bytes, one message) and talks
// name + PDU.
class MailboxSubAgent {
public:
  explicit MailboxSubAgent(const std::string& name) : name_(name), master_(Bridge::kMasterMailbox) {
    EXPECT_EQ(master_.open(), kvx_IPC::Success);
    EXPECT_EQ(master_.write(nameField().data(), 20), kvx_IPC::Success);
    own_ = std::make_unique<kvx_LocalMailbox>(name.c_str(), 1500, 1);
    EXPECT_EQ(own_->create(), kvx_IPC::Success);
  }

  void send(const std::vector<uint8_t>& pdu) {
    std::vector<uint8_t> message = nameField();
    message.insert(message.end(), pdu.begin(), pdu.end());
    EXPECT_EQ(master_.write(message.data(), static_cast<int32_t>(message.size())), kvx_IPC::Success);
  }

  // The next PDU from the master, or nothing after `timeoutMs`.
  std::vector<uint8_t> receive(uint32_t timeoutMs = 10000) {
    std::vector<uint8_t> buffer(1500);
    int32_t length = 0;
    if (own_->read(buffer.data(), 1500, &length, timeoutMs) != kvx_IPC::Success) return {};
    buffer.resize(static_cast<size_t>(length));
    return buffer;
  }

  // Opens a session and registers the test's subtree; the session id.
  uint32_t connect(bool bigEndian) {
    send(openPdu(bigEndian, "kvx bridge test"));
    const std::vector<uint8_t> opened = receive();
    EXPECT_EQ(opened.size() >= kHeaderSize ? opened[1] : 0, kResponse);
    if (opened.size() < kHeaderSize + 8) return 0;
    EXPECT_EQ(responseError(opened), 0);
    const uint32_t session = readHeader(opened)->sessionId;
    send(registerPdu(bigEndian, session, kSubtree));
    const std::vector<uint8_t> registered = receive();
    EXPECT_EQ(registered.size() >= kHeaderSize + 8 ? responseError(registered) : 0xFFFF, 0);
    return session;
  }

  // The sub-agent's own mailbox goes away as it does when its process dies.
  void vanish() { own_.reset(); }

private:
  std::vector<uint8_t> nameField() const {
    std::vector<uint8_t> field(20, 0);
    std::copy(name_.begin(), name_.end(), field.begin());
    return field;
  }

  std::string name_;
  kvx_LocalMailbox master_;
  std::unique_ptr<kvx_LocalMailbox> own_;
};

class BridgeRelayTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (kvx::test::PrivateSnmpd::program().empty() || !kvx::test::NetSnmpTool::available("snmpget"))
      GTEST_SKIP() << "net-snmp's snmpd and snmpget are needed";
    socket_ = (instance_.home() / "agentx.sock").string();
    startAgent();
    if (!agent_->running()) GTEST_SKIP() << agent_->failure();

    startBridge();
    ASSERT_TRUE(eventually([] {
      kvx_LocalMailbox master(Bridge::kMasterMailbox);
      return master.open() == kvx_IPC::Success;
    })) << readFile(instance_.home() / "bridge.log");
  }

  void startBridge() {
    platform::ProcessSpec spec{{KVX_BRIDGE_PROGRAM, "--agentx-socket", socket_, "--probe-interval", "100",
                                "--status-file", statusFile().string(), "--book-file", bookFile().string()},
                               {"KVX_DEBUG_FILE=" + debugFile().string()},
                               instance_.home() / "bridge.log",
                               {}};
    ASSERT_EQ(platform::ChildProcess::start(spec, &bridge_), 0u);
  }

  void TearDown() override {
    if (bridge_.running()) {
      bridge_.signal(platform::ProcessSignal::Terminate);
      std::optional<platform::ExitStatus> status = bridge_.wait(10000);
      EXPECT_TRUE(status && *status == platform::ExitStatus{}) << readFile(instance_.home() / "bridge.log");
      if (!status) bridge_.signal(platform::ProcessSignal::Kill), (void)bridge_.wait(platform::kInfinite);
    }
  }

  std::filesystem::path debugFile() const { return instance_.home() / "bridge-debug.log"; }
  std::filesystem::path statusFile() const { return instance_.home() / "bridge-status.json"; }
  std::filesystem::path bookFile() const { return instance_.home() / "bridge-book.json"; }

  // A (new) agent on the test's AgentX socket, once it accepts connections.
  void startAgent() {
    kvx::test::SnmpdOptions options;
    options.extraConfig = {"master agentx", "agentXSocket " + socket_, "agentXPerms 0600 0700"};
    agent_ = std::make_unique<kvx::test::PrivateSnmpd>(options);
    if (!agent_->running()) return;
    ASSERT_TRUE(eventually([&] {
      platform::UnixStream probe;
      return platform::UnixStream::connect(socket_, &probe) == 0;
    })) << agent_->log();
  }

  // snmpget of the scalar, served by `subAgent` as `value`: the Get it
  // receives carries `session`, and snmpget prints the value. Right after
  // the agent started, the bridge may not have replayed the registration
  // yet (the agent then answers noSuchObject itself): tried again then.
  void getIsServed(MailboxSubAgent& subAgent, uint32_t session, const std::string& value) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      auto tool = startSnmpget();
      const std::vector<uint8_t> get = subAgent.receive(2000);
      if (get.empty()) {
        (void)snmpget(*tool);
        // A Get that came after all is not left for the next attempt.
        while (!subAgent.receive(50).empty()) {
        }
        continue;
      }
      ASSERT_GE(get.size(), kHeaderSize);
      EXPECT_EQ(get[1], kGet);
      EXPECT_EQ(readHeader(get)->sessionId, session);
      subAgent.send(answerGet(get, value));
      auto [code, output] = snmpget(*tool);
      EXPECT_EQ(code, 0) << output;
      EXPECT_NE(output.find("STRING: \"" + value + "\""), std::string::npos) << output;
      return;
    }
    ADD_FAILURE() << "no Get reached the sub-agent";
  }

  // snmpget of the test's scalar through the agent: its exit code and output.
  std::pair<int, std::string> snmpget(kvx::test::NetSnmpTool& tool) {
    const int code = tool.wait(std::chrono::seconds(20));
    return {code, tool.output()};
  }
  std::unique_ptr<kvx::test::NetSnmpTool> startSnmpget() {
    return std::make_unique<kvx::test::NetSnmpTool>(
        "snmpget", std::vector<std::string>{"-v2c", "-c", "public", "-r", "0", "-t", "5", "-On",
                                            "127.0.0.1:" + std::to_string(agent_->port()), kScalar});
  }

  kvx::test::TestInstance instance_;
  std::string socket_;
  std::unique_ptr<kvx::test::PrivateSnmpd> agent_;
  platform::ChildProcess bridge_;
};

TEST_F(BridgeRelayTest, AGetFromSnmpgetReachesTheSubAgentAndItsAnswerComesBackInEitherByteOrder) {
  const struct {
    const char* name;
    bool bigEndian;
  } cases[] = {{"LITTLEAGENT", false}, {"BIGAGENT", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MailboxSubAgent subAgent(c.name);
    const uint32_t session = subAgent.connect(c.bigEndian);
    ASSERT_NE(session, 0u);

    auto tool = startSnmpget();
    const std::vector<uint8_t> get = subAgent.receive();
    ASSERT_GE(get.size(), kHeaderSize);
    const Header header = *readHeader(get);
    EXPECT_EQ(header.type, kGet);
    EXPECT_EQ(header.sessionId, session);
    // The agent answers in the byte order the sub-agent chose.
    EXPECT_EQ((header.flags & kNetworkByteOrder) != 0, c.bigEndian);
    subAgent.send(answerGet(get, std::string("served by ") + c.name));
    auto [code, output] = snmpget(*tool);
    EXPECT_EQ(code, 0) << output;
    EXPECT_NE(output.find(std::string("STRING: \"served by ") + c.name + "\""), std::string::npos) << output;
    subAgent.send(PduWriter(kClose, c.bigEndian, session, 0, 3).u8(5).u8(0).u8(0).u8(0).finish());
  }
}

TEST_F(BridgeRelayTest, ASubAgentWhoseMailboxVanishesLosesItsRegistrationsAndNothingHangs) {
  MailboxSubAgent subAgent("SHORTLIVED");
  ASSERT_NE(subAgent.connect(false), 0u);
  auto tool = startSnmpget();
  const std::vector<uint8_t> get = subAgent.receive();
  ASSERT_FALSE(get.empty());
  subAgent.send(answerGet(get, "still here"));
  EXPECT_EQ(snmpget(*tool).first, 0);

  subAgent.vanish();
  std::string last;
  EXPECT_TRUE(eventually([&] {
    auto again = startSnmpget();
    auto [code, output] = snmpget(*again);
    last = output;
    // Every request is answered in time, first by the session's end and
    // then by the agent without the registration.
    EXPECT_NE(code, -1) << output;
    return output.find("No Such Object") != std::string::npos;
  })) << last;
  EXPECT_NE(readFile(debugFile()).find("session of SHORTLIVED ends: its mailbox is gone"), std::string::npos);
}

TEST_F(BridgeRelayTest, APduWhoseHeaderLiesIsDroppedAndTheSubAgentGoesOn) {
  MailboxSubAgent subAgent("LIAR");
  std::vector<uint8_t> tooLong = openPdu(false, "x");
  tooLong[16] += 4;
  std::vector<uint8_t> badVersion = openPdu(false, "x");
  badVersion[0] = 2;
  // Its 1492 bytes and the name make a message over 1500 bytes.
  std::vector<uint8_t> oversized = PduWriter(kOpen, false, 0, 0, 1).u8(5).u8(0).u8(0).u8(0).oid({}).octets(std::string(1460, 'a')).finish();
  const struct {
    std::vector<uint8_t> pdu;
    const char* debugLine;
  } cases[] = {
      {tooLong, "a PDU from LIAR is dropped: payload length 20 does not match the 16 bytes after the header"},
      {badVersion, "a PDU from LIAR is dropped: version 2 is not 1"},
      {oversized, "a PDU from LIAR is dropped: payload length 1472 makes the PDU longer than 1480 bytes"},
      {std::vector<uint8_t>(10, 1), "a PDU from LIAR is dropped: shorter than a PDU header"},
  };
  for (const auto& c : cases) subAgent.send(c.pdu);
  // Messages are handled in order: once the valid Open is answered, every
  // lie before it has been dealt with.
  EXPECT_NE(subAgent.connect(false), 0u);
  const std::string debug = readFile(debugFile());
  for (const auto& c : cases) EXPECT_NE(debug.find(c.debugLine), std::string::npos) << c.debugLine << "\n" << debug;
}

TEST_F(BridgeRelayTest, AfterTheAgentRestartsTheSubAgentIsServedAgainUnderTheSessionIdItWasGiven) {
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian);
    MailboxSubAgent subAgent(bigEndian ? "BIGSURVIVOR" : "SURVIVOR");
    const uint32_t session = subAgent.connect(bigEndian);
    ASSERT_NE(session, 0u);
    getIsServed(subAgent, session, "before");

    agent_.reset();
    startAgent();
    ASSERT_TRUE(agent_->running()) << agent_->failure();
    // The bridge re-opened the session and replayed the registration on its
    // own; the sub-agent hears nothing of it but the next request, under
    // its old session id.
    getIsServed(subAgent, session, "after");
    EXPECT_NE(readFile(debugFile()).find("replaying 1 session(s) of " + std::string(bigEndian ? "BIG" : "") +
                                         "SURVIVOR"),
              std::string::npos);
    subAgent.send(PduWriter(kClose, bigEndian, session, 0, 3).u8(5).u8(0).u8(0).u8(0).finish());
  }
}

// The bridge is killed; a new one takes over the master mailbox the
// sub-agent still holds, with the books the one before saved: the sub-agent
// goes on under its session id, and what it wrote while no bridge ran is
// answered once.
TEST_F(BridgeRelayTest, AfterTheBridgeIsKilledTheNextOneServesTheSubAgentUnderTheSessionIdItWasGiven) {
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian);
    MailboxSubAgent subAgent(bigEndian ? "BIGORPHAN" : "ORPHAN");
    const uint32_t session = subAgent.connect(bigEndian);
    ASSERT_NE(session, 0u);
    getIsServed(subAgent, session, "before");

    bridge_.signal(platform::ProcessSignal::Kill);
    ASSERT_TRUE(bridge_.wait(10000));
    // Written to nobody: a second subtree, and a ping of the session.
    const std::vector<uint32_t> second = {1, 3, 6, 1, 4, 1, 79931, 98};
    subAgent.send(registerPdu(bigEndian, session, second));
    startBridge();
    const std::vector<uint8_t> registered = subAgent.receive();
    ASSERT_GE(registered.size(), kHeaderSize + 8) << readFile(instance_.home() / "bridge.log");
    EXPECT_EQ(registered[1], kResponse);
    EXPECT_EQ(readHeader(registered)->sessionId, session);
    EXPECT_EQ(responseError(registered), 0);
    EXPECT_TRUE(subAgent.receive(300).empty());  // answered once

    getIsServed(subAgent, session, "after");
    EXPECT_NE(readFile(instance_.home() / "bridge.log").find("taken over from the bridge before"), std::string::npos);
    EXPECT_NE(readFile(debugFile()).find("replaying 1 session(s) of " + std::string(bigEndian ? "BIG" : "") + "ORPHAN"),
              std::string::npos);
    // Both registrations are in the book the next bridge would read.
    const nlohmann::json book = nlohmann::json::parse(readFile(bookFile()), nullptr, false);
    ASSERT_FALSE(book.is_discarded());
    bool found = false;
    for (const nlohmann::json& entry : book["sub_agents"]) {
      if (entry["name"] != (bigEndian ? "BIGORPHAN" : "ORPHAN")) continue;
      found = true;
      ASSERT_EQ(entry["sessions"].size(), 1u);
      EXPECT_EQ(entry["sessions"][0]["session_id"], session);
      EXPECT_EQ(entry["sessions"][0]["registrations"].size(), 2u);
    }
    EXPECT_TRUE(found) << book.dump(1);
    subAgent.send(PduWriter(kClose, bigEndian, session, 0, 3).u8(5).u8(0).u8(0).u8(0).finish());
  }
}

// The books are gone: the next bridge does not take the mailbox over, and
// says why by its exit code.
TEST_F(BridgeRelayTest, ABridgeThatFindsTheBooksLostLeavesTheMailboxAlone) {
  MailboxSubAgent subAgent("FORSAKEN");
  ASSERT_NE(subAgent.connect(false), 0u);
  bridge_.signal(platform::ProcessSignal::Kill);
  ASSERT_TRUE(bridge_.wait(10000));
  std::filesystem::remove(bookFile());
  startBridge();
  const std::optional<platform::ExitStatus> ended = bridge_.wait(10000);
  ASSERT_TRUE(ended);
  EXPECT_EQ(*ended, (platform::ExitStatus{false, 3, 0})) << readFile(instance_.home() / "bridge.log");
  kvx_LocalMailbox successor(Bridge::kMasterMailbox);
  EXPECT_EQ(successor.create(), kvx_IPC::AlreadyExists);
}

TEST_F(BridgeRelayTest, ASubAgentThatRegistersWhileTheAgentIsDownIsAnsweredAndRegisteredOnceItIsBack) {
  agent_.reset();
  MailboxSubAgent subAgent("EARLYBIRD");
  // Open and Register are answered by the bridge in the agent's place.
  const uint32_t session = subAgent.connect(false);
  ASSERT_NE(session, 0u);

  startAgent();
  ASSERT_TRUE(agent_->running()) << agent_->failure();
  getIsServed(subAgent, session, "registered while the agent was down");
  nlohmann::json status;
  EXPECT_TRUE(eventually([&] {
    status = nlohmann::json::parse(readFile(statusFile()), nullptr, false);
    if (status.is_discarded() || status["sub_agents"].empty()) return false;
    const nlohmann::json& entry = status["sub_agents"][0];
    return entry["requests_served"] == 1 && entry["connected"] == true;
  })) << status.dump(1);
  const nlohmann::json& entry = status["sub_agents"][0];
  EXPECT_EQ(entry["name"], "EARLYBIRD");
  EXPECT_EQ(entry["subtrees"], nlohmann::json::array({"1.3.6.1.4.1.79931.99"}));
}

}  // namespace
}  // namespace kvx::agentx
