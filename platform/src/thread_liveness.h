// Whether the thread an identity names has ended, for taking over a lock
// whose owner went away without releasing it.
#pragma once

#include "thread_identity.h"

namespace kvx::platform::detail {

enum class Scrutiny {
  // Threads of this process: the list of running threads. Others: one
  // system call asking whether a thread of that id runs in that process.
  Quick,
  // Also, for other processes, /proc: an ended main thread stays a zombie
  // until its parent reaps it, and a new thread may have taken the id.
  Thorough,
};

// True only when `thread` has certainly ended; when in doubt, false.
bool threadHasEnded(const ThreadIdentity& thread, Scrutiny scrutiny);

}  // namespace kvx::platform::detail
