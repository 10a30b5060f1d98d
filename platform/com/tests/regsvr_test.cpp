// kvx-regsvr, run as the real program in the test's device instance.
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "kvx/platform/registry.h"
#include "test_instance.h"

namespace {

namespace kp = kvx::platform;

// Runs the registration tool through the shell and checks its exit code, its output and the
// registry key it leaves behind. regsvr() collects the first two, while progIdRegistered() looks
// in the registry from the test process, so it sees only what the tool's process really stored.
// One test takes a server through registering and unregistering, the other feeds the tool
// libraries that fail.
struct RegsvrRun {
  int exitCode;
  std::string output;
};

RegsvrRun regsvr(const std::string& arguments) {
  // The shell parses the arguments as written, so callers quote paths themselves; 2>&1 merges
  // error lines into the captured output.
  const std::string command = std::string("'") + KVX_REGSVR_PROGRAM + "' " + arguments + " 2>&1";
  RegsvrRun result{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = pclose(pipe);
  // A child ended by a signal gives -1, as a failed popen does, so neither can pass for the 0 or 1
  // the tests expect.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool progIdRegistered() {
  kp::HKEY key = nullptr;
  if (kp::regOpenKey(kp::HKEY_CLASSES_ROOT, u"KvxTest.Widget.1\\CLSID", &key) != 0) return false;
  kp::regCloseKey(key);
  return true;
}

class Regsvr : public ::testing::Test {
protected:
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
  const std::string text = (instance_.home() / "not-a-library.so").string();
  FILE* file = fopen(text.c_str(), "w");
  fputs("plain text\n", file);
  fclose(file);
  const std::string noFactory = NO_FACTORY_SERVER_PATH;
  struct Case {
    std::string arguments;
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
    // Searching from position 0 matches only a prefix, which leaves room for the loader's own
    // words after "cannot load: ".
    EXPECT_EQ(run.output.rfind(c.expected, 0), 0u) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
  }
  // A failure does not stop the libraries after it.
  const RegsvrRun run = regsvr("/nonexistent/libx.so '" + std::string(TEST_SERVER_PATH) + "'");
  // The first library's failure still decides the exit code, although the second one registers.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(progIdRegistered());
}

}  // namespace
