// What /proc tells about one thread of a process: its scheduling state and
// when it started. Used to tell whether a thread named by its ids is still
// the thread it was.
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace kvx::platform::detail {

struct ProcThreadStat {
  char state = '?';         // 'R', 'S', 'D', ... ; 'Z' or 'X' once it has ended
  uint64_t startTicks = 0;  // start time in clock ticks after boot
};

enum class ProcLookup {
  Found,    // `stat` is filled in
  Missing,  // no such thread in that process: it is gone (or never was)
  Unknown,  // /proc could not tell (not mounted, not readable, odd text)
};

// Reads /proc/<pid>/task/<tid>/stat.
ProcLookup readProcThreadStat(pid_t pid, pid_t tid, ProcThreadStat& stat);

}  // namespace kvx::platform::detail
