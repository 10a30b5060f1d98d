/*
 * Runs a function in a forked child and brings its string back through a pipe, so a crash there
 * does not take the caller down. Changes the function makes to ordinary memory are lost with the
 * child. Only the calling thread exists in the child, so the function must not wait for a lock or
 * for work of another thread.
 */
#include "kvx/platform/isolated_call.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kvx/platform/platform_error.h"

namespace kvx::platform {

namespace {

bool writeAll(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = ::write(fd, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

IsolatedResult runIsolated(const std::function<std::string()>& body) {
  IsolatedResult result;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    result.error = fromErrno(errno);
    return result;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    result.error = fromErrno(errno);
    ::close(fds[0]);
    ::close(fds[1]);
    return result;
  }
  if (child == 0) {
    ::close(fds[0]);
    // Stays 1 unless the whole message was written, so an exception or a failed write is reported
    // as a crash.
    int code = 1;
    try {
      const std::string output = body();
      // The length first: a child that dies halfway leaves a short message.
      const uint64_t length = output.size();
      if (writeAll(fds[1], &length, sizeof length) && writeAll(fds[1], output.data(), output.size())) code = 0;
    } catch (...) {
    }
    ::_exit(code);
  }
  ::close(fds[1]);
  std::string received;
  char buffer[4096];
  // Read to the end before waiting for the child: a child with more output than the pipe holds
  // would otherwise block in write and never exit.
  for (;;) {
    const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    received.append(buffer, static_cast<size_t>(got));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  uint64_t length = 0;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && received.size() >= sizeof length) {
    std::memcpy(&length, received.data(), sizeof length);
    // For the output "abc" 11 bytes must have arrived: 8 of length and 3 of text.
    if (received.size() - sizeof length == length) {
      result.outcome = IsolatedResult::Outcome::Completed;
      result.output = received.substr(sizeof length);
      return result;
    }
  }
  result.outcome = IsolatedResult::Outcome::Crashed;
  // A signal of 0 means that the child exited by itself without delivering a complete result.
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

}  // namespace kvx::platform
