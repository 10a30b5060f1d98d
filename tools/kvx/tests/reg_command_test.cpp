// kvx reg as a user runs it: the real program against a test instance.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "run_kvx.h"
#include "test_instance.h"

namespace {

using Result = kvx::test::KvxResult;

Result kvx(const std::string& arguments) { return kvx::test::runKvx(arguments); }

class RegCommandTest : public ::testing::Test {
protected:
  std::string file(const std::string& name, const std::string& text) {
    std::string path = (instance_.home() / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  kvx::test::TestInstance instance_;
};

TEST_F(RegCommandTest, SetQueryAndDeleteValues) {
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
      {"reg set 'HKLM\\Software\\T' Count REG_DWORD 4294967296", 1,
       "kvx: REG_DWORD data is above 4294967295: '4294967296'"},
      {"reg set 'HKLM\\Software\\T' Count REG_DWORD -1", 1, "kvx: REG_DWORD data is below 0: '-1'"},
      {"reg set 'HKLM\\Software\\T' Count REG_DWORD 12a", 1,
       "kvx: REG_DWORD data is not a number (decimal or 0x hex): '12a'"},
      {"reg set 'HKLM\\Software\\T' Count REG_DWORD 0x", 1, "not a number"},
      {"reg set 'HKLM\\Software\\T' Count REG_DWORD", 1, "kvx: REG_DWORD takes one number"},
      {"reg set 'HKLM\\Software\\T' Count REG_DWORD 1 2", 1, "kvx: REG_DWORD takes one number"},
      {"reg set 'HKLM\\Software\\T' Big REG_DWORD 4294967295", 0, ""},
      {"reg query 'HKLM\\Software\\T' Big", 0, "    Big    REG_DWORD    0xffffffff\n"},
      {"reg set 'HKLM\\Software\\T' Dec REG_DWORD 400", 0, ""},
      {"reg query 'HKLM\\Software\\T' Dec", 0, "    Dec    REG_DWORD    0x190\n"},
      {"reg set 'HKLM\\Software\\T' Count REG_QWORD 1", 1, "unknown type"},
      {"reg set 'HKEY_USERS\\X' a REG_SZ b", 1, "bad key"},
      {"reg delete HKLM", 1, "a root cannot be deleted"},
      {"reg delete 'HKLM\\Software\\Classes'", 1, "access denied"},
      {"reg delete 'HKLM\\Software\\T'", 0, ""},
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
  for (const char* encoding : {"", " --utf16"}) {
    ASSERT_EQ(kvx("reg export 'HKCU\\Prefs' -o '" + saved + "'" + encoding).exitCode, 0);
    ASSERT_EQ(kvx("reg delete 'HKCU\\Prefs'").exitCode, 0);
    Result imported = kvx("reg import '" + saved + "'");
    ASSERT_EQ(imported.exitCode, 0) << imported.output;
    EXPECT_EQ(kvx("reg query 'HKCU\\Prefs' Name").output, "    Name    REG_SZ    \xE6\x97\xA5\xE6\x9C\xAC\n");
    EXPECT_EQ(kvx("reg query 'HKCU\\Prefs\\Sub' Path").output, "    Path    REG_EXPAND_SZ    %STORAGE%\n");
  }
  Result whole = kvx("reg export");
  EXPECT_EQ(whole.exitCode, 0);
  EXPECT_EQ(whole.output.rfind("Windows Registry Editor Version 5.00\r\n", 0), 0u);
  EXPECT_NE(whole.output.find("\r\n[HKEY_CURRENT_USER\\Prefs\\Sub]\r\n\"Path\"=hex(2):25,00,"), std::string::npos);
}

}  // namespace
