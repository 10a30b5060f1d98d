#include "thread_liveness.h"

#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

#include "proc_thread_stat.h"

namespace kvx::platform::detail {

namespace {

// tgkill with signal 0 only checks that the thread exists in the process.
bool kernelKnowsThread(const ThreadIdentity& thread) {
  return ::syscall(SYS_tgkill, thread.pid, thread.tid, 0) == 0 || errno != ESRCH;
}

}  // namespace

bool threadHasEnded(const ThreadIdentity& thread, Scrutiny scrutiny) {
  if (thread.pid == ThreadIdentity::unpack(currentThreadPacked()).pid) {
    // Our list drops a thread before the kernel does (a joined thread may
    // still exist for a moment); the kernel covers a thread listed again
    // by a late thread_local destructor.
    return !isListedThreadOfThisProcess(thread) || !kernelKnowsThread(thread);
  }
  if (!kernelKnowsThread(thread)) return true;
  if (scrutiny == Scrutiny::Quick) return false;

  ProcThreadStat stat;
  switch (readProcThreadStat(thread.pid, thread.tid, stat)) {
    case ProcLookup::Missing: return true;
    case ProcLookup::Unknown: return false;
    case ProcLookup::Found: break;
  }
  if (stat.state == 'Z' || stat.state == 'X' || stat.state == 'x') return true;
  return thread.startTag != 0 && startTag(stat.startTicks) != thread.startTag;
}

}  // namespace kvx::platform::detail
