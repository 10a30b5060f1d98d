/*
 * Pairs a process id with its start time, so that a reused id is not mistaken for the process that
 * had it before. The ticks from processStartTicks are what processIsRunning compares and
 * secondsSinceStart turns into an age; 0 means no live process was found.
 */
#include "kvx/platform/process_info.h"

#include <csignal>
#include <ctime>
#include <system_error>
#include <unistd.h>

#include "proc_thread_stat.h"

namespace kvx::platform {

pid_t currentProcessId() { return ::getpid(); }

uint64_t processStartTicks(pid_t pid) {
  if (pid <= 0) return 0;
  detail::ProcThreadStat stat;
  // A process's first thread has the process's id.
  if (detail::readProcThreadStat(pid, pid, stat) != detail::ProcLookup::Found) return 0;
  // A zombie keeps its /proc entry until it is reaped, so being found does not yet mean running.
  if (stat.state == 'Z' || stat.state == 'X') return 0;
  return stat.startTicks;
}

bool processIsRunning(pid_t pid, uint64_t startTicks) {
  return startTicks != 0 && processStartTicks(pid) == startTicks;
}

uint64_t secondsSinceStart(uint64_t startTicks) {
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  // At 100 ticks per second, 12345 ticks become 123 whole seconds; with 200 seconds of uptime the
  // result is 77.
  const uint64_t started = ticksPerSecond > 0 ? startTicks / static_cast<uint64_t>(ticksPerSecond) : 0;
  const uint64_t up = static_cast<uint64_t>(now.tv_sec);
  return up > started ? up - started : 0;
}

bool signalProcess(pid_t pid, ProcessSignal which) {
  // kill() would take 0 or a negative id as a whole group of processes.
  if (pid <= 0) return false;
  const int number = which == ProcessSignal::Kill ? SIGKILL : which == ProcessSignal::Interrupt ? SIGINT : SIGTERM;
  return ::kill(pid, number) == 0;
}

std::filesystem::path currentExecutable() {
  std::error_code ignored;
  return std::filesystem::read_symlink("/proc/self/exe", ignored);
}

}  // namespace kvx::platform
