// A one-way pipe on which one process tells another that it reached a
// point, so multi-process tests wait for each other without sleeping.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace kvx::test {

class ReadyPipe {
public:
  ReadyPipe() {
    if (::pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  }
  ~ReadyPipe() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  ReadyPipe(const ReadyPipe&) = delete;
  ReadyPipe& operator=(const ReadyPipe&) = delete;

  void signal() const {
    char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(fds_[1], &byte, 1);
  }

  // True when a signal arrived within `timeoutMs`; consumes it.
  bool wait(int timeoutMs = 10000) const {
    pollfd entry{fds_[0], POLLIN, 0};
    if (::poll(&entry, 1, timeoutMs) != 1) return false;
    char byte;
    return ::read(fds_[0], &byte, 1) == 1;
  }

private:
  int fds_[2];
};

}  // namespace kvx::test
