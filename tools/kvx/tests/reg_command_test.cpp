// kvx reg as a user runs it: the real program against a test instance.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kvx/platform/registry.h"
#include "registry_file_edit.h"
#include "run_kvx.h"
#include "test_instance.h"

namespace {

using Result = kvx::test::KvxResult;

Result kvx(const std::string& arguments) { return kvx::test::runKvx(arguments); }

class RegCommandTest : public ::testing::Test {
protected:
  // Writes a file into the instance's home and returns its path. Binary mode keeps the bytes as
  // given, which the CRLF line ends and the UTF-16 text of the callers need.
  std::string file(const std::string& name, const std::string& text) {
    std::string path = (instance_.home() / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  kvx::test::TestInstance instance_;
};

TEST_F(RegCommandTest, SetQueryAndDeleteValues) {
  // The steps share one registry and run in order: later rows read, delete or fail on what earlier
  // rows stored. Exit code 2 stands for arguments that are wrong in themselves, 1 for a request
  // the registry turns down. The literals with \x9F are split before the "e", which would
  // otherwise be read as one more hex digit.
  struct Step {
    std::string arguments;
    int exitCode;
    std::string output;  // a fragment; empty: nothing printed
  } steps[] = {
      {"reg set 'HKLM\\Software\\T' Count REG_DWORD 0x1f", 0, ""},
      {"reg set 'HKEY_LOCAL_MACHINE\\Software\\T' @ REG_SZ 'Gr\xC3\xBC\xC3\x9F" "e'", 0, ""},
      {"reg set 'HKLM\\Software\\T' List REG_MULTI_SZ 'a\\0b' c", 0, ""},
      {"reg set 'HKLM\\Software\\T' Bin REG_BINARY 01,ff", 0, ""},
      {"reg query 'hklm\\software\\t' count", 0, "    Count    REG_DWORD    0x1f\n"},
      {"reg query 'HKLM\\Software\\T' ''", 0, "    (Default)    REG_SZ    Gr\xC3\xBC\xC3\x9F" "e\n"},
      {"reg query 'HKLM\\Software\\T'", 0, "    List    REG_MULTI_SZ    a\\0b\\0c\n    Bin    REG_BINARY    01FF\n"},
      {"reg query 'HKLM\\Software'", 0, "\nHKEY_LOCAL_MACHINE\\Software\\Classes\n"},
      {"reg query 'HKLM\\Software'", 0, "HKEY_LOCAL_MACHINE\\Software\\T\n"},
      {"reg delete 'HKLM\\Software\\T' Count", 0, ""},
      {"reg query 'HKLM\\Software\\T' Count", 1, "kvx: HKEY_LOCAL_MACHINE\\Software\\T value Count: not found"},
      {"reg set 'HKLM\\Software\\T' Count REG_DWORD 4294967296", 2,
       "kvx: REG_DWORD data is above 4294967295: '4294967296'"},
      {"reg set 'HKLM\\Software\\T' Count REG_DWORD -1", 2, "kvx: REG_DWORD data is below 0: '-1'"},
      {"reg set 'HKLM\\Software\\T' Count REG_DWORD 12a", 2,
       "kvx: REG_DWORD data is not a number (decimal or 0x hex): '12a'"},
      {"reg set 'HKLM\\Software\\T' Count REG_DWORD 0x", 2, "not a number"},
      {"reg set 'HKLM\\Software\\T' Count REG_DWORD", 2, "kvx: REG_DWORD takes one number"},
      {"reg set 'HKLM\\Software\\T' Count REG_DWORD 1 2", 2, "kvx: REG_DWORD takes one number"},
      {"reg set 'HKLM\\Software\\T' Big REG_DWORD 4294967295", 0, ""},
      {"reg query 'HKLM\\Software\\T' Big", 0, "    Big    REG_DWORD    0xffffffff\n"},
      {"reg set 'HKLM\\Software\\T' Dec REG_DWORD 400", 0, ""},
      {"reg query 'HKLM\\Software\\T' Dec", 0, "    Dec    REG_DWORD    0x190\n"},
      {"reg set 'HKLM\\Software\\T' Count REG_QWORDS 1", 2, "unknown type"},
      {"reg set 'HKEY_USERS\\X' a REG_SZ b", 2, "bad key"},
      {"reg delete HKLM", 2, "a root cannot be deleted"},
      {"reg delete --force 'HKLM\\Software\\Classes'", 1, "access denied"},
      {"reg delete --force 'HKLM\\Software\\T'", 0, ""},
      {"reg query 'HKLM\\Software\\T'", 1, "not found"},
  };
  for (const Step& step : steps) {
    Result result = kvx(step.arguments);
    EXPECT_EQ(result.exitCode, step.exitCode) << step.arguments << "\n" << result.output;
    if (step.output.empty())
      EXPECT_EQ(result.output, "") << step.arguments;
    else
      EXPECT_NE(result.output.find(step.output), std::string::npos) << step.arguments << "\n" << result.output;
  }
}

TEST_F(RegCommandTest, ImportIsAllOrNothingAndNamesTheFaultyLine) {
  std::string bad = file("bad.reg",
                         "Windows Registry Editor Version 5.00\r\n"
                         "\r\n"
                         "[HKEY_LOCAL_MACHINE\\Software\\Imported]\r\n"
                         "\"Good\"=dword:00000001\r\n"
                         "\"Bad\"=dword:xyz\r\n");
  Result refused = kvx("reg import '" + bad + "'");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.output.find("bad.reg: line 5: bad dword"), std::string::npos) << refused.output;
  EXPECT_NE(refused.output.find("nothing was imported"), std::string::npos);
  EXPECT_EQ(kvx("reg query 'HKLM\\Software\\Imported'").exitCode, 1);

  std::string deniedLater = file("denied.reg",
                                 "REGEDIT4\n[HKLM\\Software\\Imported]\n\"Good\"=dword:1\n[-HKLM\\Software\\Classes]\n");
  Result denied = kvx("reg import '" + deniedLater + "'");
  EXPECT_EQ(denied.exitCode, 1);
  EXPECT_NE(denied.output.find("line 4: cannot delete HKEY_LOCAL_MACHINE\\Software\\Classes"), std::string::npos)
      << denied.output;
  EXPECT_EQ(kvx("reg query 'HKLM\\Software\\Imported'").exitCode, 1);
}

TEST_F(RegCommandTest, ExportedFilesImportBack) {
  ASSERT_EQ(kvx("reg set 'HKCU\\Prefs' Name REG_SZ '\xE6\x97\xA5\xE6\x9C\xAC'").exitCode, 0);
  ASSERT_EQ(kvx("reg set 'HKCU\\Prefs\\Sub' Path REG_EXPAND_SZ '%STORAGE%'").exitCode, 0);
  std::string saved = (instance_.home() / "prefs.reg").string();
  // Each round exports, deletes the branch and imports it again, so the values queried afterwards
  // can only come from the file, once in the default encoding and once in UTF-16.
  for (const char* encoding : {"", " --utf16"}) {
    ASSERT_EQ(kvx("reg export 'HKCU\\Prefs' -o '" + saved + "'" + encoding).exitCode, 0);
    ASSERT_EQ(kvx("reg delete --force 'HKCU\\Prefs'").exitCode, 0);
    Result imported = kvx("reg import '" + saved + "'");
    ASSERT_EQ(imported.exitCode, 0) << imported.output;
    EXPECT_EQ(kvx("reg query 'HKCU\\Prefs' Name").output, "    Name    REG_SZ    \xE6\x97\xA5\xE6\x9C\xAC\n");
    EXPECT_EQ(kvx("reg query 'HKCU\\Prefs\\Sub' Path").output, "    Path    REG_EXPAND_SZ    %STORAGE%\n");
  }
  Result whole = kvx("reg export");
  EXPECT_EQ(whole.exitCode, 0);
  EXPECT_EQ(whole.output.rfind("Windows Registry Editor Version 5.00\r\n", 0), 0u);
  // An expandable string is written as type 2 in hex, in UTF-16 with the low byte first: the "%"
  // of %STORAGE% becomes 25,00.
  EXPECT_NE(whole.output.find("\r\n[HKEY_CURRENT_USER\\Prefs\\Sub]\r\n\"Path\"=hex(2):25,00,"), std::string::npos);
}

std::string contentOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  // lstat looks at the link itself and not at its target, which is what lets a test see whether a
  // link was replaced. A path that does not exist gives 0.
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// "HKLM\Software\k\k...": `levels` levels below the root.
std::string deepKey(int levels) {
  std::string key = "HKLM\\Software";
  // Software is already level 1, so the count starts at 2: deepKey(512) adds 511 keys to it.
  for (int level = 2; level <= levels; ++level) key += "\\k";
  return key;
}

TEST_F(RegCommandTest, KeysMoreThan512LevelsDownAreRefusedAndDeeperOnesStillExport) {
  const std::string deepest = deepKey(512), tooDeep = deepKey(513);
  EXPECT_EQ(kvx("reg set '" + deepest + "' v REG_DWORD 1").exitCode, 0);
  const Result set = kvx("reg set '" + tooDeep + "' v REG_DWORD 1");
  EXPECT_EQ(set.exitCode, 1);
  EXPECT_NE(set.output.find("key paths at most 512 levels"), std::string::npos);
  EXPECT_EQ(kvx("reg query '" + tooDeep + "'").exitCode, 1);

  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\New]\r\n";
  for (int levels : {511, 512, 20000}) text += "\r\n[" + deepKey(levels) + "\\x]\r\n";
  const Result imported = kvx("reg import '" + file("deep.reg", text) + "'");
  EXPECT_EQ(imported.exitCode, 1);
  EXPECT_NE(imported.output.find("line 7: cannot create"), std::string::npos) << imported.output.substr(0, 200);
  EXPECT_NE(imported.output.find("nothing was imported"), std::string::npos);
  EXPECT_EQ(kvx("reg query 'HKLM\\Software\\New'").exitCode, 1);

  // A branch an older runtime let grow deeper is exported all the same, key
  // by key in depth order.
  kvx::test::addKeyChain(2, 3000);
  const Result exported = kvx("reg export HKCU");
  ASSERT_EQ(exported.exitCode, 0) << exported.output.substr(0, 500);
  std::string path = "HKEY_CURRENT_USER";
  size_t at = 0;
  // Each search starts at the previous match, so a key printed before its parent would not be
  // found. The brackets and line ends around the path keep a longer path from counting as a match.
  // Level 0 is the root itself, which makes 3001 headers in all.
  for (int level = 0; level <= 3000 && at != std::string::npos; ++level) {
    at = exported.output.find("\r\n[" + path + "]\r\n", at);
    path += "\\k";
  }
  EXPECT_NE(at, std::string::npos);
}

TEST_F(RegCommandTest, NamesAnExportCouldNotWriteAreRefusedAndThoseAlreadyStoredAreLeftOutWithAWarning) {
  // The shell's printf puts a real line break into the name, while the message must show it as \n
  // or \r, so that it stays on one line.
  const struct {
    std::string arguments;
    std::string message;
  } refused[] = {
      {"reg set 'HKLM\\Software\\'\"$(printf 'a\\nb')\" v REG_SZ x",
       "kvx: key \"HKEY_LOCAL_MACHINE\\Software\\a\\nb\": a name with a line break cannot be written to a .reg file, "
       "so it is not stored"},
      {"reg set 'HKLM\\Software\\T' \"$(printf 'a\\rb')\" REG_SZ x",
       "kvx: value name \"a\\rb\": a name with a line break cannot be written to a .reg file, so it is not stored"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.arguments);
    const Result r = kvx(c.arguments);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
  // The refused value would have been the first in T, so the key must not have been created on its
  // behalf either.
  EXPECT_EQ(kvx("reg query 'HKLM\\Software\\T'").exitCode, 1);

  // UTF-16 text can hold a lone surrogate, which UTF-8 exports cannot.
  std::string utf16 = "\xFF\xFE";
  for (char16_t c : u"Windows Registry Editor Version 5.00\r\n[HKLM\\Software\\Lone\xD800]\r\n") {
    // The loop over a string literal also reaches its terminating zero, which does not belong in
    // the file.
    if (c == 0) break;
    // Low byte first, to match the byte order mark FF FE at the start.
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  const Result imported = kvx("reg import '" + file("lone.reg", utf16) + "'");
  EXPECT_EQ(imported.exitCode, 1);
  EXPECT_NE(imported.output.find("line 2: bad key: a name with an unpaired surrogate"), std::string::npos)
      << imported.output;

  // Such names made by other programs cost only themselves.
  using namespace kvx::platform;
  const uint32_t one = 1;
  // The names are stored through the registry functions directly, since kvx reg set would refuse
  // them. The first key has a good child, Below, that can only be left out with its parent; the
  // second has a good value next to a bad one, and that value must survive.
  for (const char16_t* path : {u"Software\\Bad\nKey\\Below", u"Software\\Good"}) {
    HKEY key = nullptr;
    ASSERT_EQ(regCreateKey(HKEY_LOCAL_MACHINE, path, &key), 0u);
    ASSERT_EQ(regSetValue(key, u"v", REG_DWORD, &one, sizeof one), 0u);
    ASSERT_EQ(regSetValue(key, u"bad\nvalue", REG_DWORD, &one, sizeof one), 0u);
    regCloseKey(key);
  }
  const Result exported = kvx("reg export 'HKLM\\Software'");
  // Names left out are warnings and do not make the export fail.
  EXPECT_EQ(exported.exitCode, 0) << exported.output;
  EXPECT_NE(exported.output.find("kvx: warning: left out HKEY_LOCAL_MACHINE\\Software\\Bad\\nKey and every key "
                                 "below it: a name with a line break cannot be written to a .reg file\n"),
            std::string::npos)
      << exported.output;
  EXPECT_NE(exported.output.find("kvx: warning: left out the value \"bad\\nvalue\" of "
                                 "HKEY_LOCAL_MACHINE\\Software\\Good: a name with a line break"),
            std::string::npos)
      << exported.output;
  EXPECT_NE(exported.output.find("[HKEY_LOCAL_MACHINE\\Software\\Good]\r\n\"v\"=dword:00000001\r\n"),
            std::string::npos)
      << exported.output;
  // Below is not exported under any path, not even one with the bad name altered.
  EXPECT_EQ(exported.output.find("Below"), std::string::npos);
}

// Keys whose parents go round in a circle (a hand-edited file): no export
// runs for ever, every command refuses the file.
TEST_F(RegCommandTest, ARegistryWhoseKeysGoRoundInACircleIsReportedDamaged) {
  ASSERT_EQ(kvx("reg set 'HKLM\\Software\\A\\B' v REG_DWORD 1").exitCode, 0);
  // Makes B the parent of the key with id 1, from which B itself descends, so that following the
  // parents from either never reaches an end.
  kvx::test::editRegistryFile("UPDATE keys SET parent = (SELECT id FROM keys WHERE folded = 'B') WHERE id = 1");
  for (const char* arguments : {"reg export", "reg export HKLM", "reg query 'HKLM\\Software\\A'"}) {
    SCOPED_TRACE(arguments);
    const Result r = kvx(arguments);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("the registry database is damaged"), std::string::npos) << r.output.substr(0, 300);
  }
}

// The export replaces what stands at the path: a link there is replaced, its
// target keeps its content and permissions.
TEST_F(RegCommandTest, ExportToALinkReplacesTheLinkAndLeavesItsTargetAlone) {
  ASSERT_EQ(kvx("reg set 'HKCU\\Prefs' v REG_DWORD 1").exitCode, 0);
  const std::filesystem::path target = instance_.home() / "someone-elses.txt";
  std::ofstream(target) << "keep";
  // Set explicitly so that the comparison below does not depend on the umask of the test run.
  std::filesystem::permissions(target, std::filesystem::perms(0644));
  const std::filesystem::path link = instance_.home() / "prefs.reg";
  std::filesystem::create_symlink(target, link);

  const Result r = kvx("reg export 'HKCU\\Prefs' -o '" + link.string() + "'");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(contentOf(target), "keep");
  EXPECT_EQ(modeOf(target) & 07777, 0644u);
  // The path now holds a regular file of its own, readable and writable by its owner only. Had the
  // export written through the link, the target would have lost its "keep".
  EXPECT_TRUE(S_ISREG(modeOf(link)));
  EXPECT_EQ(modeOf(link) & 07777, 0600u);
  EXPECT_NE(contentOf(link).find("[HKEY_CURRENT_USER\\Prefs]\r\n\"v\"=dword:00000001"), std::string::npos);

  // A missing folder is reported and not created.
  const Result missing = kvx("reg export 'HKCU\\Prefs' -o '" + (instance_.home() / "no" / "x.reg").string() + "'");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.output.find("its folder does not exist"), std::string::npos) << missing.output;
}

TEST_F(RegCommandTest, QwordsAreSetQueriedExportedAndImported) {
  // The last value is 2^64 - 1, above what a signed 64-bit number can hold, so it shows that the
  // data is kept unsigned all the way. One more, 18446744073709551616, is among the refused texts
  // below.
  const struct {
    std::string data;
    std::string shown;
  } cases[] = {
      {"0", "0x0"},
      {"0x123456789ABCDEF0", "0x123456789abcdef0"},
      {"18446744073709551615", "0xffffffffffffffff"},
  };
  const std::string file = (std::filesystem::temp_directory_path() / "kvx-qword-test.reg").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    ASSERT_EQ(kvx("reg set 'HKLM\\Software\\Q' V REG_QWORD " + c.data).exitCode, 0);
    EXPECT_EQ(kvx("reg query 'HKLM\\Software\\Q' V").output, "    V    REG_QWORD    " + c.shown + "\n");
    // The arguments go through a shell, so cat adds the written file to the output and its text
    // can be checked. The type appears there as hex(b), 11 being the number of REG_QWORD.
    const Result exported = kvx("reg export 'HKLM\\Software\\Q' -o '" + file + "' && cat '" + file + "'");
    EXPECT_NE(exported.output.find("\"V\"=hex(b):"), std::string::npos) << exported.output;
    // Without the deletion the query after the import could find the value from before.
    ASSERT_EQ(kvx("reg delete --force 'HKLM\\Software\\Q'").exitCode, 0);
    ASSERT_EQ(kvx("reg import '" + file + "'").exitCode, 0);
    EXPECT_EQ(kvx("reg query 'HKLM\\Software\\Q' V").output, "    V    REG_QWORD    " + c.shown + "\n");
  }
  // The file lies in the common temporary folder and not in the instance's home, so it has to be
  // removed here.
  std::filesystem::remove(file);
  for (const char* bad : {"18446744073709551616", "-1", "0x", "1 2"}) {
    SCOPED_TRACE(bad);
    const Result r = kvx("reg set 'HKLM\\Software\\Q' V REG_QWORD " + std::string(bad));
    EXPECT_EQ(r.exitCode, 2) << r.output;
  }
}

TEST_F(RegCommandTest, QueryRecursiveShowsEveryKeyBelowWithItsValues) {
  ASSERT_EQ(kvx("reg set 'HKLM\\Software\\R' Top REG_SZ t").exitCode, 0);
  ASSERT_EQ(kvx("reg set 'HKLM\\Software\\R\\A' N REG_DWORD 1").exitCode, 0);
  ASSERT_EQ(kvx("reg set 'HKLM\\Software\\R\\A\\Deep' M REG_SZ m").exitCode, 0);
  ASSERT_EQ(kvx("reg set 'HKLM\\Software\\R\\B' O REG_SZ o").exitCode, 0);
  const Result r = kvx("reg query --recursive 'HKLM\\Software\\R'");
  EXPECT_EQ(r.exitCode, 0);
  // The whole output is compared, which fixes the order as well: a key, then everything below it,
  // then its next sibling, so A\Deep comes before B. An empty line separates the keys.
  EXPECT_EQ(r.output,
            "HKEY_LOCAL_MACHINE\\Software\\R\n    Top    REG_SZ    t\n\n"
            "HKEY_LOCAL_MACHINE\\Software\\R\\A\n    N    REG_DWORD    0x1\n\n"
            "HKEY_LOCAL_MACHINE\\Software\\R\\A\\Deep\n    M    REG_SZ    m\n\n"
            "HKEY_LOCAL_MACHINE\\Software\\R\\B\n    O    REG_SZ    o\n");
  EXPECT_EQ(kvx("reg query -s 'HKLM\\Software\\R' Top").exitCode, 2);
}

// A branch is deleted only when a person says yes, or a script says --force.
TEST_F(RegCommandTest, DeletingABranchAsksFirst) {
  const std::string key = "'HKLM\\Software\\Del'";
  // Asks the registry anew at each call, so the same check serves before and after a deletion.
  const auto exists = [&] { return kvx("reg query " + key).exitCode == 0; };
  ASSERT_EQ(kvx("reg set " + key + " V REG_SZ x").exitCode, 0);

  // With no terminal to ask on, the command must refuse at once and leave the key alone, not take
  // the end of input for an answer.
  const Result piped = kvx("reg delete " + key + " < /dev/null");
  EXPECT_EQ(piped.exitCode, 2);
  EXPECT_NE(piped.output.find("standard input is not a terminal: add --force"), std::string::npos) << piped.output;
  EXPECT_TRUE(exists());

  // On a terminal (script gives the program one), the answer decides.
  const auto onTerminal = [&](const std::string& answer) {
    // Three shells read this in turn. The first two each halve the backslashes inside double
    // quotes, from four to two to one, and the last finds the key in single quotes and leaves it
    // as it is. The -e option makes script return the exit code of kvx, which the "yes" case
    // checks.
    return kvx::test::runProgram("sh", "-c \"printf '" + answer + "\\n' | script -qec \\\"'" KVX_PROGRAM
                                       "' reg delete 'HKLM\\\\\\\\Software\\\\\\\\Del'\\\" /dev/null\"");
  };
  const kvx::test::ProgramRun no = onTerminal("n");
  EXPECT_NE(no.output.find("and everything under it? (y/N)"), std::string::npos) << no.output;
  EXPECT_NE(no.output.find("not deleted"), std::string::npos) << no.output;
  EXPECT_TRUE(exists());
  const kvx::test::ProgramRun yes = onTerminal("y");
  EXPECT_EQ(yes.exitCode, 0) << yes.output;
  EXPECT_FALSE(exists());

  // The key went with the "yes" above and has to be made again.
  ASSERT_EQ(kvx("reg set " + key + " V REG_SZ x").exitCode, 0);
  EXPECT_EQ(kvx("reg delete --force " + key + " < /dev/null").exitCode, 0);
  EXPECT_FALSE(exists());
  // One value needs no yes.
  ASSERT_EQ(kvx("reg set " + key + " V REG_SZ x").exitCode, 0);
  // Input comes from /dev/null here too, so a question would have ended in the refusal seen above.
  EXPECT_EQ(kvx("reg delete " + key + " V < /dev/null").exitCode, 0);
}

}  // namespace
