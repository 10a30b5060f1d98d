// The wedge end to end: the device API's wedge functions, kvx wedge and
// net-snmp's own tools against the device's agent with the wedge sub-agent,
// all started by kvx device in the test's own instance on a free port.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kvx/devapi.h"
#include "kvx/devapi/wedge_community.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/registry_key.h"
#include "net_snmp_tool.h"
#include "private_snmpd.h"
#include "run_kvx.h"
#include "test_instance.h"

namespace {

namespace dst = kvx::status::devapi;
using kvx::test::KvxResult;
using kvx::test::runKvx;

// Ends with a dot so that a test can append column and row: "3.2" is the preamble of the second
// device.
constexpr char kEntry[] = "1.3.6.1.4.1.79931.15.3.2.1.1.";

// A file that cannot be opened gives an empty string, which is enough here, since the text only
// adds detail to failure messages.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The buffer starts as "unset", so a call that reports success without writing anything is not
// mistaken for an empty preamble. EXPECT is used because ASSERT cannot return from a function with
// a result.
std::u16string preambleOf(const char16_t* device) {
  char16_t text[256] = u"unset";
  EXPECT_EQ(KVXWedgeGetPreamble(device, text), dst::kSuccess);
  return text;
}

// Gives each test a registry, a port and a running device of its own. The port is chosen and
// stored before the start, and TearDown runs before instance_ is destroyed, so a device stopped
// there still has its home directory.
class WedgeDeviceTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (kvx::test::PrivateSnmpd::program().empty()) GTEST_SKIP() << "net-snmp's snmpd is needed";
    port_ = kvx::test::freeUdpPort();
    ASSERT_NE(port_, 0);
    KvxResult result = runKvx(std::string("reg import ") + KVX_DEFAULT_DEVICE_REG);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // Set after the import, so that a port in the imported file cannot replace the free one.
    result = runKvx("reg set 'HKLM\\Software\\Velmora\\SNMP' AgentPort REG_DWORD " + std::to_string(port_));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    start();
  }
  void TearDown() override {
    if (!IsSkipped()) (void)runKvx("device stop");
  }

  // Starts the device and waits until the wedge sub-agent has registered
  // (before that the agent answers a get at once, with an error).
  void start() {
    // Tests also call this after a restart, so the command has to succeed when the device is
    // already running.
    const KvxResult result = runKvx("device start");
    ASSERT_EQ(result.exitCode, 0) << result.output << readFile(instance_.home() / "log" / "supervisor.log");
    uint32_t codePage = 0;
    // Up to 200 tries with 100 ms between them allow at least 20 seconds. The assertion after the
    // loop asks once more, so a device that never answers fails with the sub-agent's log.
    for (int i = 0; i < 200 && KVXWedgeGetCodePage(u"SCANNER1", &codePage) != dst::kSuccess; ++i)
      kvx::platform::sleepMilliseconds(100);
    ASSERT_EQ(KVXWedgeGetCodePage(u"SCANNER1", &codePage), dst::kSuccess)
        << readFile(instance_.home() / "log" / "wedge.log");
  }

  std::string target() const { return "127.0.0.1:" + std::to_string(port_); }

  kvx::test::TestInstance instance_;
  uint16_t port_ = 0;
};

TEST_F(WedgeDeviceTest, EveryFunctionRoundTripsThroughTheAgent) {
  // The shipped registry holds the built-in key and default community.
  EXPECT_EQ(kvx::devapi::communityKey(), kvx::devapi::kShippedCommunityKey);
  EXPECT_EQ(kvx::devapi::writeCommunity(), kvx::devapi::kShippedDefaultCommunity);
  // Shipped: enabled, empty texts, the device's ANSI code page.
  uint8_t flag = 7;
  // The flag starts at 7, neither of the valid answers, so a call that leaves it unwritten fails
  // the next check.
  ASSERT_EQ(KVXWedgeIsEnabled(u"default", &flag), dst::kSuccess);
  EXPECT_EQ(flag, 1);
  uint32_t codePage = 0;
  ASSERT_EQ(KVXWedgeGetCodePage(u"SCANNER2", &codePage), dst::kSuccess);
  EXPECT_EQ(codePage, 1252u);

  EXPECT_EQ(KVXWedgeDisable(u"SCANNER2"), dst::kSuccess);
  // Both questions read the same state cell, so their answers have to be opposite after each
  // change.
  EXPECT_EQ(KVXWedgeIsDisabled(u"SCANNER2", &flag), dst::kSuccess);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(KVXWedgeIsEnabled(u"SCANNER2", &flag), dst::kSuccess);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(KVXWedgeIsEnabled(u"default", &flag), dst::kSuccess);
  EXPECT_EQ(flag, 1) << "the default device is SCANNER1, untouched";
  EXPECT_EQ(KVXWedgeEnable(u"SCANNER2"), dst::kSuccess);
  EXPECT_EQ(KVXWedgeIsDisabled(u"SCANNER2", &flag), dst::kSuccess);
  EXPECT_EQ(flag, 0);

  // The three text settings have functions of the same shape, so one loop can put them all through
  // the same steps.
  const struct {
    const char* name;
    uint32_t (*set)(const char16_t*, const char16_t*);
    uint32_t (*get)(const char16_t*, char16_t*);
  } texts[] = {{"preamble", KVXWedgeSetPreamble, KVXWedgeGetPreamble},
               {"postamble", KVXWedgeSetPostamble, KVXWedgeGetPostamble},
               {"grid", KVXWedgeSetDataGrid, KVXWedgeGetDataGrid}};
  for (const auto& t : texts) {
    SCOPED_TRACE(t.name);
    // Reaches the limit exactly: the accented letter takes one byte in page 1252. In UTF-8 it
    // would take two, making 128 bytes, one too many. The carriage return checks that control
    // characters pass unchanged.
    const std::u16string value = u"\u00e9\r" + std::u16string(125, u'x');  // 127 bytes
    // Written under "default" and read back as SCANNER1, which shows that both names lead to the
    // same row.
    EXPECT_EQ(t.set(u"default", value.c_str()), dst::kSuccess);
    char16_t got[256] = {};
    EXPECT_EQ(t.get(u"SCANNER1", got), dst::kSuccess);
    EXPECT_EQ(std::u16string(got), value);
    EXPECT_EQ(t.get(u"SCANNER2", got), dst::kSuccess);
    EXPECT_EQ(std::u16string(got), u"") << "the other row keeps its own";
  }
  // The capital letter is deliberate: the name of the default device is matched without regard to
  // case.
  EXPECT_EQ(KVXWedgeSetCodePage(u"Default", 437), dst::kSuccess);
  EXPECT_EQ(KVXWedgeGetCodePage(u"SCANNER1", &codePage), dst::kSuccess);
  EXPECT_EQ(codePage, 437u);

  // The imported registry has no such device, so the call is refused with a status of its own
  // instead of a time-out.
  EXPECT_EQ(KVXWedgeEnable(u"SCANNER3"), dst::kNoSuchReaderDevice);
}

TEST_F(WedgeDeviceTest, SetsTheAgentRefusesAreReportedAndChangeNothing) {
  EXPECT_EQ(KVXWedgeSetCodePage(u"SCANNER1", 12345), dst::kAgentBadValue) << "not a code page of the device";
  uint32_t codePage = 0;
  EXPECT_EQ(KVXWedgeGetCodePage(u"SCANNER1", &codePage), dst::kSuccess);
  // The value was refused in the checking phase, before anything was written, so the shipped page
  // is still there.
  EXPECT_EQ(codePage, 1252u);

  // The read community takes no writes: the version 1 answer is noSuchName.
  const std::vector<uint8_t> readOnly = kvx::devapi::scrambleCommunity("public");
  kvx::platform::RegistryKey security;
  ASSERT_EQ(kvx::platform::RegistryKey::open(kvx::platform::HKEY_LOCAL_MACHINE, kvx::devapi::kSecurityPath, &security),
            0u);
  // Written straight to the registry in the scrambled form that the library expects. The library
  // uses it from its next call on, without a restart of the device.
  ASSERT_EQ(kvx::platform::regSetValue(security.get(), kvx::devapi::kWriteCommunityValue, kvx::platform::REG_BINARY,
                                       readOnly.data(), static_cast<uint32_t>(readOnly.size())),
            0u);
  EXPECT_EQ(KVXWedgeSetPreamble(u"SCANNER1", u"no"), dst::kAgentNoSuchName);
  EXPECT_EQ(preambleOf(u"SCANNER1"), u"") << "reads still work with it";
}

TEST_F(WedgeDeviceTest, AWrongCommunityOrAStoppedAgentTimesOut) {
  const std::vector<uint8_t> wrong = kvx::devapi::scrambleCommunity("wrong");
  kvx::platform::RegistryKey security;
  ASSERT_EQ(kvx::platform::RegistryKey::open(kvx::platform::HKEY_LOCAL_MACHINE, kvx::devapi::kSecurityPath, &security),
            0u);
  ASSERT_EQ(kvx::platform::regSetValue(security.get(), kvx::devapi::kWriteCommunityValue, kvx::platform::REG_BINARY,
                                       wrong.data(), static_cast<uint32_t>(wrong.size())),
            0u);
  // The agent drops requests of an unknown community: the target's time-out.
  EXPECT_EQ(KVXWedgeEnable(u"SCANNER1"), 100u);
  ASSERT_EQ(kvx::platform::regDeleteValue(security.get(), kvx::devapi::kWriteCommunityValue), 0u);
  EXPECT_EQ(KVXWedgeEnable(u"SCANNER1"), dst::kSuccess) << "the default community again";

  // TearDown stops the device a second time and ignores the result, so stopping it here does no
  // harm.
  ASSERT_EQ(runKvx("device stop").exitCode, 0);
  char16_t text[256];
  EXPECT_EQ(KVXWedgeGetPreamble(u"SCANNER1", text), 100u);
}

TEST_F(WedgeDeviceTest, ValuesSurviveARestartAndNetSnmpSeesTheSameTable) {
  // Changes the second row only, so the checks after the restart also show that rows still belong
  // to the same devices.
  ASSERT_EQ(KVXWedgeSetPreamble(u"SCANNER2", u"<stx>"), dst::kSuccess);
  ASSERT_EQ(KVXWedgeDisable(u"SCANNER2"), dst::kSuccess);
  const KvxResult restart = runKvx("device restart");
  ASSERT_EQ(restart.exitCode, 0) << restart.output;
  // The restart command can return before the sub-agent has registered; start() waits until the
  // table answers.
  start();
  EXPECT_EQ(preambleOf(u"SCANNER2"), u"<stx>");
  uint8_t disabled = 0;
  EXPECT_EQ(KVXWedgeIsDisabled(u"SCANNER2", &disabled), dst::kSuccess);
  EXPECT_EQ(disabled, 1);

  if (!kvx::test::NetSnmpTool::available("snmpget")) GTEST_SKIP() << "net-snmp's snmpget is needed";
  // Asks for the preamble and state of SCANNER2 (3.2 and 2.2) and the code page of SCANNER1 (6.1).
  // The option -On prints numeric identifiers with a leading dot, which is why the expected texts
  // begin with one.
  kvx::test::NetSnmpTool get("snmpget", {"-v1", "-c", "public", "-On", target(), std::string(kEntry) + "3.2",
                                         std::string(kEntry) + "2.2", std::string(kEntry) + "6.1"});
  ASSERT_EQ(get.wait(), 0) << get.output();
  EXPECT_NE(get.output().find("." + std::string(kEntry) + "3.2 = STRING: \"<stx>\""), std::string::npos)
      << get.output();
  EXPECT_NE(get.output().find("." + std::string(kEntry) + "2.2 = INTEGER: 0"), std::string::npos) << get.output();
  EXPECT_NE(get.output().find("." + std::string(kEntry) + "6.1 = INTEGER: 1252"), std::string::npos) << get.output();

  // The opposite direction: net-snmp writes the postamble of row 1 and the device API has to read
  // the same text.
  kvx::test::NetSnmpTool set("snmpset", {"-v1", "-c", "mnbvcxz", "-On", target(), std::string(kEntry) + "4.1", "s",
                                         "from net-snmp"});
  ASSERT_EQ(set.wait(), 0) << set.output();
  char16_t text[256];
  EXPECT_EQ(KVXWedgeGetPostamble(u"SCANNER1", text), dst::kSuccess);
  EXPECT_EQ(std::u16string(text), u"from net-snmp");

  // The agent's own refusals, as net-snmp reports them.
  const struct {
    const char* name;
    std::vector<std::string> value;
  } refused[] = {{"state 2", {std::string(kEntry) + "2.1", "i", "2"}},
                 {"text of 128", {std::string(kEntry) + "5.1", "s", std::string(128, 'g')}},
                 {"state as text", {std::string(kEntry) + "2.1", "s", "1"}}};
  // The sub-agent refuses these for three different reasons, wrongValue, wrongLength and
  // wrongType. SNMP version 1 has no such distinctions, so each arrives as badValue.
  for (const auto& r : refused) {
    std::vector<std::string> arguments = {"-v1", "-c", "mnbvcxz", "-On", target()};
    arguments.insert(arguments.end(), r.value.begin(), r.value.end());
    kvx::test::NetSnmpTool bad("snmpset", arguments);
    EXPECT_NE(bad.wait(), 0) << r.name;
    EXPECT_NE(bad.output().find("badValue"), std::string::npos) << r.name << ": " << bad.output();
  }
  uint8_t enabled = 0;
  // Two of the refused sets aimed at this cell; it has to be enabled as before.
  EXPECT_EQ(KVXWedgeIsEnabled(u"SCANNER1", &enabled), dst::kSuccess);
  EXPECT_EQ(enabled, 1);
}

TEST_F(WedgeDeviceTest, KvxWedgeShowsSetsAndChangesTheCommunity) {
  // The C++ escape puts a real ESC byte on the command line, and the quotes keep the shell from
  // treating the bracket as a pattern. The postamble is left out on purpose: show must still print
  // it as empty.
  KvxResult result = runKvx("wedge set SCANNER2 --disable --preamble '\x1b[' --grid g1 --codepage 850");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  result = runKvx("wedge show");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // The match includes the padding between columns, so a changed column width fails here too. This
  // row also shows that setting SCANNER2 left SCANNER1 alone.
  EXPECT_NE(result.output.find("SCANNER1        enabled  1252      \"\"              \"\"              \"\""),
            std::string::npos)
      << result.output;
  // The ESC byte has to appear as the four characters \x1B, so that showing a preamble cannot send
  // control codes to the terminal.
  EXPECT_NE(result.output.find("SCANNER2        disabled 850       \"\\x1B[\"         \"\"              \"g1\""),
            std::string::npos)
      << result.output;
  result = runKvx("wedge show default");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // "default" stands for SCANNER1, so the other device must not be listed.
  EXPECT_EQ(result.output.find("SCANNER2"), std::string::npos) << result.output;

  result = runKvx("wedge set SCANNER2 --codepage 12345");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.output.find("0xC1910103"), std::string::npos) << result.output;
  result = runKvx("wedge set NOPE --enable");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.output.find("0xC1910012"), std::string::npos) << result.output;
  // One byte over the limit. The code printed differs from the one for the refused code page, so
  // the user can tell the two errors apart.
  result = runKvx("wedge set SCANNER1 --preamble " + std::string(128, 'p'));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.output.find("0xC1910021"), std::string::npos) << result.output;

  // A new community: stored scrambled for the library, added to the
  // agent's write communities, taken by the agent after a restart.
  result = runKvx("wedge community set n3w-c0mm");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  // Reads the stored value back through the library, which has to unscramble it to the text given
  // on the command line.
  EXPECT_EQ(kvx::devapi::writeCommunity(), "n3w-c0mm");
  ASSERT_EQ(runKvx("device restart").exitCode, 0);
  start();
  // Succeeds only if the library and the restarted agent agree on the new community.
  EXPECT_EQ(KVXWedgeSetPostamble(u"SCANNER1", u"n3w"), dst::kSuccess);
  // A plain return keeps the checks made so far as a pass; a skip would mark the whole test as
  // skipped.
  if (!kvx::test::NetSnmpTool::available("snmpset")) return;
  // Sends the new community without the library's help, which shows that the agent itself accepts
  // it for writes.
  kvx::test::NetSnmpTool set("snmpset", {"-v1", "-c", "n3w-c0mm", "-On", target(), std::string(kEntry) + "2.1", "i", "0"});
  EXPECT_EQ(set.wait(), 0) << set.output();
}

}  // namespace
