// Starting programs: what the child gets (arguments, environment, output,
// descriptors), how it ended, a program that cannot run, children that end
// with their parent, and daemons that do not belong to their starter.
#include "kvx/platform/child_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "kvx/platform/platform_error.h"
#include "kvx/platform/process_info.h"
#include "kvx/platform/wait_result.h"
#include "ready_pipe.h"
#include "test_instance.h"

namespace kvx::platform {
namespace {

// Every test gets a fresh fixture, and so a TestInstance of its own whose home directory takes the
// files it makes.
class ChildProcessTest : public ::testing::Test {
protected:
  std::filesystem::path file(const char* name) const { return instance_.home() / name; }
  // A file that is missing reads as an empty string, which lets a test poll for output that has
  // not arrived yet.
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Waits, up to ten seconds, until process `pid` is gone.
  static bool endsSoon(pid_t pid, uint64_t startTicks) {
    for (int i = 0; i < 1000 && processIsRunning(pid, startTicks); ++i) ::usleep(10000);
    // Asks once more, so that an end during the last sleep still counts. The start ticks keep a
    // reused pid from passing for the old process.
    return !processIsRunning(pid, startTicks);
  }
  test::TestInstance instance_;
};

// Arguments added after the script become $0, $1 and so on inside it.
ProcessSpec shell(const std::string& script) { return ProcessSpec{{"/bin/sh", "-c", script}, {}, {}, {}}; }

TEST_F(ChildProcessTest, TheChildGetsItsArgumentsEnvironmentAndOutputFile) {
  ::setenv("KVX_CHILD_KEPT", "kept", 1);
  ::setenv("KVX_CHILD_REMOVED", "there", 1);
  // ${NAME-unset} prints "unset" only for a variable that does not exist, not for an empty one, so
  // it tells removal from emptying. The line to stderr shows that both streams go to the one
  // output file.
  ProcessSpec spec = shell("echo \"$0 $1|$KVX_CHILD_SET|$KVX_CHILD_KEPT|${KVX_CHILD_REMOVED-unset}|$(pwd)\"; echo oops >&2");
  spec.arguments.push_back("first");
  spec.arguments.push_back("second arg");
  // An entry with "=" sets a variable and a bare name removes it; whatever is not listed is
  // inherited, as KVX_CHILD_KEPT shows.
  spec.environment = {"KVX_CHILD_SET=set", "KVX_CHILD_REMOVED"};
  spec.outputFile = file("out.log");
  spec.workingDirectory = instance_.home();
  {
    // The text already in the file must survive, which shows that output is appended. The inner
    // scope closes the stream, and so flushes it, before the child starts.
    std::ofstream earlier(spec.outputFile);
    earlier << "earlier\n";
  }
  ChildProcess child;
  ASSERT_EQ(ChildProcess::start(spec, &child), 0u);
  // wait returns an optional, so this fails both on a missing status and on any status but a plain
  // exit with code 0.
  EXPECT_EQ(child.wait(kInfinite), ExitStatus{});
  EXPECT_EQ(read(spec.outputFile),
            "earlier\nfirst second arg|set|kept|unset|" + std::filesystem::canonical(instance_.home()).string() + "\noops\n");
  ::unsetenv("KVX_CHILD_KEPT");
  ::unsetenv("KVX_CHILD_REMOVED");
}

TEST_F(ChildProcessTest, HowTheChildEndedIsReported) {
  const struct {
    const char* script;
    // In order: whether a signal ended the child, its exit code, the signal's number. The value
    // that does not apply stays 0.
    ExitStatus expected;
    const char* described;
  } cases[] = {
      {"exit 0", {false, 0, 0}, "exit code 0"},
      {"exit 3", {false, 3, 0}, "exit code 3"},
      {"kill -KILL $$", {true, 0, 9}, "killed by signal 9 (Killed)"},
      {"kill -TERM $$", {true, 0, 15}, "killed by signal 15 (Terminated)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ChildProcess child;
    ASSERT_EQ(ChildProcess::start(shell(c.script), &child), 0u);
    std::optional<ExitStatus> status = child.wait(kInfinite);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, c.expected);
    EXPECT_EQ(status->describe(), c.described);
    EXPECT_FALSE(child.running());
    // Once the child has been waited for, the system may give its pid to another process, so a
    // late signal must be refused rather than sent.
    EXPECT_FALSE(child.signal(ProcessSignal::Kill));
  }
}

TEST_F(ChildProcessTest, AProgramThatCannotRunFailsTheStart) {
  // The content is a valid script and the stream creates the file without execute permission, so
  // the permission alone makes the start fail.
  std::ofstream(file("not-executable")) << "#!/bin/sh\n";
  const struct {
    std::string path;
    uint32_t error;
  } cases[] = {
      {file("missing").string(), error::kFileNotFound},
      {file("not-executable").string(), error::kAccessDenied},
      {"", error::kInvalidParameter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ChildProcess child;
    // The error has to come from start itself, not from a child that starts and then exits with a
    // failure code.
    EXPECT_EQ(ChildProcess::start(ProcessSpec{{c.path}, {}, {}, {}}, &child), c.error);
    EXPECT_FALSE(child.running());
  }
}

TEST_F(ChildProcessTest, OnlyTheStandardDescriptorsAreInherited) {
  // Not close-on-exec: a plain fork and exec would hand it on.
  const int leaked = ::open("/dev/null", O_RDONLY);
  // A number below 3 would be one of the standard descriptors the child is meant to have, and the
  // test would prove nothing.
  ASSERT_GE(leaked, 3);
  // $$ is the pid of the started child, so the listing covers the descriptors of that very
  // process.
  ProcessSpec spec = shell("ls /proc/$$/fd");
  spec.outputFile = file("fds.log");
  ChildProcess child;
  ASSERT_EQ(ChildProcess::start(spec, &child), 0u);
  ASSERT_TRUE(child.wait(kInfinite));
  ::close(leaked);
  std::istringstream lines(read(spec.outputFile));
  std::vector<int> fds;
  // ls sorts the names and writes one to a line when its output is a file, so the numbers can be
  // compared in order.
  for (int fd; lines >> fd;) fds.push_back(fd);
  EXPECT_EQ(fds, (std::vector<int>{0, 1, 2}));
}

TEST_F(ChildProcessTest, TerminateAndKillReachARunningChild) {
  // Each signal needs a new child, since the one before it has ended.
  for (ProcessSignal which : {ProcessSignal::Terminate, ProcessSignal::Kill, ProcessSignal::Interrupt}) {
    ChildProcess child;
    ASSERT_EQ(ChildProcess::start(ProcessSpec{{"/bin/sleep", "100"}, {}, {}, {}}, &child), 0u);
    EXPECT_FALSE(child.poll());
    EXPECT_TRUE(child.running());
    EXPECT_TRUE(processIsRunning(child.pid(), processStartTicks(child.pid())));
    EXPECT_TRUE(child.signal(which));
    std::optional<ExitStatus> status = child.wait(kInfinite);
    ASSERT_TRUE(status);
    // Checks only that a signal ended the child; the table in HowTheChildEndedIsReported checks
    // the signal numbers.
    EXPECT_TRUE(status->signalled);
  }
}

TEST_F(ChildProcessTest, AChildEndsWhenItsParentDiesWithoutStoppingIt) {
  // Carries the grandchild's pid to the test, which has no other way to learn it.
  int pids[2];
  ASSERT_EQ(::pipe(pids), 0);
  // A parent that starts a child and dies at once, as a crashed supervisor
  // would.
  const pid_t parent = test::spawnChild([&] {
    ChildProcess child;
    if (ChildProcess::start(ProcessSpec{{"/bin/sleep", "100"}, {}, {}, {}}, &child) != 0) return 1;
    const pid_t pid = child.pid();
    return ::write(pids[1], &pid, sizeof pid) == sizeof pid ? 0 : 1;
  });
  ::close(pids[1]);
  pid_t orphan = -1;
  // This process has closed its own write end, so if the parent fails before writing, read returns
  // 0 and the test fails instead of blocking.
  ASSERT_EQ(::read(pids[0], &orphan, sizeof orphan), static_cast<ssize_t>(sizeof orphan));
  ::close(pids[0]);
  const uint64_t started = processStartTicks(orphan);
  // 0 means that the parent started its child and wrote the whole pid.
  EXPECT_EQ(test::waitChild(parent), 0);
  EXPECT_TRUE(endsSoon(orphan, started));
}

TEST_F(ChildProcessTest, ADaemonIsNotTheStartersChildAndOutlivesIt) {
  // exec puts sleep in the shell's place under the same pid, so the signal sent later reaches
  // sleep itself. Without it the signal would end the shell and leave sleep running.
  ProcessSpec spec = shell("echo started; exec sleep 100");
  spec.outputFile = file("daemon.log");
  pid_t daemon = -1;
  ASSERT_EQ(startDetached(spec, &daemon), 0u);
  const uint64_t started = processStartTicks(daemon);
  EXPECT_NE(started, 0u);
  int status;
  // waitpid knows only the caller's own children: a running child would give 0 here, while -1 with
  // ECHILD means the daemon is not one. WNOHANG keeps a failure from turning into a long wait.
  EXPECT_EQ(::waitpid(daemon, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  // It runs on its own: what it prints arrives whenever it gets there.
  for (int i = 0; i < 1000 && read(spec.outputFile).empty(); ++i) ::usleep(10000);
  EXPECT_EQ(read(spec.outputFile), "started\n");
  // The daemon does not end with this process, so the test has to stop it.
  EXPECT_TRUE(signalProcess(daemon, ProcessSignal::Terminate));
  EXPECT_TRUE(endsSoon(daemon, started));

  pid_t never = -1;
  // A detached start still reports to its caller that the program could not run.
  EXPECT_EQ(startDetached(ProcessSpec{{file("missing").string()}, {}, {}, {}}, &never), error::kFileNotFound);
}

// The system reuses pids, so a process is identified by its pid and start time together.
TEST(ProcessInfo, APidIsRunningOnlyWithTheStartTimeItHad) {
  const pid_t self = currentProcessId();
  const uint64_t started = processStartTicks(self);
  EXPECT_NE(started, 0u);
  EXPECT_TRUE(processIsRunning(self, started));
  EXPECT_FALSE(processIsRunning(self, started + 1));
  // 0 is what processStartTicks gives for a pid without a process, so it must never match a
  // running one.
  EXPECT_FALSE(processIsRunning(self, 0));
  EXPECT_EQ(processStartTicks(-1), 0u);
  // This is the file name of the test binary, so renaming that binary means changing this line.
  EXPECT_EQ(currentExecutable().filename(), "platform_tests");
}

}  // namespace
}  // namespace kvx::platform
