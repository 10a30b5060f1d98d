// kvx-regsvr, run as the real program in the test's device instance.
#include <algorithm>
#include <gtest/gtest.h>

#include "com_test_support.h"
#include "run_program.h"
#include "test_instance.h"

namespace {

using RegsvrRun = kvx::test::ProgramRun;

RegsvrRun regsvr(const std::string& arguments) { return kvx::test::runProgram(KVX_REGSVR_PROGRAM, arguments); }

// Looks at the registry from the test process, so it sees what the program stored and not just
// what it printed.
bool progIdRegistered() { return kvx::com::test::classesRootKeyExists(u"KvxTest.Widget.1\\CLSID"); }

class Regsvr : public ::testing::Test {
protected:
  // Built anew for each test, as googletest creates a fixture object per test.
  kvx::test::TestInstance instance_;
};

TEST_F(Regsvr, RegistersAndUnregistersInTheDeviceInstance) {
  RegsvrRun run = regsvr(std::string("'") + TEST_SERVER_PATH + "'");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(progIdRegistered());
  run = regsvr(std::string("-u '") + TEST_SERVER_PATH + "'");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_FALSE(progIdRegistered());
}

TEST_F(Regsvr, ReportsEachFailureOnOneLineAndGoesOn) {
  // An existing file that is no library gets past the check for a regular file and fails in the
  // loader.
  const std::string text = (instance_.home() / "not-a-library.so").string();
  FILE* file = fopen(text.c_str(), "w");
  fputs("plain text\n", file);
  fclose(file);
  const std::string noFactory = NO_FACTORY_SERVER_PATH;
  struct Case {
    std::string arguments;
    // One case for each way runServerExport can fail. The third and fourth use the same library,
    // which exports DllRegisterServer but not DllUnregisterServer.
    std::string expected;
  } cases[] = {
      {"/nonexistent/libx.so", "kvx-regsvr: /nonexistent/libx.so: no such file\n"},
      {"'" + text + "'", "kvx-regsvr: " + text + ": cannot load: "},
      {"'" + noFactory + "'", "kvx-regsvr: " + noFactory + ": DllRegisterServer failed with 0x80070005\n"},
      {"-u '" + noFactory + "'", "kvx-regsvr: " + noFactory + ": DllUnregisterServer is not exported\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const RegsvrRun run = regsvr(c.arguments);
    EXPECT_EQ(run.exitCode, 1);
    // Only the start is compared, because the loader's own reason follows "cannot load: ". The
    // newline count then shows that this reason stays on the same line.
    EXPECT_EQ(run.output.rfind(c.expected, 0), 0u) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
  }
  // A failure does not stop the libraries after it.
  const RegsvrRun run = regsvr("/nonexistent/libx.so '" + std::string(TEST_SERVER_PATH) + "'");
  // The exit status remains 1 although the second library was registered.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(progIdRegistered());
}

}  // namespace
