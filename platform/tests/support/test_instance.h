// Test support shared by every test program.
//
// TestInstance gives a test its own device instance: a fresh temporary
// directory set as KVX_HOME (inherited by child processes), removed at the
// end. runInChild runs a function in a forked child process and returns its
// exit status, so tests can use real processes without extra programs.
#pragma once

#include <filesystem>
#include <functional>
#include <sys/types.h>

namespace kvx::test {

class TestInstance {
public:
  TestInstance();
  ~TestInstance();
  TestInstance(const TestInstance&) = delete;
  TestInstance& operator=(const TestInstance&) = delete;

  const std::filesystem::path& home() const { return home_; }

private:
  std::filesystem::path home_;
};

// Forks; the child runs `body` and exits with its return value (or 99 when
// it throws). The parent gets the child's pid.
pid_t spawnChild(const std::function<int()>& body);

// Waits for a child and returns its exit code, or 128 + signal when a
// signal ended it.
int waitChild(pid_t pid);

// Waits until a child has stopped (SIGSTOP); false when it ended instead.
bool waitChildStopped(pid_t pid);

// spawnChild + waitChild.
inline int runInChild(const std::function<int()>& body) { return waitChild(spawnChild(body)); }

}  // namespace kvx::test
