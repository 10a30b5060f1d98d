/*
 * Gives a test a private home directory and real child processes. The constructor publishes the
 * directory through KVX_HOME and then resets the instance; the destructor deletes it, clears the
 * variable and resets again. Children inherit that environment, so they should be forked while the
 * TestInstance lives.
 */
#include "test_instance.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "kvx/platform/instance.h"

namespace kvx::test {

TestInstance::TestInstance() {
  // mkdtemp overwrites the X characters in place, so it needs this writable copy.
  std::string pattern = (std::filesystem::temp_directory_path() / "kvx-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  home_ = pattern;
  setenv("KVX_HOME", home_.c_str(), 1);
  kvx::platform::resetInstanceForTesting();
}

TestInstance::~TestInstance() {
  std::error_code ignored;
  std::filesystem::remove_all(home_, ignored);
  unsetenv("KVX_HOME");
  kvx::platform::resetInstanceForTesting();
}

pid_t spawnChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int code = 99;
    try {
      code = body();
    } catch (...) {
      code = 99;
    }
    // _exit: the child must not run the parent's test teardown or atexit work.
    _exit(code);
  }
  return pid;
}

int waitChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

bool waitChildStopped(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, WUNTRACED) < 0)
    if (errno != EINTR) return false;
  return WIFSTOPPED(status);
}

}  // namespace kvx::test
