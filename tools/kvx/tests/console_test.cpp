// What every kvx command shares, through the real program: exit codes,
// messages that name the command, --version, --help at every level, and the
// bash completion and man page the build made from the command definitions.
#include <gtest/gtest.h>

#include <fstream>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_kvx.h"
#include "test_instance.h"

namespace {

using Result = kvx::test::KvxResult;

Result kvx(const std::string& arguments) { return kvx::test::runKvx(arguments); }

TEST(ConsoleTest, ExitCodesAndMessages) {
  // The instance has to exist before the table below is built, because the first case takes its
  // expected text from instance.home().
  kvx::test::TestInstance instance;
  const struct {
    std::string arguments;
    // 0 is success, 2 a command line that kvx cannot accept, and 1 a well-formed command that
    // fails at its work, such as a query for a key that does not exist.
    int exitCode;
    std::string message;  // a fragment of the output
  } cases[] = {
      {"home", 0, instance.home().string()},
      {"--version", 0, "kvx " KVX_VERSION "\n"},
      {"", 2, "kvx: a command is needed: home, reg, format, log, snmp, scan"},
      {"add", 2, "kvx: unknown command 'add'"},
      {"reg add", 2, "kvx: reg: unknown command 'add' (reg has: import, export, query, set, delete"},
      {"log trace sideways", 2, "kvx: log trace: "},
      {"reg", 2, "kvx: reg: a command is needed: import, export, query, set, delete"},
      {"reg query", 2, "kvx: reg query: KEY is required\n(see kvx reg query --help)"},
      {"snmp get --bogus 1", 2, "kvx: snmp get: "},
      {"reg query 'HKLM\\Software\\Nothing'", 1, "kvx: HKEY_LOCAL_MACHINE\\Software\\Nothing: "},
      {"reg set 'HKLM\\Software\\T' N REG_DWORD x", 2, "kvx: REG_DWORD data is not a number"},
      {"format 99 123", 1, "kvx: format: '123' does not fit"},
      {"log filter --default-mask 99", 2, "kvx: --default-mask is above 15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result r = kvx(c.arguments);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
}

// The subcommands `kvx PATH --help` lists, read from the help text.
std::vector<std::string> helpCommands(const std::string& path) {
  // An empty path gives plain --help, so the same helper lists the top-level groups and, given a
  // group's name, its verbs.
  const Result r = kvx(path + " --help");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::vector<std::string> names;
  // A command without subcommands has no such heading and yields an empty list, so callers that
  // loop over its verbs do nothing. The heading and its newline are the 13 characters skipped
  // below.
  const size_t at = r.output.find("Subcommands:\n");
  if (at == std::string::npos) return names;
  std::istringstream lines(r.output.substr(at + 13));
  // The list ends at the first line that is not indented by two spaces, which keeps later sections
  // of the help out of it. The first word of a line is the name; the rest is dropped.
  for (std::string line; std::getline(lines, line) && line.rfind("  ", 0) == 0;) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    names.push_back(name);
  }
  return names;
}

// What the generated completion offers after `words`, run by bash itself.
std::set<std::string> completions(const std::string& words) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "kvx-completion-test.sh";
  // The stream is a temporary, so the script is flushed and closed at the end of this statement,
  // before bash reads it. For words "snmp" the array is (kvx snmp ''), three entries, and
  // COMP_CWORD is 2: _kvx completes the empty word after snmp.
  std::ofstream(file) << "source '" KVX_COMPLETION_FILE "'\nCOMP_WORDS=(kvx " << words
                      << " '')\nCOMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n_kvx\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
  const kvx::test::ProgramRun r = kvx::test::runProgram("bash", "'" + file.string() + "'");
  std::filesystem::remove(file);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::set<std::string> offered;
  std::istringstream lines(r.output);
  // With no offers printf still prints one empty line, so the set then holds an empty string
  // rather than nothing. Callers look names up and are not disturbed by it.
  for (std::string line; std::getline(lines, line);) offered.insert(line);
  return offered;
}

TEST(ConsoleTest, CompletionOffersEveryGroupAndEachGroupsVerbs) {
  const std::vector<std::string> groups = helpCommands("");
  // Without a lower bound, a help text that could not be parsed would give no groups and the loop
  // below would pass without checking anything.
  ASSERT_GE(groups.size(), 5u);
  const std::set<std::string> top = completions("");
  for (const std::string& group : groups) {
    EXPECT_TRUE(top.count(group)) << group;
    const std::set<std::string> verbs = completions(group);
    for (const std::string& verb : helpCommands(group)) EXPECT_TRUE(verbs.count(verb)) << group << " " << verb;
  }
  EXPECT_TRUE(completions("snmp walk -").count("--community"));
  EXPECT_TRUE(completions("log show --").count("--follow"));
}

TEST(ConsoleTest, TheManPageHasEveryGroupAndVerb) {
  std::ifstream in(KVX_MAN_FILE);
  ASSERT_TRUE(in) << KVX_MAN_FILE;
  std::stringstream page;
  page << in.rdbuf();
  // Searching backwards from position 0 can match only there, so this asks that the page begins
  // with the title line.
  EXPECT_EQ(page.str().rfind(".TH KVX 1", 0), 0u);
  for (const std::string& group : helpCommands("")) {
    EXPECT_NE(page.str().find("\n.SS kvx " + group), std::string::npos) << group;
    for (const std::string& verb : helpCommands(group))
      EXPECT_NE(page.str().find("\n.B kvx " + group + " " + verb), std::string::npos) << group << " " << verb;
  }
  EXPECT_NE(page.str().find(".SH EXIT STATUS"), std::string::npos);
}

TEST(ConsoleTest, HelpAtEveryLevel) {
  for (const std::string& group : helpCommands("")) {
    SCOPED_TRACE(group);
    const Result r = kvx(group + " --help");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("Usage: kvx " + group), std::string::npos) << r.output;
    for (const std::string& verb : helpCommands(group)) {
      // Groups are asked with --help and verbs with -h, so both spellings are exercised.
      const Result v = kvx(group + " " + verb + " -h");
      EXPECT_EQ(v.exitCode, 0) << verb;
      EXPECT_NE(v.output.find("Usage: kvx " + group + " " + verb), std::string::npos) << v.output;
    }
  }
}

}  // namespace
