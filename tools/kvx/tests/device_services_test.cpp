// The pieces of kvx device that need no running device: command lines from
// the registry, the state file, the agent's configuration and the plan of
// services.
#include <gtest/gtest.h>

#include "agent_config.h"
#include "agent_probe.h"
#include "command_line.h"
#include "device_control.h"
#include "service_state.h"
#include "test_instance.h"

namespace kvx::device {
namespace {

// A quote or a trailing backslash left open makes the whole line unreadable, while a line without
// words gives an empty list. Quotes only mark stretches within a word, so 'it''s' is two quoted
// pieces that join to its, and "" alone still counts as a word. Inside double quotes a backslash
// escapes a quote but stays as it is before a letter such as b. Nothing is expanded: $HOME and
// *.so come out as written.
TEST(CommandLine, WordsAreSplitAndQuotedAsInAShell) {
  using Words = std::vector<std::string>;
  const struct {
    const char* text;
    // Keeps an empty line (a list with no words) apart from a line that cannot be split (nullopt).
    std::optional<Words> words;
  } cases[] = {
      {"", Words{}},
      {"  /bin/agent  -x  ", Words{"/bin/agent", "-x"}},
      {"a 'b c' \"d e\" f\\ g", Words{"a", "b c", "d e", "f g"}},
      {"'it''s' \"say \\\"hi\\\"\" \"a\\b\"", Words{"its", "say \"hi\"", "a\\b"}},
      {"'$HOME' *.so", Words{"$HOME", "*.so"}},
      {"\"\" ''", Words{"", ""}},
      {"a 'open", std::nullopt},
      {"a \"open", std::nullopt},
      {"a \\", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(splitCommandLine(c.text), c.words) << c.text;
}

TEST(ServiceState, TheStateFileReadsBackAndRejectsWhatIsNotOne) {
  // The tab in the detail is there on purpose: tabs separate the fields of the format, so a detail
  // written as it stands would read back as one field too many.
  const DeviceState state{"failed",
                          "snmpd ended\tat start",
                          {{"snmpd", 12, 345, 2, "running", ""}, {"agentx-bridge", 0, 0, 0, "waiting", "ended (exit code 1)"}}};
  std::optional<DeviceState> read = parseDeviceState(formatDeviceState(state));
  ASSERT_TRUE(read);
  DeviceState expected = state;
  expected.detail = "snmpd ended at start";  // a tab cannot survive the format
  EXPECT_EQ(*read, expected);
  // In order: no text at all, a first line that does not begin with device, a device line without
  // its detail field, a service with a negative pid, and a service line with five fields instead
  // of six. An empty detail still needs its tab.
  for (const char* text : {"", "services\trunning\t\n", "device\trunning\n", "device\trunning\t\nsnmpd\t-1\t0\t0\ts\t\n",
                           "device\trunning\t\nsnmpd\t1\t2\t3\trunning\n"})
    EXPECT_FALSE(parseDeviceState(text)) << text;
}

TEST(ServiceState, PidFilesReadBackAndBadOnesAreNone) {
  test::TestInstance instance;
  const std::filesystem::path path = instance.home() / "x.pid";
  ASSERT_EQ(writePidFile(path, 4321, 98765), 0u);
  std::optional<PidFile> read = readPidFile(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->pid, 4321);
  EXPECT_EQ(read->startTicks, 98765u);
  EXPECT_FALSE(readPidFile(instance.home() / "missing.pid"));
  // Writing a pid of 0 succeeds; it is the reader that turns it down. A caller therefore never
  // gets 0 from the file, which kill() would take as its own process group.
  ASSERT_EQ(writePidFile(path, 0, 5), 0u);
  EXPECT_FALSE(readPidFile(path));
}

// A community is written into a line of snmpd.conf, where a blank would end it, a # could start a
// comment and a line break would start a directive of its own, here an rwcommunity. The length
// limit is inclusive: 32 characters pass and 33 do not. Letters outside ASCII are refused too.
TEST(AgentConfig, CommunitiesThatWouldChangeTheConfigurationAreRefused) {
  const struct {
    std::string community;
    bool usable;
  } cases[] = {{"public", true},    {"mnbvcxz", true},        {"a-b_c.d@1", true}, {"", false},
               {"two words", false}, {"tab\there", false},    {"line\nrwcommunity x", false},
               {"#comment", false}, {"quo\"te", false},       {"back\\slash", false},
               {std::string(32, 'a'), true}, {std::string(33, 'a'), false}, {"caf\xc3\xa9", false}};
  for (const auto& c : cases) EXPECT_EQ(!communityFault(c.community), c.usable) << c.community;
}

TEST(AgentConfig, TheAgentListensOnlyOnLoopbackAtThePortWithTheCommunitiesOfTheSettings) {
  DeviceSettings settings;
  settings.agentPort = 16100;
  settings.readCommunity = "look";
  settings.writeCommunities = {"touch", "mnbvcxz"};
  const DeviceLayout layout{"/var/kvx/dev1"};
  // The whole text is compared, so a directive that is added, dropped or moved fails here. Write
  // communities keep the order of the settings, and each community line ends in the loopback
  // address as the only source it admits.
  EXPECT_EQ(agentConfigText(settings, layout),
            "# The device agent's configuration, written by `kvx device start` from the\n"
            "# device registry at every start; change the registry, not this file.\n"
            "agentaddress udp:127.0.0.1:16100\n"
            "master agentx\n"
            "agentXSocket /var/kvx/dev1/run/agentx.sock\n"
            "agentXPerms 0600 0700\n"
            "rocommunity look 127.0.0.1\n"
            "rwcommunity touch 127.0.0.1\n"
            "rwcommunity mnbvcxz 127.0.0.1\n");
  const std::vector<std::string> arguments = agentArguments("/usr/sbin/snmpd", layout);
  // Foreground, logging to standard output, this configuration file only.
  for (const char* flag : {"-f", "-Lo", "-C"})
    EXPECT_NE(std::find(arguments.begin(), arguments.end(), flag), arguments.end()) << flag;
  // The path belongs to -c only as the argument right after it, so the pair is checked by position
  // and not just by presence.
  const auto config = std::find(arguments.begin(), arguments.end(), "-c");
  ASSERT_NE(config, arguments.end());
  EXPECT_EQ(*(config + 1), "/var/kvx/dev1/run/snmpd.conf");
}

TEST(DevicePlan, SubAgentsWithUnusableSettingsAreLeftOutWithAReason) {
  if (agentProgram().empty()) GTEST_SKIP() << "net-snmp's snmpd is needed";
  DeviceSettings settings;
  // Two of these six can run. The others fail on an open quote, a blank command, a key that would
  // lead out of the log directory as a file name, and a key equal to the name of the agent's own
  // service.
  settings.subAgents = {{"wedge", "/opt/wedge --fast"},
                        {"own", "kvx-wedge-agent --name own"},
                        {"open", "/opt/x 'unclosed"},
                        {"empty", "  "},
                        {"../escape", "/bin/true"},
                        {"snmpd", "/bin/true"}};
  std::vector<std::string> problems;
  // Starts as true so that the check below proves planServices clears it: sub-agents that are left
  // out must not keep the device from starting.
  bool fatal = true;
  const std::vector<ServiceSpec> plan = planServices(settings, DeviceLayout{"/i"}, "/b/kvx-agentx-bridge", &problems, &fatal);
  EXPECT_FALSE(fatal);
  // The agent, the bridge and the two usable sub-agents, in that order. Sub-agents follow the
  // bridge because they reach the agent through it.
  ASSERT_EQ(plan.size(), 4u);
  EXPECT_EQ(plan[0].kind, ServiceKind::Agent);
  EXPECT_EQ(plan[1].kind, ServiceKind::Bridge);
  EXPECT_EQ(plan[1].process.arguments,
            (std::vector<std::string>{"/b/kvx-agentx-bridge", "--agentx-socket", "/i/run/agentx.sock", "--status-file",
                                      "/i/run/agentx-bridge.json", "--book-file", "/i/run/agentx-bridge-book.json"}));
  EXPECT_EQ(plan[2].name, "wedge");
  EXPECT_EQ(plan[2].process.arguments, (std::vector<std::string>{"/opt/wedge", "--fast"}));
  EXPECT_EQ(plan[2].process.outputFile, "/i/log/wedge.log");
  // A bare program name is the device's own program beside the bridge.
  EXPECT_EQ(plan[3].process.arguments, (std::vector<std::string>{"/b/kvx-wedge-agent", "--name", "own"}));
  for (const ServiceSpec& service : plan)
    EXPECT_NE(std::find(service.process.environment.begin(), service.process.environment.end(), "KVX_HOME=/i"),
              service.process.environment.end())
        << service.name;
  // One problem for each sub-agent left out, in the order of the settings. The keys refused for
  // their name are shown in quotes.
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "sub-agent open is left out: its CommandLine is not closed (a quote or a trailing backslash)",
                          "sub-agent empty is left out: its CommandLine is missing or empty",
                          "sub-agent \"../escape\" is left out: use letters, digits, '-', '_' and '.' in its key name",
                          "sub-agent \"snmpd\" is left out: use letters, digits, '-', '_' and '.' in its key name"}));
}

// Units below the largest one are padded to two digits, except hours after days: 273900 seconds
// are 3d 4h 05m. From a day on the seconds are dropped, while 3600 seconds still show theirs as 1h
// 00m 00s.
TEST(Durations, AreShownInTheLargestUnitsThatMatter) {
  const struct {
    uint64_t seconds;
    const char* text;
  } cases[] = {{0, "0s"}, {59, "59s"}, {60, "1m 00s"}, {3599, "59m 59s"}, {3600, "1h 00m 00s"},
               {86399, "23h 59m 59s"}, {86400 * 3 + 3600 * 4 + 5 * 60, "3d 4h 05m"}};
  for (const auto& c : cases) EXPECT_EQ(formatDuration(c.seconds), c.text);
}

}  // namespace
}  // namespace kvx::device
