/*
 * Starts a program with its standard output on a pipe, watches that pipe for the ready line and
 * ends the child by signal. stop() and kill() both go through end(), which sends the signal, reaps
 * the child and sets pid_ to -1, so that a second call sends nothing.
 */
#include "sample_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace kvx::test {

SampleProcess::SampleProcess(const std::string& program, std::vector<std::string> arguments) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The parent closes its write end after the fork, or read() would not report end of file when
  // the child ends.
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  output_ = fds[0];
}

SampleProcess::~SampleProcess() {
  if (pid_ > 0) kill();
  if (output_ >= 0) ::close(output_);
}

bool SampleProcess::waitReady(int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // Text is collected across reads, so a ready line split between two of them is still found.
  while (seen_.find("ready\n") == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || output_ < 0) return false;
    pollfd entry{output_, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(left)) != 1) return false;
    char buffer[64];
    const ssize_t got = ::read(output_, buffer, sizeof buffer);
    if (got <= 0) return false;
    seen_.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

int SampleProcess::end(int signal) {
  if (pid_ <= 0) return -1;
  ::kill(pid_, signal);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  // SIGTERM is 15 and gives 143, SIGKILL is 9 and gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int SampleProcess::stop() { return end(SIGTERM); }

void SampleProcess::kill() { (void)end(SIGKILL); }

}  // namespace kvx::test
