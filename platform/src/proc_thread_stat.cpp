#include "proc_thread_stat.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kvx::platform::detail {

ProcLookup readProcThreadStat(pid_t pid, pid_t tid, ProcThreadStat& stat) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/task/%d/stat", static_cast<int>(pid), static_cast<int>(tid));
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ESRCH ? ProcLookup::Missing : ProcLookup::Unknown;
  char text[1024];
  ssize_t length = ::read(fd, text, sizeof text - 1);
  int readError = errno;
  ::close(fd);
  // A thread reaped between the open and the read reads as ESRCH.
  if (length < 0) return readError == ESRCH ? ProcLookup::Missing : ProcLookup::Unknown;
  text[length] = '\0';

  // "pid (comm) state ppid ...": the command name may hold spaces and
  // parentheses, so the fields start after the last ')'. The start time
  // is the 22nd field, the 20th after the name.
  const char* fields = std::strrchr(text, ')');
  if (!fields || fields[1] != ' ' || fields[2] == '\0') return ProcLookup::Unknown;
  stat.state = fields[2];
  const char* field = fields + 2;
  for (int skipped = 0; skipped < 19; ++skipped) {
    field = std::strchr(field, ' ');
    if (!field) return ProcLookup::Unknown;
    ++field;
  }
  char* end = nullptr;
  stat.startTicks = std::strtoull(field, &end, 10);
  if (end == field) return ProcLookup::Unknown;
  return ProcLookup::Found;
}

}  // namespace kvx::platform::detail
