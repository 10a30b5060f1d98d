// The sample sub-agent program (or any program that prints "ready" once it
// is up) as a child process of a test, its standard output on a pipe. The
// destructor kills what is still running, so a failing test leaves nothing.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace kvx::test {

class SampleProcess {
public:
  SampleProcess(const std::string& program, std::vector<std::string> arguments);
  ~SampleProcess();
  SampleProcess(const SampleProcess&) = delete;
  SampleProcess& operator=(const SampleProcess&) = delete;

  pid_t pid() const { return pid_; }
  // True once the program printed "ready" (within `seconds`); false when
  // it ended or stayed silent.
  [[nodiscard]] bool waitReady(int seconds = 20);
  // SIGTERM, then its exit code (128 + signal when a signal ended it).
  int stop();
  // SIGKILL, and the child reaped.
  void kill();

private:
  int end(int signal);

  pid_t pid_ = -1;
  int output_ = -1;
  std::string seen_;
};

}  // namespace kvx::test
