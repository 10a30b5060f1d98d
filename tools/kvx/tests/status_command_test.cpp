// kvx status as a user runs it, with and without the device's message
// resources registered.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "run_kvx.h"
#include "test_instance.h"

namespace {

using Result = kvx::test::KvxResult;

// Runs the kvx program's status command and compares its exit code and output with what a user
// should see. registerMessages uses kvx reg set to point the registry at the message library, so a
// test that wants the device's texts calls it first. The last test leaves that call out to see
// what remains without them. Across the tests 0 means each code was shown, 1 that a code had no
// text or a name found no code, and 2 a malformed or absent argument.
Result kvx(const std::string& arguments) { return kvx::test::runKvx(arguments); }

class StatusCommandTest : public ::testing::Test {
protected:
  // A failed ASSERT_EQ leaves only this helper; the calling test still runs on.
  void registerMessages() {
    // The path is made absolute so that the stored value does not depend on a working directory.
    const std::string path = std::filesystem::absolute(MSGRES_LIBRARY).string();
    const Result set = kvx("reg set 'HKLM\\Software\\Velmora\\MsgResource' DLLPath REG_SZ '" + path + "'");
    ASSERT_EQ(set.exitCode, 0) << set.output;
  }
  kvx::test::TestInstance instance_;
};

TEST_F(StatusCommandTest, ShowsEachCodeByNumberOrName) {
  registerMessages();
  // Mixes the accepted forms: hexadecimal, a bare name, decimal, and group.Name in lower case.
  // 26279937 is 0x01910001.
  const Result r = kvx("status 0xC1910003 QueryValueFailed 5 mailbox.sectionmapfailed 26279937");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // The insert %1!u! is expected unfilled, since a code alone brings no value for it.
  EXPECT_EQ(r.output,
            "0xC1910003 TimedOut (device API, error): Nothing was received within the time-out.\n"
            "0xC12E000C QueryValueFailed (registry, error): The registry value cannot be read (platform error "
            "%1!u!).\n"
            "0x00000005 (facility 0x000, success): Access is denied.\n"
            "0xC197000A SectionMapFailed (mailbox, error): The mailbox's shared section cannot be mapped.\n"
            "0x01910001 (device API, success): An ordinary key was pressed, or the item was only shown or created.\n");
}

TEST_F(StatusCommandTest, JsonGivesOneObjectPerCode) {
  registerMessages();
  // The name is taken with its leading k and comes back without it.
  const Result r = kvx("status -o json kTimedOut");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const nlohmann::json o = nlohmann::json::parse(r.output);
  EXPECT_EQ(o.at("code"), 0xC1910003u);
  EXPECT_EQ(o.at("code_hex"), "0xC1910003");
  EXPECT_EQ(o.at("code_name"), "TimedOut");
  EXPECT_EQ(o.at("severity"), "error");
  EXPECT_EQ(o.at("facility"), 0x191);
  EXPECT_EQ(o.at("facility_name"), "device API");
  EXPECT_EQ(o.at("text"), "Nothing was received within the time-out.");
}

TEST_F(StatusCommandTest, UnknownCodesAndNamesFailButTheOthersAreShown) {
  registerMessages();
  // In 0x12345678 the top two bits are 0, hence success, and the low 12 bits of the upper half
  // give facility 0x234.
  const struct {
    const char* arguments;
    int exitCode;
    const char* output;
  } cases[] = {
      {"status 0x12345678 0xC1910010", 1,
       "kvx: status: 0x12345678 (facility 0x234, success): no message text for this code\n"
       "0xC1910010 NoMessageText (device API, error): There is no message text for this code.\n"},
      {"status NoSuchCode", 1, "kvx: status: NoSuchCode: no status code has this name (or several do: give group.Name)\n"},
      {"status SectionMapFailed", 1,
       "kvx: status: SectionMapFailed: no status code has this name (or several do: give group.Name)\n"},
  };
  for (const auto& c : cases) {
    const Result r = kvx(c.arguments);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments;
    EXPECT_EQ(r.output, c.output) << c.arguments;
  }
  const Result malformed = kvx("status 0xZZ");
  EXPECT_EQ(malformed.exitCode, 2) << malformed.output;
  EXPECT_NE(malformed.output.find("CODE is not a number"), std::string::npos) << malformed.output;
  EXPECT_EQ(kvx("status").exitCode, 2);
}

TEST_F(StatusCommandTest, WithoutTheMessageResourcesOnlyThePlatformsTextsRemain) {
  const Result device = kvx("status 0xC1910003");
  EXPECT_EQ(device.exitCode, 1);
  EXPECT_EQ(device.output,
            "kvx: status: 0xC1910003 TimedOut (device API, error): the device's message resources can't be loaded "
            "(register them: kvx-regsvr libkvxmsgres.so)\n");
  // 87 is read as decimal, 0x57.
  const Result platform = kvx("status 87");
  EXPECT_EQ(platform.exitCode, 0) << platform.output;
  EXPECT_EQ(platform.output, "0x00000057 (facility 0x000, success): A parameter is not valid.\n");
}

}  // namespace
